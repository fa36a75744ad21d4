// zstd with libzstd: frames and skippable frames (pzstd), every frame's content checksum,
// where it has one, checked as the frame ends. Bytes after the last frame are damage.
#include "Codec.h"

#ifdef NORPA_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace norpa
{

#ifdef NORPA_HAVE_ZSTD

status_t DecodeZstd(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	StreamInput in(read, options);
	ZSTD_DCtx* z = ZSTD_createDCtx();
	if (z == nullptr)
		return B_NO_MEMORY;
	status_t status = B_OK;
	size_t hint = 0;     // 0 once a frame has ended
	bool flushed = true; // the last call left room: it holds nothing more
	for (;;) {
		if (in.Available() == 0 && flushed && in.Want(1) == 0) {
			status = in.Failed() ? B_IO_ERROR : hint == 0 ? B_OK : B_BAD_DATA;
			break;
		}
		size_t room;
		unsigned char* to = sink.Room(&room);
		if (to == nullptr) {
			status = B_CANCELED;
			break;
		}
		ZSTD_inBuffer input = {in.Data(), in.Available(), 0};
		ZSTD_outBuffer output = {to, room, 0};
		hint = ZSTD_decompressStream(z, &output, &input);
		in.Skip(input.pos);
		flushed = output.pos < output.size;
		if (ZSTD_isError(hint)) {
			sink.Filled(output.pos);
			status =
			    ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation ? B_NO_MEMORY : B_BAD_DATA;
			break;
		}
		if (output.pos > 0 && !sink.Filled(output.pos)) {
			status = B_CANCELED;
			break;
		}
	}
	ZSTD_freeDCtx(z);
	return status;
}

#else

status_t DecodeZstd(const PullRead&, DecodeSink&, const CodecOptions&)
{
	return B_UNSUPPORTED;
}

#endif

} // namespace norpa
