// Shell patterns over entry paths: * and ? within one name, ** across folders, [...] sets.
#ifndef CLI_ENTRY_PATTERN_H
#define CLI_ENTRY_PATTERN_H

#include <string>

namespace cli
{

// Whether path ("docs/a/b.txt", a folder's with or without its '/') matches pattern.
bool path_matches(const std::string& pattern, const std::string& path);

} // namespace cli

#endif
