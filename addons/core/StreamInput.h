// Buffered input for the codecs (Codec.h): what the file gave, and a whole block at once
// where a codec needs one (legacy lz4, lzop).
#ifndef NORPA_STREAM_INPUT_H
#define NORPA_STREAM_INPUT_H

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace norpa
{

struct CodecOptions;

// read(buffer, size): up to size bytes, 0 at the end, < 0 on an error.
using PullRead = std::function<ssize_t(void* buffer, size_t size)>;

class StreamInput
{
public:
	// Reads options.input bytes at a time (more where Want asks for more), or takes the
	// bytes options.data holds without a copy and never calls read. Codec.h defines it.
	inline StreamInput(const PullRead& read, const CodecOptions& options);

	// Buffers at least n bytes unless the input ends first; the count buffered.
	size_t Want(size_t n)
	{
		if (fLength - fAt >= n || fFailed || fBuffer == nullptr)
			return fLength - fAt;
		if (fSize < n) {
			std::unique_ptr<unsigned char[]> larger(new unsigned char[n]);
			memcpy(larger.get(), fBuffer.get() + fAt, fLength - fAt);
			fBuffer = std::move(larger);
			fData = fBuffer.get();
			fSize = n;
		} else
			memmove(fBuffer.get(), fBuffer.get() + fAt, fLength - fAt);
		fLength -= fAt;
		fAt = 0;
		while (fLength < n) {
			ssize_t r = fRead(fBuffer.get() + fLength, fSize - fLength);
			if (r < 0)
				fFailed = true;
			if (r <= 0)
				break;
			fLength += size_t(r);
		}
		return fLength - fAt;
	}
	const unsigned char* Data() const { return fData + fAt; }
	size_t Available() const { return fLength - fAt; }
	void Skip(size_t n) { fAt += n; }
	bool Failed() const { return fFailed; }

private:
	PullRead fRead;
	std::unique_ptr<unsigned char[]> fBuffer; // left uninitialised: the sniffer makes many
	const unsigned char* fData;               // the buffer's bytes or the caller's
	size_t fSize;
	size_t fAt = 0, fLength = 0;
	bool fFailed = false;
};

} // namespace norpa

#endif
