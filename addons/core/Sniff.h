// Recognises archive formats by their content, reading only a few KiB.
#ifndef NORPA_SNIFF_H
#define NORPA_SNIFF_H

#include <sys/types.h>

#include <functional>

namespace norpa
{

enum class Kind {
	Unknown,
	Zip,
	SevenZip,
	Rar,
	Lha,
	Cab,
	Iso,
	Cpio,
	Xar,
	Ar,
	Tar,
	Gzip,
	Bzip2,
	Xz,
	Zstd,
	Lz4,
	Lzip,
	Compress,
	Rpm,  // an rpm package, whose payload is a cpio
	Lzma, // the legacy .lzma stream (LZMA_Alone), which has no magic
	Lzop,
};

struct SniffResult {
	Kind outer = Kind::Unknown;
	Kind inner = Kind::Unknown; // what a compressed stream holds; Unknown for a plain file
	bool innerKnown = false;    // false where the head cannot be decoded cheaply (bzip2)
	off_t start = 0;            // where a 7z or rar begins behind a self-extracting stub
	bool zipStream = false;     // a zip without an end record: read header after header
};

// Reads up to size bytes at offset; returns the count read, or < 0.
using ReadAt = std::function<ssize_t(off_t offset, void* buffer, size_t size)>;

// size is the file's size, for finding a zip that does not start the file (-1: unknown).
SniffResult Sniff(const ReadAt& read, off_t size = -1);
// Where a zip's end-of-central-directory record lies, and how many bytes precede the zip
// (a self-extracting stub): searched backwards from the end, as zip readers do. The central
// directory's first header must be where the record says, less that prefix.
bool FindZipEnd(const ReadAt& read, off_t size, off_t* endRecord, off_t* prefix);
// As Sniff, and decodes as far as needed to know what any compressed stream holds.
SniffResult SniffFile(const char* path);
bool IsCompressor(Kind kind);

} // namespace norpa

#endif
