// An archive behind a self-extracting stub: libarchive reads the file from the archive's own
// start, seeking and skipping within it, so the stub's size does not matter (libarchive
// itself looks for a 7z only 156 to 384 KiB in, and for a rar up to 128 KiB).
#ifndef NORPA_ARCHIVE_WINDOW_H
#define NORPA_ARCHIVE_WINDOW_H

#include <sys/types.h>

#include <string>

struct archive;

namespace norpa
{

// Opens a (set up with its formats) on the file at path from start on: an ARCHIVE_* code.
int OpenArchiveWindow(struct archive* a, const std::string& path, off_t start);

} // namespace norpa

#endif
