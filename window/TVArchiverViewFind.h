// How rows are found: the shell patterns of "Select by pattern".
#ifndef T_VARCHIVER_VIEW_FIND_H
#define T_VARCHIVER_VIEW_FIND_H

namespace find_support
{

// Whether an entry's path matches: "*" and "?" stay within a folder, "**"
// crosses folders ("docs/**" is everything below docs, "**/" may be none),
// "[a-z]" and "[!...]" are byte classes, "\" quotes. A pattern without "/" is
// matched against the name alone, in any folder. A folder's trailing "/" is
// left out of the match.
bool path_matches(const char* pattern, const char* path);

} // namespace find_support

#endif
