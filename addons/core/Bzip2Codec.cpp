// bzip2 with libbz2: each stream's block and whole-stream CRCs are checked as it decodes. A
// file of several streams (pbzip2, lbzip2) decodes stream after stream.
#include "Codec.h"

#include <bzlib.h>

namespace norpa
{

status_t DecodeBzip2(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	StreamInput in(read, options);
	bz_stream z = {};
	if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
		return B_NO_MEMORY;
	status_t status = B_OK;
	bool member = false;
	for (;;) {
		if (!member) {
			// Another stream starts with "BZh"; anything else is trailing data, ignored.
			size_t have = in.Want(4);
			if (in.Failed()) {
				status = B_IO_ERROR;
				break;
			}
			const unsigned char* next = in.Data();
			if (have < 4 || memcmp(next, "BZh", 3) != 0 || next[3] < '1' || next[3] > '9')
				break;
			member = true;
		} else if (in.Available() == 0 && in.Want(1) == 0 && in.Failed()) {
			status = B_IO_ERROR;
			break;
		}
		size_t room;
		unsigned char* to = sink.Room(&room);
		if (to == nullptr) {
			status = B_CANCELED;
			break;
		}
		bool ended = in.Available() == 0;
		z.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in.Data()));
		z.avail_in = unsigned(std::min<size_t>(in.Available(), UINT32_MAX));
		unsigned given = z.avail_in;
		z.next_out = reinterpret_cast<char*>(to);
		z.avail_out = unsigned(std::min<size_t>(room, UINT32_MAX));
		unsigned space = z.avail_out;
		int r = BZ2_bzDecompress(&z);
		in.Skip(given - z.avail_in);
		size_t n = space - z.avail_out;
		if (r == BZ_STREAM_END) {
			member = false;
			BZ2_bzDecompressEnd(&z);
			z = bz_stream();
			if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
				return B_NO_MEMORY;
		} else if (r != BZ_OK || (ended && n == 0)) {
			sink.Filled(n);
			status = B_BAD_DATA;
			break;
		}
		if (n > 0 && !sink.Filled(n)) {
			status = B_CANCELED;
			break;
		}
	}
	BZ2_bzDecompressEnd(&z);
	return status;
}

} // namespace norpa
