// The formats of FormatTable.def, as C++ sees them.
#ifndef NORPA_FORMAT_TABLE_H
#define NORPA_FORMAT_TABLE_H

#include <SupportDefs.h>

#include <cstddef>
#include <cstdint>

#include "Sniff.h"

namespace norpa
{

enum class Format : uint8_t {
#define NORPA_WRITES(format, ...) format,
#define NORPA_READER(format, ...) format,
#define NORPA_READS(...)
#include "FormatTable.def"
#undef NORPA_WRITES
#undef NORPA_READER
#undef NORPA_READS
};

// Which library reads or writes a format's own archives (SevenZip: our own 7z writer).
enum class Library { None, Zip, Libarchive, SevenZip };

struct FormatRow {
	Format format;
	const char* image;
	Kind kind;
	Kind inner;
	uint32 type;
	const char* mime;
	const char* name;
	const char* archiver;
	const char* tarSuffixes;
	Library reader;
	Library writer;
	const char* writeFormat;  // archive_write_set_format_by_name
	const char* writeFilter;  // archive_write_add_filter_by_name, or none
	const char* writeOptions; // archive_write_set_options, or none
};

// One row per Format, in its order; the last is the catch-all.
extern const FormatRow kFormatRows[];
extern const size_t kFormatCount;
// What the catch-all offers to read: every format's row, then the NORPA_READS rows.
extern const FormatRow kReaderInputs[];
extern const size_t kReaderInputCount;

const FormatRow& RowOf(Format format);
// Whether the row's writer encrypts, with a password asked at each save.
bool Encrypts(const FormatRow& row);
// Whether a file of this name (lower case, no folder) says its compressed stream is a tar.
bool HasTarSuffix(const char* base, size_t length);

} // namespace norpa

#endif
