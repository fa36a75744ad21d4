#include "Sniff.h"

#include <archive.h>

#include <cstring>

namespace norpa {

static const size_t kHead = 4096;

bool IsCompressor(Kind kind)
{
	return kind == Kind::Gzip || kind == Kind::Bzip2 || kind == Kind::Xz || kind == Kind::Zstd
		|| kind == Kind::Lz4;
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
	if (has(0, "070707", 6) || has(0, "070701", 6) || has(0, "070702", 6)
		|| (n >= 2 && ((h[0] == 0xC7 && h[1] == 0x71) || (h[0] == 0x71 && h[1] == 0xC7))))
		return Kind::Cpio;
	if (n >= 7 && h[2] == '-' && (h[3] == 'l') && (h[4] == 'h' || h[4] == 'z') && h[6] == '-')
		return Kind::Lha;
	if (has(0, "\x1F\x8B", 2))
		return Kind::Gzip;
	if (has(0, "BZh", 3) && n > 3 && h[3] >= '1' && h[3] <= '9')
		return Kind::Bzip2;
	if (has(0, "\xFD" "7zXZ\0", 6))
		return Kind::Xz;
	if (has(0, "\x28\xB5\x2F\xFD", 4))
		return Kind::Zstd;
	if (has(0, "\x04\x22\x4D\x18", 4))
		return Kind::Lz4;
	if (has(257, "ustar", 5) || TarChecksumOk(h, n))
		return Kind::Tar;
	return Kind::Unknown;
}

// The first few KiB of what a compressed stream holds.
static size_t Inflate(const unsigned char* h, size_t n, unsigned char* out, size_t cap)
{
	struct archive* a = archive_read_new();
	archive_read_support_filter_all(a);
	archive_read_support_format_raw(a);
	size_t got = 0;
	struct archive_entry* entry;
	if (archive_read_open_memory(a, h, n) == ARCHIVE_OK
		&& archive_read_next_header(a, &entry) == ARCHIVE_OK) {
		while (got < cap) {
			la_ssize_t r = archive_read_data(a, out + got, cap - got);
			if (r <= 0)
				break;
			got += r;
		}
	}
	archive_read_free(a);
	return got;
}

SniffResult Sniff(const ReadAt& read)
{
	SniffResult result;
	unsigned char head[kHead];
	ssize_t n = read(0, head, sizeof(head));
	if (n <= 0)
		return result;
	result.outer = SniffPlain(head, n);
	if (result.outer == Kind::Unknown) {
		unsigned char iso[5];
		if (read(0x8001, iso, 5) == 5 && memcmp(iso, "CD001", 5) == 0)
			result.outer = Kind::Iso;
		return result;
	}
	if (IsCompressor(result.outer)) {
		unsigned char inner[kHead];
		size_t got = Inflate(head, n, inner, sizeof(inner));
		Kind k = SniffPlain(inner, got);
		// Only container formats count; a compressed compressed file is still one file.
		if (k != Kind::Unknown && !IsCompressor(k))
			result.inner = k;
	}
	return result;
}

} // namespace norpa
