/*
 * Opens a file and offers it as a byte stream that reports status codes in place of errno. The
 * SetTo overloads for refs, entries and folders work out a path and end in the path overload,
 * which opens the file and hands the descriptor to the node through node_access::Adopt. The node's
 * data holds descriptor, path and status, while fMode remembers the access that was asked for.
 * Reads and writes test the status, then fMode, then their arguments before they make the system
 * call.
 */
#include <File.h>

#include <errno.h>
#include <unistd.h>

#include <string>

#include <Directory.h>
#include <Entry.h>
#include <EntryRefPrivate.h>

#include "StoragePrivate.h"

BFile::BFile() : fMode(0) {}

// The result of SetTo is not returned here; a failure stays behind as the node's status.
BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : fMode(0)
{
	SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode) : fMode(0)
{
	SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : fMode(0)
{
	SetTo(dir, path, openMode);
}

BFile::BFile(const BFile& file) : BNode(), BPositionIO(), fMode(0)
{
	*this = file;
}

BFile::~BFile() {}

static status_t open_flags(uint32 openMode, int* flags)
{
	int result;
	// The access bits are compared as one value, and a combination that is none of these three is
	// refused.
	switch (openMode & B_ACCESS_MODE_MASK) {
	case B_READ_ONLY:
		result = O_RDONLY;
		break;
	case B_WRITE_ONLY:
		result = O_WRONLY;
		break;
	case B_READ_WRITE:
		result = O_RDWR;
		break;
	default:
		return B_BAD_VALUE;
	}
	if ((openMode & B_CREATE_FILE) != 0)
		result |= O_CREAT;
	// O_EXCL is only defined together with O_CREAT, so B_FAIL_IF_EXISTS creates the file even
	// without B_CREATE_FILE.
	if ((openMode & B_FAIL_IF_EXISTS) != 0)
		result |= O_CREAT | O_EXCL;
	if ((openMode & B_ERASE_FILE) != 0) {
		// Linux would empty a file opened only for reading.
		if ((openMode & B_ACCESS_MODE_MASK) == B_READ_ONLY)
			return B_BAD_VALUE;
		result |= O_TRUNC;
	}
	if ((openMode & B_OPEN_AT_END) != 0)
		result |= O_APPEND;
	*flags = result;
	return B_OK;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	// The old file is given up first, so a failure below leaves the object with an error status
	// and not on its previous file.
	Unset();
	node_access::Data* data = node_access::Get(this);
	if (path == NULL)
		return data->status = B_BAD_VALUE;
	int flags;
	status_t status = open_flags(openMode, &flags);
	if (status != B_OK)
		return data->status = status;
	std::string normalized;
	status = normalize_path(path, &normalized);
	if (status != B_OK)
		return data->status = status;

	// Non-blocking for the open only, so a FIFO cannot hang it.
	int fd = open(normalized.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
	if (fd < 0)
		return data->status = status_for_errno(errno);
	// Asking the descriptor and not the path makes the check apply to the very file that was
	// opened.
	struct stat st;
	if (fstat(fd, &st) != 0) {
		status = status_for_errno(errno);
		close(fd);
		return data->status = status;
	}
	// Linux allows a folder to be opened for reading, so it has to be turned away here.
	if (S_ISDIR(st.st_mode)) {
		close(fd);
		return data->status = B_IS_A_DIRECTORY;
	}
	// If O_NONBLOCK stayed on, reading an empty pipe would fail with EAGAIN, which retry passes on
	// as an error.
	int fdFlags = fcntl(fd, F_GETFL);
	if (fdFlags >= 0)
		fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
	// The failure paths above close fd themselves; from here on the node holds it.
	node_access::Adopt(this, fd, normalized, false);
	fMode = openMode;
	return B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	Unset();
	if (ref == NULL)
		return node_access::Get(this)->status = B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_full_path(*ref, &path);
	if (status != B_OK)
		return node_access::Get(this)->status = status;
	return SetTo(path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	Unset();
	if (entry == NULL)
		return node_access::Get(this)->status = B_BAD_VALUE;
	// The detour through a ref has the folder's device and inode compared again before the file is
	// opened.
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return node_access::Get(this)->status = status;
	return SetTo(&ref, openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	Unset();
	// A NULL path is an error here, whereas BEntry::SetTo takes it as the folder itself.
	if (dir == NULL || path == NULL)
		return node_access::Get(this)->status = B_BAD_VALUE;
	if (path[0] == '/')
		return SetTo(path, openMode);
	node_access::Data* dirData = node_access::Get(dir);
	if (dirData->status != B_OK)
		return node_access::Get(this)->status = B_BAD_VALUE;
	return SetTo(join_path(dirData->path, path).c_str(), openMode);
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}

bool BFile::IsReadable() const
{
	// fMode is 0 when nothing is open, which says nothing about access by itself, so the status is
	// tested as well.
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return InitCheck() == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return InitCheck() == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

// Repeats a call that a signal interrupted before it moved any data. A short count goes back as it
// is, and 0 from a read means the end of the file.
template <typename F> static ssize_t retry(F call)
{
	for (;;) {
		ssize_t result = call();
		if (result >= 0)
			return result;
		if (errno != EINTR)
			return status_for_errno(errno);
	}
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	if (!IsReadable())
		return B_PERMISSION_DENIED;
	if (buffer == NULL && size > 0)
		return B_BAD_VALUE;
	return retry([&] { return read(data->fd, buffer, size); });
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	if (buffer == NULL && size > 0)
		return B_BAD_VALUE;
	return retry([&] { return write(data->fd, buffer, size); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	if (!IsReadable())
		return B_PERMISSION_DENIED;
	if (position < 0 || (buffer == NULL && size > 0))
		return B_BAD_VALUE;
	// pread brings its own offset and leaves the position used by Read, Write and Seek where it
	// was.
	return retry([&] { return pread(data->fd, buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	if (position < 0 || (buffer == NULL && size > 0))
		return B_BAD_VALUE;
	return retry([&] { return pwrite(data->fd, buffer, size, position); });
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	// Other modes that Linux knows, such as SEEK_DATA, are refused.
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(data->fd, position, int(seekMode));
	return result < 0 ? off_t(status_for_errno(errno)) : result;
}

off_t BFile::Position() const
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	// Moving by 0 from the current position changes nothing and returns the offset.
	off_t result = lseek(data->fd, 0, SEEK_CUR);
	return result < 0 ? off_t(status_for_errno(errno)) : result;
}

status_t BFile::SetSize(off_t size)
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	if (size < 0)
		return B_BAD_VALUE;
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	// Growing the file fills the new part with zero bytes. The file position stays put, even if it
	// ends up beyond the new end.
	for (;;) {
		if (ftruncate(data->fd, size) == 0)
			return B_OK;
		if (errno != EINTR)
			return status_for_errno(errno);
	}
}

status_t BFile::GetSize(off_t* size) const
{
	return BNode::GetSize(size);
}

BFile& BFile::operator=(const BFile& file)
{
	if (this == &file)
		return *this;
	BNode::operator=(file);
	// The mode is taken over only if the node could be copied, so a failed copy does not carry the
	// source's access.
	fMode = InitCheck() == B_OK ? file.fMode : 0;
	return *this;
}
