// Decodes an lz4 file: its frames (each block's and the content's checksum checked where the
// frame sets them), skippable frames, and legacy frames (lz4 -l: blocks of up to 8 MiB and no
// checksum). Bytes after the last frame that start no frame are ignored, as the lz4 tool and
// libarchive ignore them.
#include "Codec.h"

#include <memory>

#ifdef NORPA_HAVE_LZ4
#include <lz4.h>
#include <lz4frame.h>
#endif

namespace norpa
{

#ifdef NORPA_HAVE_LZ4

namespace
{

const uint32_t kFrameMagic = 0x184D2204, kLegacyMagic = 0x184C2102;
const size_t kLegacyBlock = 8 << 20;

uint32_t Le32(const unsigned char* p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Blocks of a legacy frame, its magic already read. It ends at the input's end or at a word
// too large for a block's size: another frame's magic, or trailing bytes.
status_t DecodeLegacy(StreamInput& in, DecodeSink& sink)
{
	std::unique_ptr<unsigned char[]> block(new unsigned char[kLegacyBlock]);
	auto out = reinterpret_cast<char*>(block.get());
	for (;;) {
		if (in.Want(4) < 4)
			return in.Failed() ? B_IO_ERROR : B_OK;
		uint32_t size = Le32(in.Data());
		if (size > uint32_t(LZ4_compressBound(int(kLegacyBlock))))
			return B_OK;
		in.Skip(4);
		size_t have = in.Want(size);
		if (in.Failed())
			return B_IO_ERROR;
		auto from = reinterpret_cast<const char*>(in.Data());
		if (have < size) {
			// Cut short: what the part there decodes to (a sniffed head is such a part).
			int n = LZ4_decompress_safe_partial(from, out, int(have), int(kLegacyBlock),
			                                    int(kLegacyBlock));
			if (n > 0)
				sink.Put(block.get(), size_t(n));
			return B_BAD_DATA;
		}
		int n = LZ4_decompress_safe(from, out, int(size), int(kLegacyBlock));
		if (n < 0)
			return B_BAD_DATA;
		in.Skip(size);
		if (n > 0 && !sink.Put(block.get(), size_t(n)))
			return B_CANCELED;
	}
}

} // namespace

status_t DecodeLz4(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	LZ4F_dctx* z = nullptr;
	if (LZ4F_isError(LZ4F_createDecompressionContext(&z, LZ4F_VERSION)))
		return B_NO_MEMORY;
	StreamInput in(read, options);
	status_t status = B_OK;
	while (status == B_OK) {
		if (in.Want(4) < 4) {
			status = in.Failed() ? B_IO_ERROR : B_OK; // the end, or a few bytes after it
			break;
		}
		uint32_t magic = Le32(in.Data());
		if (magic == kLegacyMagic) {
			in.Skip(4);
			status = DecodeLegacy(in, sink);
			continue;
		}
		if (magic != kFrameMagic && (magic & 0xFFFFFFF0) != 0x184D2A50)
			break; // trailing bytes
		size_t hint = 1;
		bool flushed = true; // the last call left room: it holds nothing more
		while (hint != 0) {
			if (flushed && in.Available() == 0 && in.Want(1) == 0) {
				status = in.Failed() ? B_IO_ERROR : B_BAD_DATA; // cut short inside the frame
				break;
			}
			size_t room;
			unsigned char* to = sink.Room(&room);
			if (to == nullptr) {
				status = B_CANCELED;
				break;
			}
			size_t inSize = in.Available(), outSize = room;
			hint = LZ4F_decompress(z, to, &outSize, in.Data(), &inSize, nullptr);
			in.Skip(inSize);
			flushed = outSize < room;
			if (LZ4F_isError(hint)) {
				status = B_BAD_DATA;
				break;
			}
			if (outSize > 0 && !sink.Filled(outSize)) {
				status = B_CANCELED;
				break;
			}
		}
	}
	LZ4F_freeDecompressionContext(z);
	return status;
}

#else

status_t DecodeLz4(const PullRead&, DecodeSink&, const CodecOptions&)
{
	return B_UNSUPPORTED;
}

#endif

} // namespace norpa
