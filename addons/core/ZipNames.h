// The names a zip's central directory stores without declaring them UTF-8.
#ifndef NORPA_ZIP_NAMES_H
#define NORPA_ZIP_NAMES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace norpa
{

// Neither flagged UTF-8 nor given a sound Info-ZIP Unicode path, nor valid UTF-8 anyway;
// walks at most count headers and stops at the first damaged one.
std::vector<std::string> UndeclaredZipNames(const std::vector<unsigned char>& cd, uint64_t count);

} // namespace norpa

#endif
