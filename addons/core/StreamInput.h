// Buffered input for the codecs (Codec.h): what the file gave, and a whole block at once
// where a codec needs one (legacy lz4, lzop).
#ifndef NORPA_STREAM_INPUT_H
#define NORPA_STREAM_INPUT_H

#include <sys/types.h>

#include <cstring>
#include <functional>
#include <vector>

namespace norpa
{

// read(buffer, size): up to size bytes, 0 at the end, < 0 on an error.
using PullRead = std::function<ssize_t(void* buffer, size_t size)>;

class StreamInput
{
public:
	explicit StreamInput(const PullRead& read) : fRead(read), fBuffer(1 << 20) {}

	// Buffers at least n bytes unless the input ends first; the count buffered.
	size_t Want(size_t n)
	{
		if (fLength - fAt >= n || fFailed)
			return fLength - fAt;
		memmove(fBuffer.data(), fBuffer.data() + fAt, fLength - fAt);
		fLength -= fAt;
		fAt = 0;
		if (fBuffer.size() < n)
			fBuffer.resize(n);
		while (fLength < n) {
			ssize_t r = fRead(fBuffer.data() + fLength, fBuffer.size() - fLength);
			if (r < 0)
				fFailed = true;
			if (r <= 0)
				break;
			fLength += size_t(r);
		}
		return fLength - fAt;
	}
	const unsigned char* Data() const { return fBuffer.data() + fAt; }
	size_t Available() const { return fLength - fAt; }
	void Skip(size_t n) { fAt += n; }
	bool Failed() const { return fFailed; }

private:
	PullRead fRead;
	std::vector<unsigned char> fBuffer;
	size_t fAt = 0, fLength = 0;
	bool fFailed = false;
};

} // namespace norpa

#endif
