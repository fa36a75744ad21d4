// xz with liblzma's threaded decoder: the blocks of a multi-block file decode on every core,
// each block's check checked; a single-block file decodes on one. Streams may follow each
// other; anything else after the last is damage, as xz holds it. The legacy .lzma stream
// decodes here too, for the sniffer.
#include "Codec.h"

#include <lzma.h>

namespace norpa
{

namespace
{

// Runs a set-up decoder over the input to the stream's end.
status_t Code(lzma_stream& z, const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	StreamInput in(read, options);
	status_t status = B_OK;
	for (;;) {
		if (in.Available() == 0 && in.Want(1) == 0 && in.Failed()) {
			status = B_IO_ERROR;
			break;
		}
		size_t room;
		unsigned char* to = sink.Room(&room);
		if (to == nullptr) {
			status = B_CANCELED;
			break;
		}
		bool end = in.Available() == 0;
		z.next_in = in.Data();
		z.avail_in = in.Available();
		size_t given = z.avail_in;
		z.next_out = to;
		z.avail_out = room;
		lzma_ret r = lzma_code(&z, end ? LZMA_FINISH : LZMA_RUN);
		in.Skip(given - z.avail_in);
		size_t n = room - z.avail_out;
		if (r != LZMA_OK && r != LZMA_STREAM_END) {
			sink.Filled(n);
			status = r == LZMA_MEM_ERROR || r == LZMA_MEMLIMIT_ERROR ? B_NO_MEMORY : B_BAD_DATA;
			break;
		}
		if (n > 0 && !sink.Filled(n)) {
			status = B_CANCELED;
			break;
		}
		if (r == LZMA_STREAM_END)
			break;
	}
	lzma_end(&z);
	return status;
}

} // namespace

status_t DecodeXz(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	lzma_stream z = LZMA_STREAM_INIT;
	lzma_mt mt = {};
	mt.flags = LZMA_CONCATENATED;
	mt.timeout = 0;
	mt.memlimit_stop = options.memory;
	if (options.threads) {
		mt.threads = std::max(1u, std::min(lzma_cputhreads(), 64u));
		uint64_t memory = lzma_physmem();
		mt.memlimit_threading = memory > 0 ? memory / 4 : (1ull << 30);
	} else {
		mt.threads = 1;
		mt.memlimit_threading = 0; // decodes as lzma_stream_decoder does
	}
	if (lzma_stream_decoder_mt(&z, &mt) != LZMA_OK)
		return B_NO_MEMORY;
	return Code(z, read, sink, options);
}

status_t DecodeLzma(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	lzma_stream z = LZMA_STREAM_INIT;
	if (lzma_alone_decoder(&z, options.memory) != LZMA_OK)
		return B_NO_MEMORY;
	return Code(z, read, sink, options);
}

} // namespace norpa
