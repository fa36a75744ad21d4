// The save panel's name rules: a format's suffix added to a name typed without one, and
// changed with the format.
#ifndef SAVE_NAME_H
#define SAVE_NAME_H

#include <string>
#include <vector>

namespace save_name
{
// Name with the format's first suffix added, unless it already ends in one of the
// format's suffixes (in any case) or either is empty. Suffixes come without the dot.
std::string with_suffix(const std::string& name, const std::vector<std::string>& suffixes);
// Name without the longest of the known suffixes it ends in (the stem is never emptied).
std::string stem_of(const std::string& name, const std::vector<std::string>& known);
// Name for another format: the stem with the chosen format's first suffix; "" stays "".
std::string switch_suffix(const std::string& name, const std::vector<std::string>& known,
                          const std::vector<std::string>& chosen);
} // namespace save_name

#endif
