// The real vintoro on archives made by the real tools, as a script would run it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Checks a command-line program from outside: a test builds its input with shell commands, starts
// the program as a child process, then judges the exit status, the captured output and the files
// left on disk. The fixture's work folder ties this together, since shell commands and the child
// both start in it, so a relative name means the same place to either. The tests expect status 0
// for success, 1 when something was skipped or matched nothing, and 2 for failure or an interrupt.
// Tools such as zip, bsdtar, 7z, zstd, lzip and python3 must be installed, because a failing shell
// command fails the test.
extern char** environ;

namespace
{

// A status of -1 means the child was not started; it cannot be mistaken for an exit code (0 to
// 255) or for 128 plus a signal number.
struct Result {
	int status = -1;
	std::string out, err;
};

// A file that cannot be opened reads as an empty string, just like an empty file. Comparisons with
// expected content still fail then, but a test for absence needs exists().
std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
	// The unnamed stream is closed at the end of this statement, so the bytes are written out
	// before a following Run starts the child. Earlier content is replaced.
	std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path)
{
	struct stat st;
	// lstat does not follow links, so a symbolic link counts as existing even when its target is
	// gone.
	return lstat(path.c_str(), &st) == 0;
}

class CliRun : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
		// a pointer to a literal.
		char folder[] = "/tmp/cli-run-XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fWork = folder;
	}
	void TearDown() override { Shell("rm -rf '" + fWork + "'"); }

	void Shell(const std::string& command)
	{
		// system() gives 0 only if the whole command line ends with status 0, so commands ending
		// in test, cmp or grep -q work as assertions. A failure here leaves Shell but not the
		// calling test, which goes on with its next line.
		ASSERT_EQ(system(("cd '" + fWork + "' && " + command).c_str()), 0) << command;
	}

	// Runs vintoro in its own session (so it has no terminal), in the work folder, with env
	// added; stdinFd (or /dev/null) as its input; Ctrl+C's signal once interruptWhen holds.
	Result Run(std::vector<std::string> args, std::vector<std::string> env = {},
	           int stdinFd = -1, std::function<bool()> interruptWhen = nullptr)
	{
		// Output goes to files rather than pipes, so the child cannot block on a full pipe while
		// this process waits for it. The next Run truncates both files, and they show up when a
		// test lists the work folder with ls -A.
		std::string outPath = fWork + "/.out", errPath = fWork + "/.err";
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (stdinFd >= 0)
			posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
		else
			posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
		                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
		                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// Changes the folder of the child alone; the test process stays where it is, which is why
		// the checks build absolute paths from fWork.
		posix_spawn_file_actions_addchdir_np(&actions, fWork.c_str());
		posix_spawnattr_t attr;
		posix_spawnattr_init(&attr);
		posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
		std::vector<std::string> whole = {VINTORO_PATH};
		whole.insert(whole.end(), args.begin(), args.end());
		// These pointers lead into the strings of whole, so whole must not be changed or destroyed
		// before posix_spawn has returned. The same holds for envp and environment below.
		std::vector<char*> argv;
		for (std::string& a : whole)
			argv.push_back(&a[0]);
		argv.push_back(NULL);
		std::vector<std::string> environment;
		for (char** e = environ; *e != NULL; e++) {
			std::string entry = *e;
			// Drops the caller's language settings, so that the expected English messages do not
			// depend on who runs the tests. An entry like LANG=de_DE.UTF-8 goes, PATH=... stays.
			if (entry.compare(0, 5, "LANG=") != 0 && entry.compare(0, 7, "LC_ALL=") != 0 &&
			    entry.compare(0, 12, "LC_MESSAGES=") != 0)
				environment.push_back(entry);
		}
		// Added after the filtering, so a test can still set a language itself, as the one with
		// LANG=ja_JP.UTF-8 does.
		environment.insert(environment.end(), env.begin(), env.end());
		std::vector<char*> envp;
		for (std::string& e : environment)
			envp.push_back(&e[0]);
		envp.push_back(NULL);
		pid_t pid;
		Result result;
		if (posix_spawn(&pid, VINTORO_PATH, &actions, &attr, argv.data(), envp.data()) != 0)
			return result;
		posix_spawn_file_actions_destroy(&actions);
		posix_spawnattr_destroy(&attr);
		if (interruptWhen) {
			// Limits the wait in case the condition never comes true; the signal is then sent all
			// the same. The steady clock keeps a change of the system time from altering the
			// limit.
			auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
			while (!interruptWhen() && std::chrono::steady_clock::now() < give_up &&
			       waitpid(pid, NULL, WNOHANG) == 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			kill(pid, SIGINT);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		// Follows the shell's convention: a child killed by SIGINT (2) gives 130. A test that
		// interrupts and expects 2 therefore proves that the program caught the signal and exited
		// by itself.
		result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		result.out = slurp(outPath);
		result.err = slurp(errPath);
		return result;
	}

	// A tree: top/a.txt, top/docs/guide.txt, top/写真/夏.txt, top/empty/.
	void MakeTree()
	{
		// Makes 4 folders and 3 files, the 7 entries that other tests count. The empty folder
		// shows whether folders are stored in their own right, and the Japanese names whether
		// UTF-8 survives.
		Shell("mkdir -p src/top/docs src/top/写真 src/top/empty && "
		      "printf 'alpha\\n' > src/top/a.txt && printf 'guide\\n' > src/top/docs/guide.txt && "
		      "printf 'summer\\n' > src/top/写真/夏.txt");
	}

	std::string fWork;
};

TEST_F(CliRun, ListShowsTheColumnsAndJsonHasEveryField)
{
	MakeTree();
	Shell("cd src && zip -qr ../t.zip top");
	Result text = Run({"list", "t.zip"});
	ASSERT_EQ(text.status, 0) << text.err;
	EXPECT_NE(text.out.find("Name"), std::string::npos);
	EXPECT_NE(text.out.find("top/写真/夏.txt"), std::string::npos);
	EXPECT_NE(text.out.find("guide.txt"), std::string::npos);

	Result json = Run({"list", "--json", "t.zip"});
	ASSERT_EQ(json.status, 0) << json.err;
	size_t lines = 0;
	std::istringstream in(json.out);
	// The output is read as one JSON object per line, so folders must carry the same fields as
	// files.
	for (std::string line; std::getline(in, line);) {
		lines++;
		for (const char* field : {"\"name\":", "\"path\":", "\"size\":", "\"packed_size\":",
		                          "\"time\":", "\"method\":", "\"type\":", "\"encrypted\":false"})
			EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
	}
	EXPECT_EQ(lines, 7u) << json.out; // 4 folders and 3 files
	// The size is 7 because the file holds "summer" and a newline. The match also fixes the order
	// of the first three fields and the absence of spaces between them.
	EXPECT_NE(json.out.find("{\"name\":\"夏.txt\",\"path\":\"top/写真/夏.txt\",\"size\":7"),
	          std::string::npos)
	    << json.out;
	EXPECT_NE(json.out.find("\"type\":\"folder\""), std::string::npos);
}

TEST_F(CliRun, BadCallsFailWithAReasonAndHelpSucceeds)
{
	write_file(fWork + "/plain.bin", std::string(100, '\x01'));
	struct Case {
		std::vector<std::string> args;
		int status;
		const char* says;
	} cases[] = {
	    {{"list", "missing.zip"}, 2, "missing.zip: no such file"},
	    {{"extract", "missing.zip"}, 2, "missing.zip: no such file"},
	    {{"list", "."}, 2, "not a file"},
	    {{"frobnicate"}, 2, "unknown command"},
	    {{"list", "--bogus", "x"}, 2, "unknown option"},
	    {{"extract"}, 2, "no archive given"},
	    {{}, 2, "Usage"},
	};
	for (const Case& c : cases) {
		Result r = Run(c.args);
		// The call without arguments has no args[0] to print, hence the check for empty.
		EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]);
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
	}
	Result help = Run({"--help"});
	EXPECT_EQ(help.status, 0);
	// Help that was asked for goes to standard output with status 0, while the usage text for a
	// call without arguments is expected on standard error with status 2.
	EXPECT_NE(help.out.find("extract ARCHIVE..."), std::string::npos);
	Result japanese = Run({"list", "missing.zip"}, {"LANG=ja_JP.UTF-8"});
	EXPECT_EQ(japanese.status, 2);
	EXPECT_NE(japanese.err.find("ファイルがありません"), std::string::npos) << japanese.err;
}

