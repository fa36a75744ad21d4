// Verifies a compressed stream's own checksums over the whole file, for readers that skip
// them (libarchive leaves a gzip trailer unchecked, and stops a tar before a stream's end).
#ifndef NORPA_STREAM_CHECK_H
#define NORPA_STREAM_CHECK_H

#include <SupportDefs.h>

#include <atomic>
#include <string>

#include "Sniff.h"

namespace norpa
{

// B_OK when every checksum matches, B_BAD_DATA when one does not or the stream is cut,
// B_CANCELED once *cancel is set, B_UNSUPPORTED for a kind it cannot check.
status_t CheckStream(const std::string& path, Kind kind, const std::atomic<bool>* cancel,
                     std::string* error);

// A 7z's start header, start bytes into the file (behind a self-extracting stub): libarchive
// lists a 7z whose next-header size is 0 as empty. B_OK when it is sound and its header lies
// inside the file, else B_BAD_DATA.
status_t CheckSevenZipStart(const std::string& path, off_t start, std::string* error);

} // namespace norpa

#endif
