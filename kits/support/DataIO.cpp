/*
 * Implements byte streams in layers. The "Exactly" calls repeat the virtual transfers through
 * transfer_all, and BPositionIO builds sequential Read and Write from ReadAt, WriteAt, Position
 * and Seek. The two memory streams supply those: BMemoryIO within a fixed buffer of the caller,
 * BMallocIO in a vector that grows. No call takes a lock, so a stream shared between threads needs
 * one outside.
 */
#include <DataIO.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace
{

// Repeats a partial transfer until all of it is moved; moving nothing is an early end.
template <typename Step> status_t transfer_all(size_t size, size_t* transferred, Step step)
{
	size_t done = 0;
	status_t status = B_OK;
	// For a size of 10 and steps that move 4, 4 and 0 bytes, done ends at 8 and the status is
	// B_IO_ERROR. A size of 0 never calls step and is B_OK.
	while (done < size) {
		ssize_t n = step(done);
		if (n <= 0) {
			status = n < 0 ? status_t(n) : B_IO_ERROR;
			break;
		}
		done += size_t(n);
	}
	// Reported after a failure too, so the caller knows how much was moved.
	if (transferred != NULL)
		*transferred = done;
	return status;
}

} // namespace

BDataIO::BDataIO() {}

BDataIO::~BDataIO() {}

ssize_t BDataIO::Read(void*, size_t)
{
	return B_UNSUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t)
{
	return B_UNSUPPORTED;
}

status_t BDataIO::Flush()
{
	return B_OK;
}

status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	uint8* out = static_cast<uint8*>(buffer);
	return transfer_all(size, bytesRead,
	                    [&](size_t done) { return Read(out + done, size - done); });
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	const uint8* in = static_cast<const uint8*>(buffer);
	return transfer_all(size, bytesWritten,
	                    [&](size_t done) { return Write(in + done, size - done); });
}

BPositionIO::BPositionIO() {}

BPositionIO::~BPositionIO() {}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return ssize_t(position);
	ssize_t n = ReadAt(position, buffer, size);
	// The position advances by what was really moved; an error or the end leaves it alone.
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return ssize_t(position);
	ssize_t n = WriteAt(position, buffer, size);
	if (n > 0)
		Seek(position + n, SEEK_SET);
	return n;
}

// Works from the given position and neither asks for nor moves the stream's own.
status_t BPositionIO::ReadAtExactly(off_t position, void* buffer, size_t size, size_t* bytesRead)
{
	uint8* out = static_cast<uint8*>(buffer);
	return transfer_all(size, bytesRead, [&](size_t done) {
		return ReadAt(position + off_t(done), out + done, size - done);
	});
}

status_t BPositionIO::WriteAtExactly(off_t position, const void* buffer, size_t size,
                                     size_t* bytesWritten)
{
	const uint8* in = static_cast<const uint8*>(buffer);
	return transfer_all(size, bytesWritten, [&](size_t done) {
		return WriteAt(position + off_t(done), in + done, size - done);
	});
}

status_t BPositionIO::SetSize(off_t)
{
	return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	// Measuring the size means seeking to the end, which a const method cannot do directly.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t current = self->Position();
	if (current < 0)
		return status_t(current);
	off_t end = self->Seek(0, SEEK_END);
	// Goes back before end is checked, so that a failed seek does not skip the restore.
	self->Seek(current, SEEK_SET);
	if (end < 0)
		return status_t(end);
	*size = end;
	return B_OK;
}

namespace
{

// New position for a seek, or B_BAD_VALUE for a bad mode or a negative result.
off_t seek_target(off_t current, off_t length, off_t position, uint32 seekMode)
{
	off_t base;
	switch (seekMode) {
	case SEEK_SET:
		base = 0;
		break;
	case SEEK_CUR:
		base = current;
		break;
	case SEEK_END:
		base = length;
		break;
	default:
		return B_BAD_VALUE;
	}
	// Tested before adding, because signed overflow is undefined. The callers' bases are not
	// negative, so only a positive position can overflow.
	if (position > 0 && base > INT64_MAX - position)
		return B_BAD_VALUE;
	off_t target = base + position;
	// With a length of 100, SEEK_END and -30 give 70, while -130 gives B_BAD_VALUE. A target past
	// the end is allowed. Error codes are negative, so callers tell them from positions by sign.
	return target < 0 ? off_t(B_BAD_VALUE) : target;
}

} // namespace