TEST_F(CliRun, SmartExtractionNeverSpillsAndNeverMergesIntoAnExistingFolder)
{
	MakeTree();
	// Zipping "." from inside top puts a.txt, docs and the rest at the archive's root, which makes
	// spill.zip the case with several top entries.
	Shell("cd src && zip -qr ../one-top.zip top && cd top && zip -qr ../../spill.zip . && "
	      "cd .. && printf 'single\\n' > single.txt && zip -q ../single.zip single.txt");
	Shell("mkdir out");
	// One top folder: as it is.
	Result r = Run({"extract", "one-top.zip", "-C", "out"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/out/top/写真/夏.txt"), "summer\n");
	EXPECT_TRUE(exists(fWork + "/out/top/empty"));
	// Again: the existing folder is left alone, the new one is "top (2)".
	write_file(fWork + "/out/top/a.txt", "mine\n");
	r = Run({"extract", "one-top.zip", "-C", "out"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/out/top/a.txt"), "mine\n");
	EXPECT_EQ(slurp(fWork + "/out/top (2)/a.txt"), "alpha\n");
	// Entries not under one folder: a new folder named after the archive; a single file as it
	// is; both in one call.
	r = Run({"extract", "spill.zip", "single.zip", "-C", "out"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/out/spill/docs/guide.txt"), "guide\n");
	EXPECT_EQ(slurp(fWork + "/out/single.txt"), "single\n");
	struct stat st;
	ASSERT_EQ(stat((fWork + "/out/spill").c_str(), &st), 0);
	// 0055 selects the read and execute bits of group and others: 0755 leaves 0055, while 0700
	// leaves 0.
	EXPECT_NE(st.st_mode & 0055, 0u) << "the new folder kept the staging folder's 0700";
	// Nothing else was left in the folder: no staging folder.
	r = Run({"extract", "spill.zip", "-C", "out", "-q"});
	ASSERT_EQ(r.status, 0);
	EXPECT_TRUE(r.out.empty());
	EXPECT_TRUE(exists(fWork + "/out/spill (2)/a.txt"));
	// The five are top, top (2), spill, single.txt and spill (2). ls -A lists dot names too, so a
	// leftover hidden folder would be counted.
	Shell("test $(ls -A out | wc -l) -eq 5 && ! ls -A out | grep -q vintoro");
}

TEST_F(CliRun, HereExtractsIntoTheFolderWithTheOverwriteChoice)
{
	MakeTree();
	Shell("cd src/top && zip -qr ../../t.zip .");
	Shell("mkdir -p here && printf 'mine\\n' > here/a.txt");
	// Without a terminal to ask, nothing is replaced: a warning.
	Result r = Run({"extract", "--here", "t.zip", "-C", "here"});
	EXPECT_EQ(r.status, 1) << r.err;
	EXPECT_EQ(slurp(fWork + "/here/a.txt"), "mine\n");
	// The kept a.txt must not stop the other entries from being extracted.
	EXPECT_EQ(slurp(fWork + "/here/docs/guide.txt"), "guide\n");
	r = Run({"extract", "--here", "t.zip", "-C", "here", "--overwrite", "rename"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/here/a.txt"), "mine\n");
	EXPECT_EQ(slurp(fWork + "/here/a (2).txt"), "alpha\n");
	r = Run({"extract", "--here", "t.zip", "-C", "here", "--overwrite", "always"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/here/a.txt"), "alpha\n");
	// A missing destination is made.
	r = Run({"extract", "--here", "t.zip", "-C", "new/deeper"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/new/deeper/写真/夏.txt"), "summer\n");
}

TEST_F(CliRun, PatternsChooseTheEntries)
{
	MakeTree();
	Shell("cd src && zip -qr ../t.zip top");
	// The arguments reach the program without a shell, so it gets the pattern unexpanded and has
	// to match it against entry names itself.
	Result r = Run({"extract", "t.zip", "--here", "-C", "a", "**/*.txt"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(exists(fWork + "/a/top/a.txt"));
	EXPECT_TRUE(exists(fWork + "/a/top/写真/夏.txt"));
	r = Run({"extract", "t.zip", "--here", "-C", "b", "top/docs/**"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(exists(fWork + "/b/top/docs/guide.txt"));
	EXPECT_FALSE(exists(fWork + "/b/top/a.txt"));
	r = Run({"extract", "t.zip", "-C", "c", "*.nothing"});
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find("no entry matches"), std::string::npos) << r.err;
}

TEST_F(CliRun, PasswordsComeFromAFileOrADescriptorNeverAnArgument)
{
	MakeTree();
	Shell("cd src && zip -qr -P 'sésame 1' ../secret.zip top");
	// The archive's password has no newline, so this passes only if the line end is dropped from
	// what the file holds.
	write_file(fWork + "/pw", "sésame 1\n");
	Result r = Run({"extract", "secret.zip", "-C", "f", "--password-file", "pw"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/f/top/a.txt"), "alpha\n");

	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	// The count is in bytes: é takes two in UTF-8, which makes 9 for the password and 1 for the
	// newline.
	ASSERT_EQ(write(pipeFds[1], "sésame 1\n", 10), 10);
	// Must be closed before the child starts: it would otherwise inherit this end too, and reading
	// its input to the end would never finish.
	close(pipeFds[1]);
	r = Run({"extract", "secret.zip", "-C", "d", "--password-fd", "0"}, {}, pipeFds[0]);
	close(pipeFds[0]);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(slurp(fWork + "/d/top/docs/guide.txt"), "guide\n");

	write_file(fWork + "/wrong", "nope\n");
	r = Run({"extract", "secret.zip", "-C", "w", "--password-file", "wrong"});
	EXPECT_EQ(r.status, 2);
	EXPECT_NE(r.err.find("wrong"), std::string::npos) << r.err;
	EXPECT_FALSE(exists(fWork + "/w/top/a.txt"));
	// No terminal and no source: it says what is missing.
	r = Run({"extract", "secret.zip", "-C", "n"});
	EXPECT_EQ(r.status, 2);
	EXPECT_NE(r.err.find("password"), std::string::npos) << r.err;
}

TEST_F(CliRun, CtrlCStopsAnExtractionAndLeavesNothingHalfDone)
{
	// Bytes that do not compress, so that decoding them takes a while.
	Shell("mkdir -p big/top && for i in 1 2 3 4; do head -c 20000000 /dev/urandom "
	      "> big/top/part$i.bin; done && cd big && tar -cf - top | xz -0 -T0 > ../big.tar.xz");
	// Interrupted once the first file is being written.
	auto writing = [this] {
		glob_t found;
		// glob returns 0 only when something matched, so this turns true once a part file exists
		// inside the staging folder.
		bool any = glob((fWork + "/out/.vintoro-*/top/part*").c_str(), 0, NULL, &found) == 0;
		globfree(&found);
		return any;
	};
	Result r = Run({"extract", "big.tar.xz", "-C", "out"}, {}, -1, writing);
	EXPECT_EQ(r.status, 2) << r.err;
	EXPECT_NE(r.err.find("canceled"), std::string::npos) << r.err;
	// The staging folder went with what it held.
	Shell("test -z \"$(ls -A out)\"");
}

TEST_F(CliRun, CreateWritesEachFormatTheRealToolsRead)
{
	MakeTree();
	struct Case {
		const char* name;
		std::vector<std::string> extra;
		const char* check; // a real tool's test of it
	} cases[] = {
	    {"t.zip", {}, "unzip -tq t.zip && unzip -l t.zip | grep -q 'top/empty/'"},
	    {"t.tar.zst", {}, "zstd -tq t.tar.zst && bsdtar -tf t.tar.zst | grep -q 'top/empty/'"},
	    {"t.tar.gz", {}, "gzip -t t.tar.gz"},
	    {"seven", {"--format", "7z"}, "7z t seven >/dev/null"},
	    {"aes.zip", {"--format", "ZIP (AES-256)", "--password-file", "pw"},
	     "7z t -p'new secret' aes.zip >/dev/null && ! 7z t -pwrong aes.zip >/dev/null 2>&1"},
	};
	write_file(fWork + "/pw", "new secret\n");
	for (const Case& c : cases) {
		// a.txt is given twice, inside its folder and by itself, so the archive must hold both
		// top/a.txt and a.txt.
		std::vector<std::string> args = {"create", c.name, "src/top", "src/top/a.txt"};
		args.insert(args.end(), c.extra.begin(), c.extra.end());
		Result r = Run(args);
		ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
		Shell(c.check);
		// Stored below the folder's own name, and the file below its own.
		Shell(std::string("bsdtar -tf ") + c.name + " --passphrase 'new secret' | "
		      "grep -qx 'top/写真/夏.txt' && bsdtar -tf " + c.name +
		      " --passphrase 'new secret' | grep -qx 'a.txt'");
	}
	Shell("mkdir x && cd x && bsdtar -xf ../t.tar.zst && cmp top/写真/夏.txt ../src/top/写真/夏.txt");
}

TEST_F(CliRun, CreateRefusesWhatWouldLoseOrMisplaceFiles)
{
	MakeTree();
	// Serves two cases: create must not replace the file, and convert must find that its content
	// is no archive.
	Shell("printf old > kept.zip");
	struct Case {
		std::vector<std::string> args;
		const char* says;
	} cases[] = {
	    {{"create", "kept.zip", "src"}, "exists already"},
	    {{"create", "t.nothing", "src"}, "formats: "},
	    {{"create", "t.zip", "src", "missing.txt"}, "missing.txt: no such file"},
	    {{"create", "t.zip"}, "needs an archive and the files"},
	    {{"convert", "kept.zip", "t.zip"}, "no installed add-on reads"},
	};
	for (const Case& c : cases) {
		Result r = Run(c.args);
		EXPECT_EQ(r.status, 2) << c.args[1];
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
	}
	EXPECT_EQ(slurp(fWork + "/kept.zip"), "old");
	EXPECT_FALSE(exists(fWork + "/t.zip"));
	EXPECT_FALSE(exists(fWork + "/t.nothing"));
	// An archive written into the folder it holds does not hold itself, nor its unfinished copy.
	Result r = Run({"create", "src/top/self.zip", "src/top"});
	ASSERT_EQ(r.status, 0) << r.err;
	Shell("unzip -Z1 src/top/self.zip | grep -qx 'top/a.txt' && "
	      "! unzip -Z1 src/top/self.zip | grep -e self.zip -e VintoroArchiverTmp");
	// "." is what the folder holds, stored at the top.
	Shell("mkdir out");
	// With "src" the names would begin with src/; the trailing "/." is what makes them begin with
	// top/.
	r = Run({"create", "out/dot.zip", "src/."});
	ASSERT_EQ(r.status, 0) << r.err;
	Shell("unzip -Z1 out/dot.zip | grep -qx 'top/a.txt'");
	Shell("test -z \"$(ls -A | grep VintoroArchiverTmp)\"");
}

TEST_F(CliRun, AddAndConvertKeepEveryEntry)
{
	MakeTree();
	Shell("cd src && zip -qr ../t.zip top");
	write_file(fWork + "/added.txt", "added\n");
	Result r = Run({"add", "t.zip", "added.txt"});
	ASSERT_EQ(r.status, 0) << r.err;
	Shell("unzip -tq t.zip && [ \"$(unzip -p t.zip added.txt)\" = added ] && "
	      "[ \"$(unzip -p t.zip top/写真/夏.txt)\" = summer ]");
	r = Run({"convert", "t.zip", "t.tar.xz"});
	ASSERT_EQ(r.status, 0) << r.err;
	// Sorted, because the names must agree but their order in the two archives may differ.
	Shell("[ \"$(bsdtar -tf t.tar.xz | sort)\" = \"$(bsdtar -tf t.zip | sort)\" ]");
	// A format no add-on writes cannot be added to.
	Shell("cd src && tar -cf - top | lzip > ../t.tar.lz");
	r = Run({"add", "t.tar.lz", "added.txt"});
	EXPECT_EQ(r.status, 2);
}

TEST_F(CliRun, CtrlCDuringCreateLeavesNoArchive)
{
	Shell("mkdir -p big && for i in 1 2 3 4 5 6; do head -c 30000000 /dev/urandom "
	      "> big/part$i.bin; done");
	auto writing = [this] {
		glob_t found;
		bool any = glob((fWork + "/.VintoroArchiverTmp_*").c_str(), GLOB_PERIOD, NULL, &found) == 0;
		globfree(&found);
		return any;
	};
	Result r = Run({"create", "big.7z", "big"}, {}, -1, writing);
	EXPECT_EQ(r.status, 2) << r.err;
	EXPECT_NE(r.err.find("canceled"), std::string::npos) << r.err;
	EXPECT_FALSE(exists(fWork + "/big.7z"));
	Shell("test -z \"$(ls -A | grep VintoroArchiverTmp)\"");
}

TEST_F(CliRun, TestSaysSoundOrNamesTheDamagedEntries)
{
	MakeTree();
	// sound.zip is made before big.bin exists, so it keeps the 7 entries counted below, and the
	// damage is confined to the second archive.
	Shell("cd src && zip -q -r ../sound.zip top && head -c 300000 /dev/urandom > top/big.bin && "
	      "zip -q -r ../damaged.zip top");
	// A byte of big.bin's data flipped: its CRC no longer fits.
	Shell("python3 -c \"import sys; b=bytearray(open('damaged.zip','rb').read()); "
	      "i=b.find(b'top/big.bin')+200; b[i]^=0xff; open('damaged.zip','wb').write(b)\"");
	Result r = Run({"test", "sound.zip"});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("no errors in 7 entries"), std::string::npos) << r.out;
	r = Run({"test", "sound.zip", "damaged.zip"});
	EXPECT_EQ(r.status, 2);
	EXPECT_NE(r.err.find("damaged.zip: damaged: top/big.bin"), std::string::npos) << r.err;
	// An entry that is intact must not be reported along with the damaged one.
	EXPECT_EQ(r.err.find("a.txt"), std::string::npos) << r.err;
	Shell("! 7z t damaged.zip >/dev/null 2>&1");
	Shell("test -z \"$(ls -A | grep -v -e src -e '.zip$' -e '^.out$' -e '^.err$')\"");
}

} // namespace
