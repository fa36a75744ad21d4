/*
 * Answers questions about MIME types from the shared-mime-info files and libmagic: the type of a
 * name, of bytes or of a path, and the extensions, canonical name and comment of a type. The glob
 * and alias tables are loaded on the first call to database() and are read-only from then on,
 * while the XML files with the comments are opened at each request. Lookups by type pass through
 * Canonical first, so that an alias in any letter case finds the entries of its target.
 * TypeForPath ties the parts together by trying the globs first and the content second.
 */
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

// One line of a globs2 file, "weight:type:pattern" with optional flags after a third colon. A
// higher weight wins when several patterns match a name.
struct Glob {
	int weight;
	std::string type;
	std::string pattern;
	bool caseSensitive;
	size_t order;
};

// dirs runs from highest to lowest priority. Loading and Comment both walk it in that order and
// depend on it, because the first alias or comment found is the one that counts.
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
	// /usr/share goes in last when the environment leaves it out, so the system's database is
	// still searched. Both spellings are tested so that it is not loaded twice.
	bool hasUsrShare = false;
	for (const std::string& d : dirs)
		hasUsrShare = hasUsrShare || d == "/usr/share" || d == "/usr/share/";
	if (!hasUsrShare)
		dirs.push_back("/usr/share");
	return dirs;
}

