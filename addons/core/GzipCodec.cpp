// gzip through ISA-L: every member's header parsed and its trailer's CRC-32 and size checked.
// The sniffer's head goes through zlib, which sets up a block's tables for a few KiB at a
// fraction of ISA-L's cost; the members and their checks are the same.
#include "Codec.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <memory>

namespace norpa
{

namespace
{

// An engine decodes one member at a time: Step takes what it can of in (*used) and puts
// what it decodes in out (*made); false on damage; *ended once the member's trailer matched.
class Isal
{
public:
	// Left uninitialised, as isal_inflate_init expects.
	Isal() : fState(new inflate_state) { Reset(); }
	bool Ready() const { return true; }
	void Reset()
	{
		isal_inflate_init(fState.get());
		fState->crc_flag = ISAL_GZIP;
	}
	bool Step(const unsigned char* in, size_t inSize, size_t* used, unsigned char* out,
	          size_t outSize, size_t* made, bool* ended)
	{
		fState->next_in = const_cast<unsigned char*>(in);
		fState->avail_in = uint32_t(std::min<size_t>(inSize, UINT32_MAX));
		uint32_t given = fState->avail_in;
		fState->next_out = out;
		fState->avail_out = uint32_t(std::min<size_t>(outSize, UINT32_MAX));
		uint32_t space = fState->avail_out;
		int r = isal_inflate(fState.get());
		*used = given - fState->avail_in;
		*made = space - fState->avail_out;
		*ended = r >= 0 && fState->block_state == ISAL_BLOCK_FINISH;
		return r >= 0;
	}

private:
	std::unique_ptr<inflate_state> fState;
};

class Zlib
{
public:
	Zlib() : fReady(inflateInit2(&fStream, 15 + 16) == Z_OK) {}
	~Zlib()
	{
		if (fReady)
			inflateEnd(&fStream);
	}
	bool Ready() const { return fReady; }
	void Reset() { inflateReset(&fStream); }
	bool Step(const unsigned char* in, size_t inSize, size_t* used, unsigned char* out,
	          size_t outSize, size_t* made, bool* ended)
	{
		fStream.next_in = const_cast<unsigned char*>(in);
		fStream.avail_in = uInt(std::min<size_t>(inSize, UINT32_MAX));
		uInt given = fStream.avail_in;
		fStream.next_out = out;
		fStream.avail_out = uInt(std::min<size_t>(outSize, UINT32_MAX));
		uInt space = fStream.avail_out;
		int r = inflate(&fStream, Z_NO_FLUSH);
		*used = given - fStream.avail_in;
		*made = space - fStream.avail_out;
		*ended = r == Z_STREAM_END;
		return r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR;
	}

private:
	z_stream fStream = {};
	bool fReady;
};

template <class Engine>
status_t Decode(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	Engine engine;
	if (!engine.Ready())
		return B_NO_MEMORY;
	StreamInput in(read, options);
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
		bool cut = in.Available() == 0;
		size_t used, n;
		bool ended;
		bool sound = engine.Step(in.Data(), in.Available(), &used, to, room, &n, &ended);
		in.Skip(used);
		if (!sound) {
			sink.Filled(n);
			return B_BAD_DATA;
		}
		if (ended) {
			member = false; // another member may follow
			engine.Reset();
		} else if (cut && n == 0) {
			sink.Filled(n);
			return B_BAD_DATA; // the input ended inside a member
		}
		if (n > 0 && !sink.Filled(n))
			return B_CANCELED;
	}
}

} // namespace

status_t DecodeGzip(const PullRead& read, DecodeSink& sink, const CodecOptions& options)
{
	return options.head ? Decode<Zlib>(read, sink, options) : Decode<Isal>(read, sink, options);
}

} // namespace norpa
