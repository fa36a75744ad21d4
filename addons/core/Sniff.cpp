#include "Sniff.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Codec.h"
#include "StreamDecoder.h"

namespace norpa
{

static const size_t kHead = 4096;
static const size_t kFirstBlock = 132 * 1024;
// How far into an executable a 7z or rar is looked for: self-extracting stubs are a few
// hundred KiB.
static const off_t kStubScan = 4 << 20;

bool IsCompressor(Kind kind)
{
	return kind == Kind::Gzip || kind == Kind::Bzip2 || kind == Kind::Xz || kind == Kind::Zstd ||
	       kind == Kind::Lz4 || kind == Kind::Lzip || kind == Kind::Compress ||
	       kind == Kind::Lzma || kind == Kind::Lzop;
}

static bool TarChecksumOk(const unsigned char* h, size_t n)
{
	if (n < 512)
		return false;
	unsigned long stored = 0;
	int digits = 0;
	for (int i = 148; i < 156; i++) {
		if (h[i] >= '0' && h[i] <= '7') {
			stored = stored * 8 + (h[i] - '0');
			digits++;
		} else if (h[i] != ' ' && h[i] != '\0')
			return false;
	}
	if (digits == 0)
		return false;
	unsigned long sum = 0;
	for (int i = 0; i < 512; i++)
		sum += (i >= 148 && i < 156) ? ' ' : h[i];
	return sum == stored && h[0] != '\0';
}

static uint32_t Le32(const unsigned char* p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The 13-byte LZMA_Alone header as the lzma tools write it, and as libarchive accepts it: the
// properties byte, a dictionary of 2^12..2^27 bytes (or a multiple of 1 MiB that xz chose
// for lack of memory), the size or -1; the range coder's first byte is always 0.
static bool LooksLikeLzma(const unsigned char* h, size_t n)
{
	if (n < 14 || h[0] > (4 * 5 + 4) * 9 + 8 || h[13] != 0)
		return false;
	uint32_t dict = Le32(h + 1);
	uint64_t size = Le32(h + 5) | (uint64_t(Le32(h + 9)) << 32);
	bool usual = h[0] == 0x5D || h[0] == 0x5E;
	bool power = dict >= (1u << 12) && dict <= (1u << 27) && (dict & (dict - 1)) == 0;
	bool lowered = usual && size == UINT64_MAX && dict >= 0x00300000 && dict <= 0x03F00000 &&
	               (dict & 0xFFFFF) == 0;
	return (power || lowered) && (size == UINT64_MAX || size < (uint64_t(1) << 48));
}

static Kind SniffPlain(const unsigned char* h, size_t n)
{
	auto has = [&](size_t at, const char* magic, size_t len) {
		return n >= at + len && memcmp(h + at, magic, len) == 0;
	};
	if (has(0, "PK\3\4", 4) || has(0, "PK\5\6", 4) || has(0, "PK\7\x08PK\3\4", 8))
		return Kind::Zip;
	if (has(0, "7z\xBC\xAF\x27\x1C", 6))
		return Kind::SevenZip;
	if (has(0, "Rar!\x1A\x07", 6))
		return Kind::Rar;
	if (has(0, "MSCF\0\0\0\0", 8))
		return Kind::Cab;
	if (has(0, "xar!", 4))
		return Kind::Xar;
	if (has(0, "!<arch>\n", 8))
		return Kind::Ar;
	if (has(0, "070707", 6) || has(0, "070701", 6) || has(0, "070702", 6) ||
	    (n >= 2 && ((h[0] == 0xC7 && h[1] == 0x71) || (h[0] == 0x71 && h[1] == 0xC7))))
		return Kind::Cpio;
	if (n >= 7 && h[2] == '-' && (h[3] == 'l') && (h[4] == 'h' || h[4] == 'z') && h[6] == '-')
		return Kind::Lha;
	if (has(0, "\x1F\x8B", 2))
		return Kind::Gzip;
	if (has(0, "BZh", 3) && n > 3 && h[3] >= '1' && h[3] <= '9')
		return Kind::Bzip2;
	if (has(0,
	        "\xFD"
	        "7zXZ\0",
	        6))
		return Kind::Xz;
	if (has(0, "\x28\xB5\x2F\xFD", 4))
		return Kind::Zstd;
	if (has(0, "\x04\x22\x4D\x18", 4) || has(0, "\x02\x21\x4C\x18", 4)) // lz4, legacy lz4
		return Kind::Lz4;
	if (has(0, "\x89LZO\0\r\n\x1A\n", 9))
		return Kind::Lzop;
	if (has(0, "LZIP\x01", 5))
		return Kind::Lzip;
	if (has(0, "\x1F\x9D", 2))
		return Kind::Compress;
	if (has(0, "\xED\xAB\xEE\xDB", 4))
		return Kind::Rpm;
	if (has(257, "ustar", 5) || TarChecksumOk(h, n))
		return Kind::Tar;
	if (LooksLikeLzma(h, n))
		return Kind::Lzma;
	return Kind::Unknown;
}

// Whether the head of a kind's stream decodes here. bzip2 yields nothing before a whole
// block (up to 900 KB) is read; lzip, compress and lzop are not decoded here at all.
static bool HeadDecodes(Kind kind)
{
	switch (kind) {
	case Kind::Gzip:
	case Kind::Xz:
	case Kind::Lzma:
		return true;
	case Kind::Zstd:
	case Kind::Lz4:
		return CodecFor(kind) != nullptr;
	default:
		return false;
	}
}

// Keeps what is decoded, up to its cap; then the codec stops.
class HeadSink : public DecodeSink
{
public:
	HeadSink(unsigned char* out, size_t cap) : fOut(out), fCap(cap) {}
	unsigned char* Room(size_t* size) override
	{
		*size = fCap - fGot;
		return fGot < fCap ? fOut + fGot : nullptr;
	}
	bool Filled(size_t n) override
	{
		fGot += n;
		return fGot < fCap;
	}
	size_t Got() const { return fGot; }

private:
	unsigned char* fOut;
	size_t fCap, fGot = 0;
};

// The first few KiB of what a compressed stream holds, decoded from its first few KiB (or
// its first block), on this thread and in bounded memory: the head may be anything.
static size_t Inflate(Kind kind, const unsigned char* h, size_t n, unsigned char* out, size_t cap)
{
	if (!HeadDecodes(kind))
		return 0;
	Codec codec = kind == Kind::Lzma ? DecodeLzma : CodecFor(kind);
	CodecOptions options;
	// Enough for the largest presets' dictionaries (xz -9: 64 MiB, and a little more), and
	// no more: a header may ask for 4 GiB.
	options.memory = 256 << 20;
	options.threads = false;
	options.head = true;
	options.data = h; // the head itself, with no copy
	options.size = n;
	HeadSink sink(out, cap);
	codec(PullRead(), sink, options);
	return sink.Got();
}

bool FindZipEnd(const ReadAt& read, off_t size, off_t* endRecord, off_t* prefix)
{
	if (size < 22)
		return false;
	size_t tailSize = size_t(std::min<off_t>(size, 65535 + 22));
	std::vector<unsigned char> tail(tailSize);
	if (read(size - off_t(tailSize), tail.data(), tailSize) != ssize_t(tailSize))
		return false;
	for (ssize_t i = ssize_t(tailSize) - 22; i >= 0; i--) {
		const unsigned char* r = &tail[i];
		if (Le32(r) != 0x06054b50 || size_t(i) + 22 + (r[20] | (r[21] << 8)) > tailSize)
			continue;
		off_t at = size - off_t(tailSize) + i;
		uint32_t count = r[10] | (r[11] << 8), cdSize = Le32(r + 12), cdOffset = Le32(r + 16);
		// Zip64 keeps the real figures in its own records, whatever the classic record says
		// (some writers leave wrong values there); the prefix cannot be worked out here, so
		// it is taken as none.
		unsigned char locator[4];
		bool zip64 = at >= 20 && read(at - 20, locator, 4) == 4 && Le32(locator) == 0x07064b50;
		if (zip64 || cdOffset == 0xFFFFFFFF || count == 0xFFFF || cdSize == 0xFFFFFFFF) {
			*endRecord = at;
			*prefix = 0;
			return true;
		}
		if (cdSize > uint64_t(at))
			continue;
		off_t cdStart = at - cdSize;
		if (cdStart < off_t(cdOffset) || (count == 0 && at != 0))
			continue;
		unsigned char sig[4];
		if (count > 0 && (read(cdStart, sig, 4) != 4 || Le32(sig) != 0x02014b50))
			continue;
		*endRecord = at;
		*prefix = cdStart - cdOffset;
		return true;
	}
	return false;
}

// Where a zstd stream's first real frame starts behind the skippable frames that lead it
// (pzstd and seekable writers put one first); 0 when it starts the file or none is found.
static off_t ZstdFrameStart(const ReadAt& read)
{
	off_t at = 0;
	for (int frames = 0; frames < 64; frames++) {
		unsigned char h[8];
		if (read(at, h, 8) < 4)
			return 0;
		uint32_t magic = Le32(h);
		if (magic == 0xFD2FB528)
			return at;
		if ((magic & 0xFFFFFFF0) != 0x184D2A50 || read(at, h, 8) != 8)
			return 0;
		at += 8 + off_t(Le32(h + 4));
	}
	return 0;
}

// Whether a 7z or rar archive starts at p (n bytes on): its signature and the CRC of the
// header that follows it, which the stub's own copy of the signature lacks.
static Kind ArchiveAt(const unsigned char* p, size_t n)
{
	if (n >= 32 && memcmp(p, "7z\xBC\xAF\x27\x1C", 6) == 0)
		return crc32(0, p + 12, 20) == Le32(p + 8) ? Kind::SevenZip : Kind::Unknown;
	if (n >= 7 + 13 && memcmp(p, "Rar!\x1A\x07\0", 7) == 0) {
		// RAR 4: the archive header (type 0x73), its CRC-16 the low half of a CRC-32.
		const unsigned char* h = p + 7;
		size_t headSize = h[5] | (h[6] << 8);
		if (h[2] != 0x73 || headSize < 7 || 7 + headSize > n)
			return Kind::Unknown;
		return (crc32(0, h + 2, headSize - 2) & 0xFFFF) == unsigned(h[0] | (h[1] << 8))
		           ? Kind::Rar
		           : Kind::Unknown;
	}
	if (n >= 8 + 6 && memcmp(p, "Rar!\x1A\x07\x01\0", 8) == 0) {
		// RAR 5: the main header's CRC-32 covers its size (a vint) and its body.
		const unsigned char* h = p + 8;
		uint64_t headSize = 0;
		size_t len = 0;
		for (int shift = 0; len < 3 && 4 + len < n - 8; shift += 7) {
			unsigned char b = h[4 + len++];
			headSize |= uint64_t(b & 0x7F) << shift;
			if (!(b & 0x80))
				break;
		}
		if (headSize == 0 || 8 + 4 + len + headSize > n || h[4 + len] != 1)
			return Kind::Unknown;
		return crc32(0, h + 4, uInt(len + headSize)) == Le32(h) ? Kind::Rar : Kind::Unknown;
	}
	return Kind::Unknown;
}

// A 7z or rar behind an executable stub (a self-extracting archive), looked for in the
// stub's first few MiB; *start is where it begins.
static Kind FindBehindStub(const ReadAt& read, off_t size, off_t* start)
{
	const size_t kChunk = 256 * 1024, kOverlap = 64;
	std::vector<unsigned char> buffer(kChunk + kOverlap);
	off_t limit = size > 0 ? std::min(size, kStubScan) : kStubScan;
	for (off_t at = 0; at < limit; at += kChunk) {
		ssize_t n = read(at, buffer.data(), buffer.size());
		if (n <= 0)
			break;
		size_t end = std::min<size_t>(size_t(n), kChunk);
		for (size_t i = at == 0 ? 1 : 0; i < end; i++) {
			unsigned char c = buffer[i];
			if (c != '7' && c != 'R')
				continue;
			Kind k = ArchiveAt(&buffer[i], size_t(n) - i);
			if (k == Kind::Unknown && size_t(n) - i < kOverlap) {
				// The header runs past what is buffered: read it where it lies.
				unsigned char head[kOverlap];
				ssize_t m = read(at + off_t(i), head, sizeof(head));
				if (m > 0)
					k = ArchiveAt(head, size_t(m));
			}
			if (k != Kind::Unknown) {
				*start = at + off_t(i);
				return k;
			}
		}
		if (size_t(n) < buffer.size())
			break;
	}
	return Kind::Unknown;
}

SniffResult Sniff(const ReadAt& read, off_t size)
{
	SniffResult result;
	unsigned char head[kHead];
	ssize_t n = read(0, head, sizeof(head));
	if (n <= 0)
		return result;
	off_t start = n >= 8 && (Le32(head) & 0xFFFFFFF0) == 0x184D2A50 ? ZstdFrameStart(read) : 0;
	if (start > 0 && (n = read(start, head, sizeof(head))) <= 0)
		return result;
	result.outer = SniffPlain(head, n);
	if (result.outer == Kind::Unknown) {
		unsigned char iso[5];
		off_t end, prefix;
		bool stub = n >= 4 && (memcmp(head, "MZ", 2) == 0 || memcmp(head, "\177ELF", 4) == 0);
		if (read(0x8001, iso, 5) == 5 && memcmp(iso, "CD001", 5) == 0)
			result.outer = Kind::Iso;
		else if (FindZipEnd(read, size, &end, &prefix))
			result.outer = Kind::Zip; // a self-extracting or otherwise prefixed zip
		else if (stub)
			result.outer = FindBehindStub(read, size, &result.start);
		return result;
	}
	// A zip cut short, or whose end record is damaged, still has its local headers.
	off_t end, prefix;
	if (result.outer == Kind::Zip && head[2] == 3 && size >= 0 &&
	    !FindZipEnd(read, size, &end, &prefix))
		result.zipStream = true;
	if (IsCompressor(result.outer)) {
		unsigned char inner[kHead];
		size_t got = Inflate(result.outer, head, n, inner, sizeof(inner));
		// zstd and lz4 give nothing before their first block is whole; such a block is at
		// most 128 KiB (zstd) or the frame's block size (lz4, 64 KiB by default).
		if (got < 512 && n == ssize_t(kHead) &&
		    (result.outer == Kind::Zstd || result.outer == Kind::Lz4)) {
			std::vector<unsigned char> more(kFirstBlock);
			ssize_t m = read(start, more.data(), more.size());
			if (m > 0)
				got = Inflate(result.outer, more.data(), m, inner, sizeof(inner));
		}
		result.innerKnown = HeadDecodes(result.outer);
		// An lz4 block may be larger than what was read (the lz4 tool writes 4 MiB blocks).
		if (result.outer == Kind::Lz4 && got < 512)
			result.innerKnown = false;
		Kind k = SniffPlain(inner, got);
		// Only container formats count; a compressed compressed file is still one file.
		if (k != Kind::Unknown && !IsCompressor(k))
			result.inner = k;
		// Without magic, an lzma stream counts only if its head decodes.
		if (result.outer == Kind::Lzma && got == 0)
			result = SniffResult();
	}
	return result;
}

SniffResult SniffFile(const char* path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return SniffResult();
	struct stat st;
	off_t size = fstat(fd, &st) == 0 ? st.st_size : -1;
	SniffResult result =
	    Sniff([fd](off_t at, void* b, size_t n) { return pread(fd, b, n, at); }, size);
	close(fd);
	if (!IsCompressor(result.outer) || result.innerKnown)
		return result;
	unsigned char inner[kHead];
	size_t got = 0;
	if (StreamDecoder::Handles(result.outer)) {
		// Our own decoder, which needs no outside program (lzop) in the confined reader.
		StreamDecoder decoder(path, result.outer);
		const void* data;
		ssize_t r;
		if (decoder.Start() == B_OK)
			while (got < sizeof(inner) && (r = decoder.Next(&data)) > 0) {
				size_t take = std::min(sizeof(inner) - got, size_t(r));
				memcpy(inner + got, data, take);
				got += take;
			}
		Kind k = SniffPlain(inner, got);
		if (k != Kind::Unknown && !IsCompressor(k))
			result.inner = k;
		result.innerKnown = true;
		return result;
	}
	struct archive* a = archive_read_new();
	archive_read_support_filter_all(a);
	archive_read_support_format_raw(a);
	struct archive_entry* entry;
	if (archive_read_open_filename(a, path, 64 * 1024) == ARCHIVE_OK &&
	    archive_read_next_header(a, &entry) == ARCHIVE_OK) {
		while (got < sizeof(inner)) {
			la_ssize_t r = archive_read_data(a, inner + got, sizeof(inner) - got);
			if (r <= 0)
				break;
			got += r;
		}
	}
	archive_read_free(a);
	Kind k = SniffPlain(inner, got);
	if (k != Kind::Unknown && !IsCompressor(k))
		result.inner = k;
	result.innerKnown = true;
	return result;
}

} // namespace norpa
