// The name a file added to an archive is stored under.
#ifndef NORPA_STORED_NAME_H
#define NORPA_STORED_NAME_H

#include <string>

namespace norpa
{

// The part of path below the folder base, compared a whole component at a time
// (so ".../tree2/x" is not below ".../tree"); "" when path is base itself.
// False when path does not lie below base or climbs out of it with "..".
bool NameBelow(const std::string& path, const std::string& base, std::string* name);

} // namespace norpa

#endif
