// Extracts a sound zip through its central directory, entries in parallel.
#ifndef NORPA_ZIP_READER_H
#define NORPA_ZIP_READER_H

#include <SupportDefs.h>

#include <set>
#include <string>

#include "Entry.h"
#include "Password.h"
#include "SafeTree.h"

namespace norpa
{

// selection == nullptr extracts everything; otherwise the listed indexes. Encrypted entries
// (traditional PKWARE or WinZip AES) take their password from passwords.
status_t ExtractZip(const std::string& path, const Listing& listing,
                    const std::set<uint64_t>* selection, SafeTree* tree, int threads,
                    PasswordSource* passwords = nullptr);

} // namespace norpa

#endif