// capacity is the size given at construction and never changes; length is the readable part and
// stays within it. position may lie beyond both.
struct BMemoryIO::Data {
	uint8* buffer;
	bool readOnly;
	size_t capacity;
	size_t length;
	off_t position = 0;
};

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fData(new Data{static_cast<uint8*>(data), false, length, length})
{
}

// The const is cast away only to share the field; readOnly makes WriteAt and SetSize refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(new Data{static_cast<uint8*>(const_cast<void*>(data)), true, length, length})
{
}

BMemoryIO::~BMemoryIO()
{
	delete fData;
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	// Also keeps the subtraction below from wrapping around.
	if (fData->buffer == NULL || uint64(position) >= fData->length)
		return 0;
	size_t n = std::min(size, fData->length - size_t(position));
	memcpy(buffer, fData->buffer + position, n);
	return ssize_t(n);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fData->readOnly)
		return B_NOT_ALLOWED;
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	// A write that crosses the end is cut short: with a capacity of 10, 5 bytes at position 8
	// store 2 and return 2. The next write, at 10, gets B_NO_MEMORY.
	if (uint64(position) >= fData->capacity)
		return size == 0 ? 0 : ssize_t(B_NO_MEMORY);
	size_t n = std::min(size, fData->capacity - size_t(position));
	memcpy(fData->buffer + position, buffer, n);
	fData->length = std::max(fData->length, size_t(position) + n);
	return ssize_t(n);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = seek_target(fData->position, off_t(fData->length), position, seekMode);
	if (target >= 0)
		fData->position = target;
	return target;
}

off_t BMemoryIO::Position() const
{
	return fData->position;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fData->readOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || uint64(size) > fData->capacity)
		return B_ERROR;
	// Growing does not clear anything; the bytes that become readable are whatever the buffer
	// holds.
	fData->length = size_t(size);
	return B_OK;
}

// The vector's size is the stream's length; blockSize only affects how much is reserved ahead.
struct BMallocIO::Data {
	std::vector<uint8> bytes;
	size_t blockSize = 256;
	off_t position = 0;
};

BMallocIO::BMallocIO() : fData(new Data) {}

BMallocIO::~BMallocIO()
{
	delete fData;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	if (uint64(position) >= fData->bytes.size())
		return 0;
	size_t n = std::min(size, fData->bytes.size() - size_t(position));
	memcpy(buffer, fData->bytes.data() + position, n);
	return ssize_t(n);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == NULL || position < 0)
		return B_BAD_VALUE;
	// Returns before the growth below, so writing nothing past the end does not lengthen the
	// stream.
	if (size == 0)
		return 0;
	if (uint64(position) > SIZE_MAX - size)
		return B_NO_MEMORY;
	size_t end = size_t(position) + size;
	// SetSize fills any gap with zeros: with a length of 4, writing 2 bytes at position 10 gives a
	// length of 12, and bytes 4 to 9 are zero.
	if (end > fData->bytes.size()) {
		status_t status = SetSize(off_t(end));
		if (status != B_OK)
			return status;
	}
	memcpy(fData->bytes.data() + position, buffer, size);
	return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = seek_target(fData->position, off_t(fData->bytes.size()), position, seekMode);
	if (target >= 0)
		fData->position = target;
	return target;
}

off_t BMallocIO::Position() const
{
	return fData->position;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	// Far beyond any real use; refusing keeps a bad size from exhausting memory.
	if (uint64(size) > (uint64(4) << 30))
		return B_NO_MEMORY;
	size_t wanted = size_t(size);
	if (wanted > fData->bytes.capacity()) {
		size_t block = fData->blockSize;
		// Rounds up to whole blocks: 513 bytes in blocks of 256 make 768. If the capacity was 512,
		// its double, 1024, wins, which keeps many small writes from copying the data each time.
		size_t rounded = (wanted + block - 1) / block * block;
		try {
			fData->bytes.reserve(std::max(rounded, fData->bytes.capacity() * 2));
		} catch (...) {
			return B_NO_MEMORY;
		}
	}
	// Fits the reserved capacity, so this does not allocate. Shrinking keeps the memory, and
	// position stays put even when it is now past the end.
	fData->bytes.resize(wanted, 0);
	return B_OK;
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
	// SetSize divides by this value, so it must not be 0.
	fData->blockSize = blockSize == 0 ? 1 : blockSize;
}

const void* BMallocIO::Buffer() const
{
	return fData->bytes.data();
}

size_t BMallocIO::BufferLength() const
{
	return fData->bytes.size();
}
