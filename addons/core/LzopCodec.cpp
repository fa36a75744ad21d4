// Decodes an lzop file with liblzo2: each member's header and its checksum, then blocks of
// up to 64 MiB, with the checksums (Adler-32 or CRC-32) of the decoded and the compressed
// bytes where the member has them. Members may follow each other; bytes after the last that
// start none are ignored, as lzop ignores them.
#include "Codec.h"

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <mutex>
#include <vector>

namespace norpa
{

namespace
{

const unsigned char kMagic[9] = {0x89, 'L', 'Z', 'O', 0, '\r', '\n', 0x1A, '\n'};
const uint32_t kMaxBlock = 64 << 20;

enum : uint32_t {
	kAdler32Data = 0x1,
	kAdler32Compressed = 0x2,
	kExtraField = 0x40,
	kCrc32Data = 0x100,
	kCrc32Compressed = 0x200,
	kFilter = 0x800,
	kHeaderCrc32 = 0x1000,
};

uint32_t Be32(const unsigned char* p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t Sum(bool crc, const unsigned char* p, size_t n)
{
	return crc ? uint32_t(crc32(0, p, uInt(n))) : uint32_t(adler32(1, p, uInt(n)));
}

// One member's header, its magic already read; *flags gets its flags.
status_t ReadHeader(StreamInput& in, uint32_t* flags)
{
	// version 2, library 2, [needed 2], method 1, [level 1], flags 4, [filter 4], mode 4,
	// mtime 4, [mtime high 4], name length 1: at most 29 bytes before the name.
	size_t have = in.Want(29 + 255 + 4);
	if (have < 2 + 2 + 1 + 4 + 4 + 4 + 1 + 4)
		return in.Failed() ? B_IO_ERROR : B_BAD_DATA;
	const unsigned char* h = in.Data();
	unsigned version = (h[0] << 8) | h[1];
	bool newer = version >= 0x0940;
	size_t at = 4 + (newer ? 2 : 0);
	unsigned method = h[at++];
	if (newer)
		at++;
	*flags = Be32(h + at);
	at += 4;
	if (*flags & kFilter)
		return B_BAD_DATA; // a filtered member (lzop --filter) would need undoing
	at += 8 + (newer ? 4 : 0);
	if (at + 1 > have || method < 1 || method > 3)
		return B_BAD_DATA; // only LZO1X (methods 1 to 3) is what lzop writes
	at += 1 + h[at];
	if (at + 4 > have || Sum(*flags & kHeaderCrc32, h, at) != Be32(h + at))
		return B_BAD_DATA;
	in.Skip(at + 4);
	if (*flags & kExtraField) {
		if (in.Want(4) < 4)
			return B_BAD_DATA;
		uint32_t length = Be32(in.Data());
		if (length > kMaxBlock || in.Want(4 + size_t(length) + 4) < 4 + size_t(length) + 4)
			return B_BAD_DATA;
		if (Sum(*flags & kHeaderCrc32, in.Data() + 4, length) != Be32(in.Data() + 4 + length))
			return B_BAD_DATA;
		in.Skip(4 + size_t(length) + 4);
	}
	return B_OK;
}

status_t ReadBlocks(StreamInput& in, uint32_t flags, DecodeSink& sink)
{
	std::vector<unsigned char> out;
	for (;;) {
		if (in.Want(4) < 4)
			return in.Failed() ? B_IO_ERROR : B_BAD_DATA;
		uint32_t size = Be32(in.Data());
		if (size == 0) {
			in.Skip(4);
			return B_OK;
		}
		size_t fixed = 8 + ((flags & kAdler32Data) ? 4 : 0) + ((flags & kCrc32Data) ? 4 : 0);
		if (size > kMaxBlock || in.Want(fixed) < fixed)
			return B_BAD_DATA;
		uint32_t packed = Be32(in.Data() + 4);
		if (packed > size)
			return B_BAD_DATA;
		bool stored = packed == size;
		size_t sums = (stored ? 0
		                      : ((flags & kAdler32Compressed) ? 4 : 0) +
		                            ((flags & kCrc32Compressed) ? 4 : 0));
		size_t whole = fixed + sums + packed;
		if (in.Want(whole) < whole)
			return in.Failed() ? B_IO_ERROR : B_BAD_DATA;
		const unsigned char* p = in.Data() + 8;
		uint32_t adlerData = 0, crcData = 0, adlerPacked = 0, crcPacked = 0;
		if (flags & kAdler32Data)
			adlerData = Be32(p), p += 4;
		if (flags & kCrc32Data)
			crcData = Be32(p), p += 4;
		if (!stored && (flags & kAdler32Compressed))
			adlerPacked = Be32(p), p += 4;
		if (!stored && (flags & kCrc32Compressed))
			crcPacked = Be32(p), p += 4;
		if ((!stored && (flags & kAdler32Compressed) && Sum(false, p, packed) != adlerPacked) ||
		    (!stored && (flags & kCrc32Compressed) && Sum(true, p, packed) != crcPacked))
			return B_BAD_DATA;
		const unsigned char* data = p;
		if (!stored) {
			out.resize(size);
			lzo_uint length = size;
			if (lzo1x_decompress_safe(p, packed, out.data(), &length, nullptr) != LZO_E_OK ||
			    length != size)
				return B_BAD_DATA;
			data = out.data();
		}
		if (((flags & kAdler32Data) && Sum(false, data, size) != adlerData) ||
		    ((flags & kCrc32Data) && Sum(true, data, size) != crcData))
			return B_BAD_DATA;
		if (!sink.Put(data, size))
			return B_CANCELED;
		in.Skip(whole);
	}
}

} // namespace

status_t DecodeLzop(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	static std::once_flag once;
	static bool ready = false;
	std::call_once(once, [] { ready = lzo_init() == LZO_E_OK; });
	if (!ready)
		return B_NO_MEMORY;
	StreamInput in(read, options);
	for (bool first = true;; first = false) {
		size_t have = in.Want(sizeof(kMagic));
		if (in.Failed())
			return B_IO_ERROR;
		if (have < sizeof(kMagic) || memcmp(in.Data(), kMagic, sizeof(kMagic)) != 0)
			return first ? B_BAD_DATA : B_OK; // trailing bytes after the last member
		in.Skip(sizeof(kMagic));
		uint32_t flags;
		status_t status = ReadHeader(in, &flags);
		if (status == B_OK)
			status = ReadBlocks(in, flags, sink);
		if (status != B_OK)
			return status;
	}
}

} // namespace norpa
