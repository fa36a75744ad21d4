// gzip through ISA-L: every member's header parsed and its trailer's CRC-32 and size checked.
#include "Codec.h"

#include <isa-l/igzip_lib.h>

#include <memory>

namespace norpa
{

status_t DecodeGzip(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	StreamInput in(read, options.input);
	auto state = std::make_unique<inflate_state>();
	isal_inflate_init(state.get());
	state->crc_flag = ISAL_GZIP;
	bool member = false;
	for (;;) {
		if (!member) {
			// Another member starts with gzip's magic; anything else is trailing data,
			// which gzip and libarchive ignore too.
			size_t have = in.Want(2);
			if (in.Failed())
				return B_IO_ERROR;
			if (have < 2 || in.Data()[0] != 0x1F || in.Data()[1] != 0x8B)
				return B_OK;
			member = true;
		} else if (in.Available() == 0 && in.Want(1) == 0 && in.Failed())
			return B_IO_ERROR;
		size_t room;
		unsigned char* to = sink.Room(&room);
		if (to == nullptr)
			return B_CANCELED;
		bool ended = in.Available() == 0;
		state->next_in = const_cast<unsigned char*>(in.Data());
		state->avail_in = uint32_t(std::min<size_t>(in.Available(), UINT32_MAX));
		uint32_t given = state->avail_in;
		state->next_out = to;
		state->avail_out = uint32_t(std::min<size_t>(room, UINT32_MAX));
		uint32_t space = state->avail_out;
		int r = isal_inflate(state.get());
		in.Skip(given - state->avail_in);
		size_t n = space - state->avail_out;
		if (r < 0) {
			sink.Filled(n);
			return B_BAD_DATA;
		}
		if (state->block_state == ISAL_BLOCK_FINISH) {
			member = false; // another member may follow
			isal_inflate_reset(state.get());
			state->crc_flag = ISAL_GZIP;
		} else if (ended && n == 0) {
			sink.Filled(n);
			return B_BAD_DATA; // the input ended inside a member
		}
		if (n > 0 && !sink.Filled(n))
			return B_CANCELED;
	}
}

} // namespace norpa
