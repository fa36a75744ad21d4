// The shell patterns that choose entries by their paths: the window's "Select by pattern"
// and the command-line tool's extraction patterns.
#ifndef NORPA_ENTRY_PATTERN_H
#define NORPA_ENTRY_PATTERN_H

namespace norpa
{

// Whether an entry's path matches: "*" and "?" stay within a folder, "**"
// crosses folders ("docs/**" is everything below docs, "**/" may be none),
// "[a-z]" and "[!...]" are byte classes, "\" quotes. A pattern without "/" is
// matched against the name alone, in any folder. A folder's trailing "/" is
// left out of the match.
bool path_matches(const char* pattern, const char* path);

} // namespace norpa

#endif
