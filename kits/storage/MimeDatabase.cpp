#include "MimeDatabase.h"

#include <ctype.h>
#include <errno.h>
#include <fnmatch.h>
#include <magic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <File.h>
#include <MimeType.h>

#include "StoragePrivate.h"

namespace
{

// Enough for the signatures we need to tell apart (ISO 9660 sits at 32 KiB).
const size_t kSniffLength = 64 * 1024;

struct Glob {
	int weight;
	std::string type;
	std::string pattern;
	bool caseSensitive;
	size_t order;
};

struct Database {
	std::vector<std::string> dirs;
	std::vector<Glob> globs;
	std::map<std::string, std::string> aliases;
};

std::string lower(std::string text)
{
	for (char& c : text)
		c = char(tolower((unsigned char)c));
	return text;
}

// Highest priority first: $XDG_DATA_HOME, then $XDG_DATA_DIRS.
std::vector<std::string> data_dirs()
{
	std::vector<std::string> dirs;
	const char* dataHome = getenv("XDG_DATA_HOME");
	const char* home = getenv("HOME");
	if (dataHome != NULL && dataHome[0] == '/')
		dirs.push_back(dataHome);
	else if (home != NULL && home[0] == '/')
		dirs.push_back(std::string(home) + "/.local/share");
	const char* dataDirs = getenv("XDG_DATA_DIRS");
	std::string list =
	    dataDirs != NULL && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
	std::stringstream stream(list);
	std::string dir;
	while (std::getline(stream, dir, ':')) {
		if (!dir.empty() && dir[0] == '/')
			dirs.push_back(dir);
	}
	bool hasUsrShare = false;
	for (const std::string& d : dirs)
		hasUsrShare = hasUsrShare || d == "/usr/share" || d == "/usr/share/";
	if (!hasUsrShare)
		dirs.push_back("/usr/share");
	return dirs;
}

void load_globs(const std::string& file, std::set<std::string>* blocked, Database* db)
{
	std::ifstream stream(file);
	std::string line;
	std::set<std::string> blockedHere;
	while (std::getline(stream, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		size_t first = line.find(':');
		size_t second = first == std::string::npos ? first : line.find(':', first + 1);
		if (second == std::string::npos)
			continue;
		size_t third = line.find(':', second + 1);
		Glob glob;
		glob.weight = atoi(line.substr(0, first).c_str());
		glob.type = lower(line.substr(first + 1, second - first - 1));
		glob.pattern = line.substr(second + 1, third == std::string::npos ? std::string::npos
		                                                                  : third - second - 1);
		std::string flags = third == std::string::npos ? "" : line.substr(third + 1);
		glob.caseSensitive = flags.find("cs") != std::string::npos;
		if (glob.type.empty() || glob.pattern.empty())
			continue;
		if (glob.pattern == "__NOGLOBS__") {
			blockedHere.insert(glob.type);
			continue;
		}
		if (blocked->count(glob.type) != 0)
			continue;
		glob.order = db->globs.size();
		db->globs.push_back(glob);
	}
	blocked->insert(blockedHere.begin(), blockedHere.end());
}

void load_aliases(const std::string& file, Database* db)
{
	std::ifstream stream(file);
	std::string alias, canonical;
	while (stream >> alias >> canonical)
		db->aliases.emplace(lower(alias), lower(canonical));
}

const Database& database()
{
	static Database db;
	static std::once_flag once;
	std::call_once(once, [] {
		db.dirs = data_dirs();
		std::set<std::string> blocked;
		for (const std::string& dir : db.dirs) {
			load_globs(dir + "/mime/globs2", &blocked, &db);
			load_aliases(dir + "/mime/aliases", &db);
		}
	});
	return db;
}

bool is_simple_extension(const std::string& pattern)
{
	if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0)
		return false;
	return pattern.find_first_of("*?[", 2) == std::string::npos;
}

std::string decode_entities(const std::string& text)
{
	static const std::pair<const char*, char> kEntities[] = {
	    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		bool replaced = false;
		if (text[i] == '&') {
			for (const auto& entity : kEntities) {
				size_t length = strlen(entity.first);
				if (text.compare(i, length, entity.first) == 0) {
					out.push_back(entity.second);
					i += length - 1;
					replaced = true;
					break;
				}
			}
		}
		if (!replaced)
			out.push_back(text[i]);
	}
	return out;
}

} // namespace

