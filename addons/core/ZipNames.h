// The names a zip's central directory stores without declaring them UTF-8.
#ifndef NORPA_ZIP_NAMES_H
#define NORPA_ZIP_NAMES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "NameCharset.h"

namespace norpa
{

struct ZipNameEvidence {
	// Every name neither flagged UTF-8 nor given a sound Info-ZIP Unicode path, nor valid
	// UTF-8 anyway; then a few of the UTF-8 ones with letters past ASCII, as a hint.
	std::vector<std::string> names;
	// What most of the undeclared names' "version made by" says their host was.
	NameOrigin origin = NameOrigin::Unknown;
};

// Walks at most count headers and stops at the first damaged one.
ZipNameEvidence UndeclaredZipNames(const std::vector<unsigned char>& cd, uint64_t count);

} // namespace norpa

#endif