// Appends the globs of one file to db, leaving out types that a file loaded earlier has blocked. A
// file that can't be opened gives no lines and so changes nothing.
void load_globs(const std::string& file, std::set<std::string>* blocked, Database* db)
{
	std::ifstream stream(file);
	std::string line;
	std::set<std::string> blockedHere;
	while (std::getline(stream, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		size_t first = line.find(':');
		// When the first colon is missing, npos is passed on, so the single test below covers both
		// missing colons.
		size_t second = first == std::string::npos ? first : line.find(':', first + 1);
		if (second == std::string::npos)
			continue;
		size_t third = line.find(':', second + 1);
		Glob glob;
		glob.weight = atoi(line.substr(0, first).c_str());
		glob.type = lower(line.substr(first + 1, second - first - 1));
		// In "50:text/x-c++src:*.C:cs" the colons are at 2, 16 and 20, so the pattern is the 20 -
		// 16 - 1 = 3 characters from 17 on, "*.C", and the flags are "cs". Without a third colon
		// the pattern runs to the end of the line.
		glob.pattern = line.substr(second + 1, third == std::string::npos ? std::string::npos
		                                                                  : third - second - 1);
		std::string flags = third == std::string::npos ? "" : line.substr(third + 1);
		glob.caseSensitive = flags.find("cs") != std::string::npos;
		if (glob.type.empty() || glob.pattern.empty())
			continue;
		// This marker cancels the type's globs from directories of lower priority. It is collected
		// in blockedHere and merged into blocked after the loop, so that globs for the same type
		// in this very file are kept, whether they come before or after the marker.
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
	// emplace doesn't replace an existing key, so an alias from a directory of higher priority
	// stays.
	while (stream >> alias >> canonical)
		db->aliases.emplace(lower(alias), lower(canonical));
}

const Database& database()
{
	static Database db;
	static std::once_flag once;
	// Threads that arrive during the first call wait here until the tables are complete. The
	// environment is read just this once, so later changes to the XDG variables have no effect on
	// the tables.
	std::call_once(once, [] {
		db.dirs = data_dirs();
		std::set<std::string> blocked;
		// blocked is shared by the whole loop and grows from file to file, so the order of the
		// directories decides which globs are dropped.
		for (const std::string& dir : db.dirs) {
			load_globs(dir + "/mime/globs2", &blocked, &db);
			load_aliases(dir + "/mime/aliases", &db);
		}
	});
	return db;
}

// True for "*.png" and "*.tar.gz", where the text after "*." can be used as it is. False for "*.",
// for "README*" and for "*.[ch]", which has a wildcard in the suffix.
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
	// A single pass never looks at its own output, so "&amp;lt;" becomes "&lt;" and not "<". Text
	// that starts like an entity but matches none in the table is copied unchanged.
	for (size_t i = 0; i < text.size(); i++) {
		bool replaced = false;
		if (text[i] == '&') {
			for (const auto& entity : kEntities) {
				size_t length = strlen(entity.first);
				if (text.compare(i, length, entity.first) == 0) {
					out.push_back(entity.second);
					// The loop's own i++ steps over the last character of the entity.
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

std::string nonempty_env(const char* name)
{
	const char* value = getenv(name);
	return value != NULL ? value : "";
}

// "ll_CC.codeset@modifier" as the variants a translation may be filed under.
void add_locale_variants(const std::string& locale, std::vector<std::string>* languages)
{
	std::string name = locale, modifier;
	size_t at = name.find('@');
	if (at != std::string::npos) {
		modifier = name.substr(at);
		name.erase(at);
	}
	size_t dot = name.find('.');
	if (dot != std::string::npos)
		name.erase(dot);
	if (name.empty() || name == "C" || name == "POSIX")
		return;
	// "sr_RS.UTF-8@latin" has by now lost its codeset, and gives "sr_RS@latin", "sr_RS",
	// "sr@latin" and "sr", from most to least specific.
	std::vector<std::string> variants;
	size_t underscore = name.find('_');
	if (!modifier.empty())
		variants.push_back(name + modifier);
	variants.push_back(name);
	if (underscore != std::string::npos) {
		std::string language = name.substr(0, underscore);
		if (!modifier.empty())
			variants.push_back(language + modifier);
		variants.push_back(language);
	}
	for (const std::string& variant : variants) {
		// A language that is already listed keeps its earlier, better place.
		if (std::find(languages->begin(), languages->end(), variant) == languages->end())
			languages->push_back(variant);
	}
}

// The value of attribute name in the text of one start tag, or "".
std::string attribute(const std::string& tag, const char* name)
{
	std::string key = std::string(name) + "=";
	size_t at = tag.find(key);
	if (at == std::string::npos || at + key.size() >= tag.size())
		return "";
	char quote = tag[at + key.size()];
	if (quote != '"' && quote != '\'')
		return "";
	size_t start = at + key.size() + 1;
	// The value ends at the same kind of quote that opened it, so the other kind may appear
	// inside.
	size_t end = tag.find(quote, start);
	return end == std::string::npos ? "" : tag.substr(start, end - start);
}

// Every <comment> of a type's file, by language ("" for the untranslated).
std::map<std::string, std::string> comments_of(const std::string& text)
{
	std::map<std::string, std::string> comments;
	const std::string open = "<comment", close = "</comment>";
	for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
		size_t after = at + open.size();
		// A longer element name can begin with the same letters, so the name has to end here with
		// '>' or white space.
		if (after >= text.size() || (text[after] != '>' && !isspace((unsigned char)text[after])))
			continue;
		size_t tagEnd = text.find('>', after);
		if (tagEnd == std::string::npos)
			break;
		std::string tag = text.substr(after, tagEnd - after);
		// A self-closed element has no end tag. Searching for one would swallow the text of the
		// next comment.
		if (!tag.empty() && tag.back() == '/')
			continue;
		size_t end = text.find(close, tagEnd + 1);
		if (end == std::string::npos)
			break;
		// The first comment for a language is kept if there are several.
		comments.emplace(attribute(tag, "xml:lang"),
		                 decode_entities(text.substr(tagEnd + 1, end - tagEnd - 1)));
		// The search goes on behind this element, so its text is not scanned for further start
		// tags.
		at = end;
	}
	return comments;
}

} // namespace

namespace mime_database
{

std::vector<std::string> PreferredLanguages()
{
	// As gettext: LC_ALL over LC_MESSAGES over LANG; LANGUAGE lists more
	// languages unless the locale is C.
	std::string locale = nonempty_env("LC_ALL");
	if (locale.empty())
		locale = nonempty_env("LC_MESSAGES");
	if (locale.empty())
		locale = nonempty_env("LANG");
	std::vector<std::string> languages;
	if (locale.empty() || locale == "C" || locale == "POSIX")
		return languages;
	std::stringstream list(nonempty_env("LANGUAGE"));
	std::string entry;
	while (std::getline(list, entry, ':'))
		add_locale_variants(entry, &languages);
	// The locale itself comes after the LANGUAGE entries: LANGUAGE "de:fr" with LANG "en_US.UTF-8"
	// gives de, fr, en_US, en.
	add_locale_variants(locale, &languages);
	return languages;
}

std::string Canonical(const std::string& type)
{
	std::string name = lower(type);
	const Database& db = database();
	// Aliases are followed for one step. A name without an alias comes back in lower case, whether
	// or not the database knows it.
	auto found = db.aliases.find(name);
	return found != db.aliases.end() ? found->second : name;
}

std::vector<std::string> Extensions(const std::string& type)
{
	std::string name = Canonical(type);
	// Pointers into globs stay valid because the vector no longer changes once database() has
	// returned.
	std::vector<const Glob*> matches;
	for (const Glob& glob : database().globs) {
		if (glob.type == name && is_simple_extension(glob.pattern))
			matches.push_back(&glob);
	}
	// Of equal weight, a compressed tar's "tar." suffix ("tar.gz") names it better than its
	// short form ("tgz"): it comes first, the longer one first ("tar.bz2" before "tar.bz").
	auto compound = [](const Glob* glob) {
		return glob->pattern.compare(0, 6, "*.tar.") == 0 ? glob->pattern.size() : 0;
	};
	// The sort is stable, so patterns that are equal in both tests keep their load order, with
	// directories of higher priority first. At equal weight "*.tar.bz2" counts 9, "*.tar.bz" 8 and
	// "*.tbz2" 0.
	std::stable_sort(matches.begin(), matches.end(), [&](const Glob* a, const Glob* b) {
		if (a->weight != b->weight)
			return a->weight > b->weight;
		return compound(a) > compound(b);
	});
	std::vector<std::string> extensions;
	for (const Glob* glob : matches) {
		std::string extension = glob->pattern.substr(2);
		// Several directories may list the same pattern; the first place in the sorted order is
		// kept.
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
		// Weight decides first, then the length of the pattern: for "a.tar.gz" at equal weight,
		// "*.tar.gz" with 8 characters beats "*.gz" with 4. A better match also clears a tie among
		// weaker ones. Two equal matches for the same type are no tie.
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
	// With a tie, type holds the first of the equal matches and the status is still B_OK, so a
	// caller that cares has to look at ambiguous.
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
	// tried is set before the attempt, so a failed load is not repeated: each later call returns
	// B_ERROR at once.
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
	// buffer may be NULL when length is 0, so libmagic is given a valid address in its place.
	static const char kEmpty = 0;
	const char* result = magic_buffer(cookie, length > 0 ? buffer : &kEmpty, length);
	// An answer without a slash is not a MIME type. The string belongs to the cookie and the next
	// call may overwrite it, so it has to be copied while the lock is held.
	if (result == NULL || strchr(result, '/') == NULL)
		return B_ERROR;
	// libmagic has names of its own for some types (application/x-bzip2):
	// the globs must not give the same file another name.
	*type = Canonical(result);
	return B_OK;
}

status_t Comment(const std::string& type, std::string* comment)
{
	std::string name = Canonical(type);
	// Each directory is tried for the user's languages and then for the untranslated text before
	// the next one is opened. An untranslated comment in an earlier directory therefore beats a
	// translated one in a later directory.
	for (const std::string& dir : database().dirs) {
		// The slash in the type selects the subfolder: "image/png" is read from
		// "mime/image/png.xml".
		std::ifstream stream(dir + "/mime/" + name + ".xml");
		if (!stream)
			continue;
		std::stringstream content;
		content << stream.rdbuf();
		std::map<std::string, std::string> comments = comments_of(content.str());
		if (comments.empty())
			continue;
		for (const std::string& language : PreferredLanguages()) {
			auto found = comments.find(language);
			if (found != comments.end()) {
				*comment = found->second;
				return B_OK;
			}
		}
		auto untranslated = comments.find("");
		if (untranslated == comments.end())
			continue;
		*comment = untranslated->second;
		return B_OK;
	}
	return B_ENTRY_NOT_FOUND;
}

status_t TypeForPath(const std::string& path, std::string* type)
{
	struct stat st;
	// stat follows symbolic links, so a link gets the type of its target.
	if (stat(path.c_str(), &st) != 0)
		return status_for_errno(errno);
	if (S_ISDIR(st.st_mode)) {
		*type = B_DIRECTORY_MIME_TYPE;
		return B_OK;
	}
	bool ambiguous = false;
	// After an ambiguous match type already holds a guess, which TypeForContent replaces if it
	// succeeds. Callers must not use type unless the status is B_OK.
	if (S_ISREG(st.st_mode) && TypeForName(path.c_str(), type, &ambiguous) == B_OK && !ambiguous)
		return B_OK;
	// FIFOs, sockets and devices stop here and are never opened or read.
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
	// A file shorter than the buffer passes on just the bytes that were read; an empty file passes
	// a length of 0.
	return TypeForContent(buffer.data(), size_t(got), type);
}

} // namespace mime_database
