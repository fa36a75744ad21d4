// Extracts a sound zip through its central directory, entries in parallel.
#ifndef NORPA_ZIP_READER_H
#define NORPA_ZIP_READER_H

#include <SupportDefs.h>

#include <set>
#include <string>

#include "Entry.h"
#include "SafeTree.h"

namespace norpa
{

// selection == nullptr extracts everything; otherwise the listed indexes.
status_t ExtractZip(const std::string& path, const Listing& listing,
                    const std::set<uint64_t>* selection, SafeTree* tree, int threads);

} // namespace norpa

#endif
