// One decoder per compression format, each in a file of its own: it pulls the compressed
// bytes, checks every checksum the format carries and puts what it decodes into a sink.
// StreamDecoder runs them on a thread of its own; the sniffer decodes a stream's head.
#ifndef NORPA_CODEC_H
#define NORPA_CODEC_H

#include <SupportDefs.h>

#include <algorithm>
#include <cstring>

#include "Sniff.h"
#include "StreamInput.h"

namespace norpa
{

// Where a codec puts what it decodes: straight into the sink's own buffers.
class DecodeSink
{
public:
	// Room for at least one decoded byte (*size of it); nullptr once decoding should stop.
	virtual unsigned char* Room(size_t* size) = 0;
	// The first n bytes of the last room were decoded into; false once decoding should stop.
	virtual bool Filled(size_t n) = 0;

	// For codecs that decode into a buffer of their own: a copy.
	bool Put(const unsigned char* data, size_t size)
	{
		while (size > 0) {
			size_t room;
			unsigned char* to = Room(&room);
			if (to == nullptr)
				return false;
			size_t n = std::min(size, room);
			memcpy(to, data, n);
			data += n;
			size -= n;
			if (!Filled(n))
				return false;
		}
		return true;
	}

protected:
	~DecodeSink() = default;
};

// How a codec runs. A file the user opened decodes on every core, a MiB read at a time, with
// whatever memory its stream asks for; the sniffer, which decodes the head of anything it
// is shown, sets tight bounds.
struct CodecOptions {
	uint64_t memory = UINT64_MAX; // what xz's and lzma's dictionaries may take
	bool threads = true;          // xz's blocks on every core
	size_t input = 1 << 20;       // bytes asked of read at a time
	bool head = false;            // a few KiB are wanted: codecs set up for that (gzip)
	// The whole input where it is in memory already (the sniffer's head): read is unused.
	const unsigned char* data = nullptr;
	size_t size = 0;
};

StreamInput::StreamInput(const PullRead& read, const CodecOptions& options)
    : fRead(read), fData(options.data), fSize(options.size), fLength(options.size)
{
	if (fData == nullptr) {
		fSize = std::max<size_t>(options.input, 1);
		fBuffer.reset(new unsigned char[fSize]);
		fData = fBuffer.get();
		fLength = 0;
	}
}

// B_OK, B_BAD_DATA (damaged or cut short), B_IO_ERROR (read failed), B_CANCELED (the sink
// said stop), B_NO_MEMORY (or over options.memory). Several members or streams decode in a
// row. What decodes before damage is put in the sink too.
using Codec = status_t (*)(const PullRead& read, DecodeSink& sink, const CodecOptions& options);

// The codec for kind, nullptr where none is built in.
Codec CodecFor(Kind kind);

// Members with their CRC-32 and size (ISA-L; zlib for a head); bytes after a member that
// start no other are ignored, as gzip ignores them.
status_t DecodeGzip(const PullRead& read, DecodeSink& sink, const CodecOptions& options);
// Streams (pbzip2, lbzip2 write several) with their CRCs; trailing bytes ignored.
status_t DecodeBzip2(const PullRead& read, DecodeSink& sink, const CodecOptions& options);
// Concatenated streams, each block's check, on every core where there are several blocks;
// trailing bytes are damage.
status_t DecodeXz(const PullRead& read, DecodeSink& sink, const CodecOptions& options);
// The legacy .lzma stream (LZMA_Alone), which has no check; the sniffer's alone, as
// libarchive reads these files.
status_t DecodeLzma(const PullRead& read, DecodeSink& sink, const CodecOptions& options);
// Frames and skippable frames with their content checksums; trailing bytes are damage.
status_t DecodeZstd(const PullRead& read, DecodeSink& sink, const CodecOptions& options);
// Lz4Codec.cpp and LzopCodec.cpp.
status_t DecodeLz4(const PullRead& read, DecodeSink& sink, const CodecOptions& options);
status_t DecodeLzop(const PullRead& read, DecodeSink& sink, const CodecOptions& options);

} // namespace norpa

#endif