namespace mime_database
{

std::string Canonical(const std::string& type)
{
	std::string name = lower(type);
	const Database& db = database();
	auto found = db.aliases.find(name);
	return found != db.aliases.end() ? found->second : name;
}

std::vector<std::string> Extensions(const std::string& type)
{
	std::string name = Canonical(type);
	std::vector<const Glob*> matches;
	for (const Glob& glob : database().globs) {
		if (glob.type == name && is_simple_extension(glob.pattern))
			matches.push_back(&glob);
	}
	std::stable_sort(matches.begin(), matches.end(),
	                 [](const Glob* a, const Glob* b) { return a->weight > b->weight; });
	std::vector<std::string> extensions;
	for (const Glob* glob : matches) {
		std::string extension = glob->pattern.substr(2);
		if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
			extensions.push_back(extension);
	}
	return extensions;
}

status_t TypeForName(const char* name, std::string* type, bool* ambiguous)
{
	if (name == NULL || name[0] == '\0' || type == NULL)
		return B_BAD_VALUE;
	const char* leaf = strrchr(name, '/');
	leaf = leaf != NULL ? leaf + 1 : name;
	const Glob* best = NULL;
	bool tie = false;
	for (const Glob& glob : database().globs) {
		int flags = glob.caseSensitive ? 0 : FNM_CASEFOLD;
		if (fnmatch(glob.pattern.c_str(), leaf, flags) != 0)
			continue;
		if (best == NULL || glob.weight > best->weight ||
		    (glob.weight == best->weight && glob.pattern.size() > best->pattern.size())) {
			best = &glob;
			tie = false;
		} else if (glob.weight == best->weight && glob.pattern.size() == best->pattern.size() &&
		           glob.type != best->type)
			tie = true;
	}
	if (best == NULL)
		return B_ENTRY_NOT_FOUND;
	*type = best->type;
	if (ambiguous != NULL)
		*ambiguous = tie;
	return B_OK;
}

status_t TypeForContent(const void* buffer, size_t length, std::string* type)
{
	if ((buffer == NULL && length > 0) || type == NULL)
		return B_BAD_VALUE;
	// One cookie for the process; libmagic is not safe across threads.
	static std::mutex lock;
	static magic_t cookie = NULL;
	static bool tried = false;
	std::lock_guard<std::mutex> guard(lock);
	if (!tried) {
		tried = true;
		cookie = magic_open(MAGIC_MIME_TYPE);
		if (cookie != NULL && magic_load(cookie, NULL) != 0) {
			magic_close(cookie);
			cookie = NULL;
		}
	}
	if (cookie == NULL)
		return B_ERROR;
	static const char kEmpty = 0;
	const char* result = magic_buffer(cookie, length > 0 ? buffer : &kEmpty, length);
	if (result == NULL || strchr(result, '/') == NULL)
		return B_ERROR;
	*type = result;
	return B_OK;
}

status_t Comment(const std::string& type, std::string* comment)
{
	std::string name = Canonical(type);
	for (const std::string& dir : database().dirs) {
		std::ifstream stream(dir + "/mime/" + name + ".xml");
		if (!stream)
			continue;
		std::stringstream content;
		content << stream.rdbuf();
		std::string text = content.str();
		size_t start = text.find("<comment>");
		if (start == std::string::npos)
			continue;
		start += strlen("<comment>");
		size_t end = text.find("</comment>", start);
		if (end == std::string::npos)
			continue;
		*comment = decode_entities(text.substr(start, end - start));
		return B_OK;
	}
	return B_ENTRY_NOT_FOUND;
}

status_t TypeForPath(const std::string& path, std::string* type)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return status_for_errno(errno);
	if (S_ISDIR(st.st_mode)) {
		*type = B_DIRECTORY_MIME_TYPE;
		return B_OK;
	}
	bool ambiguous = false;
	if (S_ISREG(st.st_mode) && TypeForName(path.c_str(), type, &ambiguous) == B_OK && !ambiguous)
		return B_OK;
	if (!S_ISREG(st.st_mode))
		return B_ENTRY_NOT_FOUND;
	BFile file(path.c_str(), B_READ_ONLY);
	status_t status = file.InitCheck();
	if (status != B_OK)
		return status;
	std::string buffer(kSniffLength, '\0');
	ssize_t got = file.ReadAt(0, buffer.data(), buffer.size());
	if (got < 0)
		return status_t(got);
	return TypeForContent(buffer.data(), size_t(got), type);
}

} // namespace mime_database
