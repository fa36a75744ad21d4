// One archive entry as the add-ons' core sees it: plain data, no library handles.
#ifndef NORPA_ENTRY_H
#define NORPA_ENTRY_H

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace norpa
{

enum class EntryType { File, Dir, Symlink, Hardlink, Other };

struct Entry {
	std::string name;   // UTF-8, "/"-separated, as it is written on disk
	std::string key;    // what the host sees as mPath: readable, at most 255 bytes
	std::string method; // "Deflate", "Store", "LZMA2", ...
	std::string link;   // symbolic link target, or the entry a hard link names
	EntryType type = EntryType::File;
	mode_t mode = 0;   // permission bits only
	int64_t size = -1; // -1 when the format does not say
	int64_t compressedSize = -1;
	int64_t mtime = 0, atime = 0, ctime = 0; // seconds
	bool hasMtime = false, hasAtime = false, hasCtime = false;
	bool localTimes = false; // times are already wall-clock (zip's DOS fields)
	uint64_t index = 0;      // position in the archive
	uint64_t offset = 0;     // zip: local header offset
	uint32_t crc = 0;        // zip: CRC-32 of the data
	uint16_t zipMethod = 0;  // zip: method number
	bool encrypted = false;  // zip
};

struct Listing {
	std::vector<Entry> entries;
	bool overlapping = false;     // zip entries share bytes (a bomb); extraction refuses
	std::string nameCharset;      // what names stored without a declared charset are in, or ""
	uint64_t directoryOffset = 0; // zip: where the central directory starts
};

// Takes each entry as soon as it is whole, in place of the listing that would keep it: a
// reader streams entries out while it still reads. Told first how many to expect.
struct EntrySink {
	std::function<void(uint64_t count)> expect;
	std::function<void(Entry&& entry)> take;
	// Everything taken so far is void (the reader failed before it answered); may be empty.
	std::function<void()> discard;
};

} // namespace norpa

#endif
