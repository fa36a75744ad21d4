// Hostile bytes through the add-ons' parsers: the zip central-directory reader, the content
// sniffer, and a whole list and extract into a temporary folder. Shared by the fuzz targets
// and the test that replays their seeds and finds. Each returns false on a broken promise.
#ifndef NORPA_FUZZ_ARCHIVE_CHECK_H
#define NORPA_FUZZ_ARCHIVE_CHECK_H

#include <stddef.h>
#include <stdint.h>

namespace archivecheck
{

bool CheckZipDirectory(const uint8_t* data, size_t size);
bool CheckSniff(const uint8_t* data, size_t size);
// A reader process's answer as the host takes it, fed in two pieces split where the first
// byte says: an answer taken holds only entries the host may show.
bool CheckReply(const uint8_t* data, size_t size);
// Lists and extracts with every reader, in a fresh folder below TMPDIR, removed after:
// through the reader process as the add-ons do, or in this process (what that process
// runs), where a fuzzer sees the code it drives.
enum class Where { ReaderProcess, InProcess };
// The 7z reader for AES folders, in this process, answering "fuzz" when asked for a password
// (the seeds' own) and nothing once told it was wrong: lists and extracts what it opens.
bool CheckSevenZipAes(const uint8_t* data, size_t size);
bool CheckListAndExtract(const uint8_t* data, size_t size, Where where = Where::ReaderProcess);

} // namespace archivecheck

#endif
