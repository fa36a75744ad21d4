// Byte streams: a plain stream, a seekable one, and two in memory.
#ifndef _DATA_IO_H
#define _DATA_IO_H

#include <SupportDefs.h>

class BDataIO
{
public:
	BDataIO();
	virtual ~BDataIO();

	// Bytes moved (possibly fewer than asked, 0 at the end), or an error.
	// The base class answers B_UNSUPPORTED.
	virtual ssize_t Read(void* buffer, size_t size);
	virtual ssize_t Write(const void* buffer, size_t size);
	virtual status_t Flush();

	// All size bytes or an error; a stream that ends early gives B_IO_ERROR.
	// The count moved goes to *bytesRead when given.
	status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = NULL);
	status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = NULL);

private:
	BDataIO(const BDataIO&) = delete;
	BDataIO& operator=(const BDataIO&) = delete;
};

class BPositionIO : public BDataIO
{
public:
	BPositionIO();
	virtual ~BPositionIO();

	// Read and Write go through ReadAt/WriteAt at Position() and move it.
	virtual ssize_t Read(void* buffer, size_t size);
	virtual ssize_t Write(const void* buffer, size_t size);

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

	status_t ReadAtExactly(off_t position, void* buffer, size_t size, size_t* bytesRead = NULL);
	status_t WriteAtExactly(off_t position, const void* buffer, size_t size,
	                        size_t* bytesWritten = NULL);

	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position.
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;

	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};

// A fixed buffer owned by the caller. Writing past its end is refused.
class BMemoryIO : public BPositionIO
{
public:
	BMemoryIO(void* data, size_t length);
	BMemoryIO(const void* data, size_t length); // read-only
	virtual ~BMemoryIO();

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
	virtual off_t Seek(off_t position, uint32 seekMode);
	virtual off_t Position() const;
	// Only shrinks or grows within the buffer given at construction.
	virtual status_t SetSize(off_t size);

private:
	struct Data;
	Data* fData;
};

// A buffer that grows as it is written.
class BMallocIO : public BPositionIO
{
public:
	BMallocIO();
	virtual ~BMallocIO();

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
	virtual off_t Seek(off_t position, uint32 seekMode);
	virtual off_t Position() const;
	virtual status_t SetSize(off_t size);

	void SetBlockSize(size_t blockSize);
	// The bytes written so far; valid until the next write or SetSize.
	const void* Buffer() const;
	size_t BufferLength() const;

private:
	struct Data;
	Data* fData;
};

#endif
