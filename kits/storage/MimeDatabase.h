// The shared-mime-info database and libmagic, read once per process.
#ifndef _MIME_DATABASE_H
#define _MIME_DATABASE_H

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace mime_database
{

// Canonical name of a type (aliases resolved, lower case).
std::string Canonical(const std::string& type);
// Extensions from the "*.ext" globs of type, highest weight first.
std::vector<std::string> Extensions(const std::string& type);
// The best type for a file name; ambiguous when several types share the
// best match. B_ENTRY_NOT_FOUND when no glob matches.
status_t TypeForName(const char* name, std::string* type, bool* ambiguous);
// libmagic's answer for the bytes, under the database's canonical name.
status_t TypeForContent(const void* buffer, size_t length, std::string* type);
// Folders give B_DIRECTORY_MIME_TYPE; regular files the unambiguous glob of
// their name, else libmagic on their first bytes.
status_t TypeForPath(const std::string& path, std::string* type);
// The database's comment for the type in the user's language (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG), else the untranslated one.
status_t Comment(const std::string& type, std::string* comment);
// The languages to look for, best first: "ll_CC@mod", "ll_CC", "ll@mod",
// "ll" for each locale the environment names.
std::vector<std::string> PreferredLanguages();

} // namespace mime_database

#endif
