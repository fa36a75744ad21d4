// The writers behind an Archive: libzip for zip, libarchive for the rest of the table.
#ifndef NORPA_WRITERS_H
#define NORPA_WRITERS_H

#include <SupportDefs.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "FormatTable.h"
#include "Password.h"
#include "Progress.h"

namespace norpa
{

// A file to add: its name inside the archive and where it lies.
struct FreezeItem {
	std::string name;
	std::string path;
	struct stat st;
};

// report follows the files' bytes as they are read and stops the save at its next block
// (B_CANCELED), the old archive left as it was; it may be nullptr. With a password, every
// file entry (old ones not yet encrypted too) is encrypted with AES-256.
status_t FreezeZip(const std::string& path, const std::vector<FreezeItem>& items,
                   std::string* error, WorkReport* report = nullptr,
                   const Secret* password = nullptr);
// Writes as the format's row says (its write format, filter and options).
status_t FreezeLibarchive(const std::string& path, Format format,
                          const std::vector<FreezeItem>& items, std::string* error,
                          WorkReport* report = nullptr);

} // namespace norpa

#endif
