// 7z archives written by us, from the format's public description: one solid folder, LZMA2
// encoded on every core (Lzma2Blocks), every file's CRC and the folder's. With a password the
// folder is then encrypted with 7-Zip's AES-256 + SHA-256 coder (AES-256-CBC, the key hashed
// 2^19 times from a random salt and the UTF-16LE password, a random IV per stream), and the
// header is packed and encrypted too, so not even the names show without the password.
#ifndef NORPA_SEVEN_ZIP_WRITER_H
#define NORPA_SEVEN_ZIP_WRITER_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "Lzma2Blocks.h"
#include "Password.h"
#include "Progress.h"
#include "Writers.h"

namespace norpa
{

// Rewrites the 7z at path (the old entries first, unless a new item has their name, then the
// items), as FreezeLibarchive does. An old archive with AES opens with password. report may be
// nullptr; a cancel answers B_CANCELED and leaves the old archive as it was.
status_t FreezeSevenZip(const std::string& path, const std::vector<FreezeItem>& items,
                        std::string* error, WorkReport* report = nullptr,
                        const Secret* password = nullptr,
                        const Lzma2Settings& settings = Lzma2Settings());

} // namespace norpa

#endif
