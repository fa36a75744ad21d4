// Desktop applications: the default for a type, its .desktop file, its Exec.
#include "DesktopEntry.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <OS.h>

#include "Server.h"

namespace BPrivate
{

namespace
{

// Five seconds in microseconds, for the whole query and not for each read.
const bigtime_t kQueryTimeout = 5000000;

// Builds the null-terminated array that the spawn calls take. The pointers lead into the given
// strings, so those must stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
	std::vector<char*> result;
	for (std::string& entry : strings)
		result.push_back(&entry[0]);
	result.push_back(NULL);
	return result;
}

// Runs a program (looked up in PATH) with no shell and collects its output.
status_t run_for_output(std::vector<std::string> argv, std::string* output)
{
	int pipeFds[2];
	// Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output
	// does not inherit the flag.
	if (pipe2(pipeFds, O_CLOEXEC) != 0)
		return B_NO_MORE_FDS;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
	posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	std::vector<std::string> environment = server::ChildEnvironment();
	std::vector<char*> args = pointers(argv);
	std::vector<char*> envp = pointers(environment);
	pid_t pid;
	int result = posix_spawnp(&pid, args[0], &actions, NULL, args.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	// While our own write end is open, the read below would not see the end of the output.
	close(pipeFds[1]);
	if (result != 0) {
		close(pipeFds[0]);
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	}
	bigtime_t end = system_time() + kQueryTimeout;
	bool timedOut = false;
	while (true) {
		bigtime_t left = end - system_time();
		struct pollfd wait = {pipeFds[0], POLLIN, 0};
		// Rounded up to whole milliseconds: with 400 microseconds left, poll waits 1 ms and does
		// not return at once.
		if (left <= 0 || poll(&wait, 1, int(left / 1000) + 1) == 0) {
			timedOut = true;
			break;
		}
		char buffer[1024];
		ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		// Output past the cap is still read but dropped, so the child does not block on a full
		// pipe.
		if (output->size() < 64 * 1024)
			output->append(buffer, size_t(got));
	}
	close(pipeFds[0]);
	// Killed before the wait below, which would otherwise last as long as the child does.
	if (timedOut)
		kill(pid, SIGKILL);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (timedOut)
		return B_TIMED_OUT;
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? B_OK : B_ERROR;
}

std::string trimmed(const std::string& text)
{
	size_t start = text.find_first_not_of(" \t\r\n");
	if (start == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t\r\n");
	return text.substr(start, end - start + 1);
}

// The escapes of a key file's string values.
std::string unescape_value(const std::string& value)
{
	std::string result;
	for (size_t i = 0; i < value.size(); i++) {
		// A backslash at the very end has nothing to escape and is kept.
		if (value[i] != '\\' || i + 1 == value.size()) {
			result += value[i];
			continue;
		}
		char next = value[++i];
		switch (next) {
		case 's':
			result += ' ';
			break;
		case 'n':
			result += '\n';
			break;
		case 't':
			result += '\t';
			break;
		case 'r':
			result += '\r';
			break;
		case '\\':
			result += '\\';
			break;
		default:
			// Left for the Exec quoting rules (\" inside quotes).
			result += '\\';
			result += next;
			break;
		}
	}
	return result;
}

// Lists the data folders in search order, the user's own first. Relative paths are skipped, and an
// unset or relative XDG_DATA_HOME falls back to the folder under HOME.
std::vector<std::string> data_folders()
{
	std::vector<std::string> folders;
	const char* home = getenv("XDG_DATA_HOME");
	if (home != NULL && home[0] == '/')
		folders.push_back(home);
	else if (getenv("HOME") != NULL)
		folders.push_back(std::string(getenv("HOME")) + "/.local/share");
	const char* dirs = getenv("XDG_DATA_DIRS");
	std::string list = dirs != NULL && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
	std::stringstream stream(list);
	std::string folder;
	while (std::getline(stream, folder, ':')) {
		if (!folder.empty() && folder[0] == '/')
			folders.push_back(folder);
	}
	return folders;
}

bool is_regular_file(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_file_code(char code)
{
	return code == 'f' || code == 'F' || code == 'u' || code == 'U';
}

} // namespace

DesktopEntry::DesktopEntry() {}

status_t DesktopEntry::SetToDefault(const char* mimeType)
{
	// A leading dash would be taken by xdg-mime as an option.
	if (mimeType == NULL || strchr(mimeType, '/') == NULL || mimeType[0] == '-')
		return B_BAD_VALUE;
	std::string output;
	status_t status = run_for_output({"xdg-mime", "query", "default", mimeType}, &output);
	// A missing xdg-mime means that no default can be known, not that the wanted application is
	// missing.
	if (status == B_LAUNCH_FAILED_APP_NOT_FOUND)
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;
	if (status != B_OK)
		return status;
	// One id a line, the preferred first.
	std::string id = trimmed(output.substr(0, output.find('\n')));
	if (id.empty())
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;
	std::string path;
	status = FindDesktopFile(id, &path);
	if (status != B_OK)
		return status;
	return SetTo(path.c_str());
}

status_t DesktopEntry::FindDesktopFile(const std::string& id, std::string* path)
{
	const std::string suffix = ".desktop";
	// The id must be a bare file name with something before the suffix; ".desktop" alone is
	// refused.
	if (id.size() <= suffix.size() ||
	    id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0 ||
	    id.find('/') != std::string::npos || id[0] == '.')
		return B_BAD_VALUE;
	for (const std::string& folder : data_folders()) {
		// "vendor-app.desktop" may live at vendor/app.desktop.
		std::string relative = id;
		// Turns one more dash into a slash on each pass, from the left: a-b-c.desktop, then
		// a/b-c.desktop, then a/b/c.desktop. These are tried in one folder before the next folder
		// is looked at.
		for (size_t dash = 0;;) {
			std::string candidate = folder + "/applications/" + relative;
			if (is_regular_file(candidate)) {
				*path = candidate;
				return B_OK;
			}
			dash = relative.find('-', dash);
			if (dash == std::string::npos)
				break;
			relative[dash] = '/';
		}
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t DesktopEntry::SetTo(const char* path)
{
	// Cleared first so that a reused object keeps nothing from an earlier file. The path is set
	// again only on success.
	fPath.clear();
	fExec.clear();
	fName.clear();
	fIcon.clear();
	std::ifstream file(path);
	if (!file)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	std::string line;
	bool inEntry = false;
	std::string type;
	bool hidden = false;
	while (std::getline(file, line)) {
		line = trimmed(line);
		if (line.empty() || line[0] == '#')
			continue;
		if (line[0] == '[') {
			// Other groups, such as those for extra actions, can have an Exec and Name of their
			// own, which must not replace the main ones.
			inEntry = line == "[Desktop Entry]";
			continue;
		}
		size_t equals = line.find('=');
		if (!inEntry || equals == std::string::npos)
			continue;
		std::string key = trimmed(line.substr(0, equals));
		// This is the first of two unescaping layers; SplitExec does the second on Exec. A file's
		// "\\$5" in quotes becomes "\$5" here and the word $5 there.
		std::string value = unescape_value(trimmed(line.substr(equals + 1)));
		if (key == "Exec")
			fExec = value;
		else if (key == "Name")
			fName = value;
		else if (key == "Icon")
			fIcon = value;
		else if (key == "Type")
			type = value;
		else if (key == "Hidden")
			hidden = value == "true";
	}
	if (type != "Application" || hidden)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (fExec.empty())
		return B_LAUNCH_FAILED_EXECUTABLE;
	fPath = path;
	return B_OK;
}

// Splits at blanks outside quotes. Quoted and plain pieces that touch form one word, so a"b c"d
// gives ab cd. An unclosed quote or a line without words is B_BAD_DATA; on B_OK there is at least
// one word.
status_t DesktopEntry::SplitExec(const std::string& exec, Words* words)
{
	words->clear();
	std::string word;
	bool inWord = false;
	for (size_t i = 0; i < exec.size(); i++) {
		char c = exec[i];
		if (c == ' ' || c == '\t' || c == '\n') {
			if (inWord)
				words->push_back(word);
			word.clear();
			inWord = false;
			continue;
		}
		// Set before the quotes are read, so that "" still counts as a word, an empty one.
		inWord = true;
		if (c == '"') {
			// Inside double quotes a backslash escapes " ` $ and itself.
			for (i++;; i++) {
				if (i >= exec.size())
					return B_BAD_DATA;
				if (exec[i] == '"')
					break;
				if (exec[i] == '\\' && i + 1 < exec.size() && strchr("\"`$\\", exec[i + 1]))
					i++;
				word += exec[i];
			}
		} else if (c == '\'') {
			size_t end = exec.find('\'', i + 1);
			if (end == std::string::npos)
				return B_BAD_DATA;
			word += exec.substr(i + 1, end - i - 1);
			// Left on the closing quote; the loop's own step moves past it.
			i = end;
		} else if (c == '\\' && i + 1 < exec.size()) {
			word += exec[++i];
		} else {
			word += c;
		}
	}
	if (inWord)
		words->push_back(word);
	return words->empty() ? B_BAD_DATA : B_OK;
}

// Builds the argument lists to run, first scanning Exec for file codes to learn how many runs are
// needed, then expanding the words once for each run.
status_t DesktopEntry::Commands(const Words& arguments, std::vector<Words>* commands) const
{
	commands->clear();
	Words words;
	status_t status = SplitExec(fExec, &words);
	if (status != B_OK)
		return B_LAUNCH_FAILED_EXECUTABLE;
	bool single = false;
	bool any = false;
	for (const std::string& word : words) {
		for (size_t i = 0; i + 1 < word.size(); i++) {
			if (word[i] == '%' && is_file_code(word[i + 1])) {
				any = true;
				single = single || word[i + 1] == 'f' || word[i + 1] == 'u';
			}
			// Skips the code letter too, so that %%f is read as a literal percent sign and an f,
			// not as a file code.
			if (word[i] == '%')
				i++;
		}
	}
	// Given three files, %f or %u makes three commands with one file each, while %F or %U alone
	// makes one command with all three. Without arguments there is still one run.
	size_t runs = single && arguments.size() > 1 ? arguments.size() : 1;
	for (size_t run = 0; run < runs; run++) {
		Words slice;
		if (single && !arguments.empty())
			slice.push_back(arguments[run]);
		else
			slice = arguments;
		Words command;
		for (size_t w = 0; w < words.size(); w++) {
			const std::string& word = words[w];
			// A list code expands to separate arguments only when it is a whole word; inside a
			// longer word it causes that word to be dropped.
			if (word == "%F" || word == "%U") {
				command.insert(command.end(), slice.begin(), slice.end());
				continue;
			}
			if (word == "%i") {
				if (!fIcon.empty()) {
					command.push_back("--icon");
					command.push_back(fIcon);
				}
				continue;
			}
			// The program word is taken as it stands, with no codes expanded.
			if (w == 0) {
				command.push_back(word);
				continue;
			}
			std::string expanded;
			bool hadCode = false;
			bool dropped = false;
			for (size_t i = 0; i < word.size(); i++) {
				if (word[i] != '%' || i + 1 == word.size()) {
					expanded += word[i];
					continue;
				}
				char code = word[++i];
				hadCode = hadCode || code != '%';
				if (code == '%')
					expanded += '%';
				else if ((code == 'f' || code == 'u') && !slice.empty())
					expanded += slice[0];
				else if (code == 'c')
					expanded += fName;
				else if (code == 'k')
					expanded += fPath;
				else if (is_file_code(code))
					dropped = true; // no file, or a list code inside a word
				                    // Deprecated and unknown codes are removed.
			}
			// Without a file, --open=%f is dropped whole, not passed on half filled. A word whose
			// codes leave nothing goes too, but an empty word quoted in Exec has no code and
			// stays.
			if (!dropped && !(hadCode && expanded.empty()))
				command.push_back(expanded);
		}
		// An Exec without file codes gets the arguments at its end.
		if (!any)
			command.insert(command.end(), slice.begin(), slice.end());
		commands->push_back(command);
	}
	return B_OK;
}

// Starts the commands in order without waiting for them to finish. If a later one fails to start,
// the error is returned while the earlier ones keep running and team is already set.
status_t DesktopEntry::Launch(const Words& arguments, team_id* team) const
{
	std::vector<Words> commands;
	status_t status = Commands(arguments, &commands);
	if (status != B_OK)
		return status;
	std::vector<std::string> environment = server::ChildEnvironment();
	std::vector<char*> envp = pointers(environment);
	// A session of its own, so the opened program outlives a closed terminal.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
	for (size_t i = 0; i < commands.size(); i++) {
		std::vector<char*> argv = pointers(commands[i]);
		pid_t pid;
		int result = posix_spawnp(&pid, argv[0], NULL, &attributes, argv.data(), envp.data());
		if (result != 0) {
			posix_spawnattr_destroy(&attributes);
			return result == ENOENT ? B_LAUNCH_FAILED_APP_NOT_FOUND : B_LAUNCH_FAILED_EXECUTABLE;
		}
		// With several runs, the caller learns the id of the first.
		if (i == 0 && team != NULL)
			*team = pid;
		// Each child is waited for on a detached thread, so it does not stay behind as a zombie
		// after it exits. The id is captured by value because the loop variable is gone by then.
		std::thread([pid] {
			int exitStatus;
			while (waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
			}
		}).detach();
	}
	posix_spawnattr_destroy(&attributes);
	return B_OK;
}

// Finds the file behind the first word of Exec. A name with a slash is checked as it is; others
// are looked up in PATH, and the first match wins.
status_t DesktopEntry::ProgramPath(std::string* path) const
{
	Words words;
	if (SplitExec(fExec, &words) != B_OK)
		return B_LAUNCH_FAILED_EXECUTABLE;
	const std::string& program = words[0];
	if (program.find('/') != std::string::npos) {
		if (access(program.c_str(), X_OK) != 0)
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		*path = program;
		return B_OK;
	}
	const char* searchPath = getenv("PATH");
	std::stringstream stream(searchPath != NULL ? searchPath : "/usr/bin:/bin");
	std::string folder;
	while (std::getline(stream, folder, ':')) {
		// An empty PATH item stands for the current folder.
		std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
		// Folders can pass the X_OK test as well, hence the check for a regular file.
		if (is_regular_file(candidate) && access(candidate.c_str(), X_OK) == 0) {
			*path = candidate;
			return B_OK;
		}
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

} // namespace BPrivate
