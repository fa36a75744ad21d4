// The one place where errno values become platform statuses. Header-only, so that
// the build tools and the add-on images, which do not link libkits, share it.
#ifndef _ERRNO_STATUS_H
#define _ERRNO_STATUS_H

#include <Errors.h>
#include <SupportDefs.h>

#include <errno.h>

inline status_t status_for_errno(int error)
{
	switch (error) {
	case 0:
		return B_OK;
	case ENOENT:
	case ENODATA:
		return B_ENTRY_NOT_FOUND;
	case EACCES:
	case EPERM:
		return B_PERMISSION_DENIED;
	case EEXIST:
		return B_FILE_EXISTS;
	case EISDIR:
		return B_IS_A_DIRECTORY;
	case ENOTDIR:
		return B_NOT_A_DIRECTORY;
	case ENOTEMPTY:
		return B_DIRECTORY_NOT_EMPTY;
	case ENAMETOOLONG:
		return B_NAME_TOO_LONG;
	case ENOSPC:
	case EDQUOT:
	case EFBIG:
	case E2BIG:
		return B_DEVICE_FULL;
	case EROFS:
		return B_READ_ONLY_DEVICE;
	case EMFILE:
	case ENFILE:
		return B_NO_MORE_FDS;
	case EXDEV:
		return B_CROSS_DEVICE_LINK;
	case ELOOP:
		return B_LINK_LIMIT;
	case EPIPE:
		return B_BUSTED_PIPE;
	case ENOTSUP:
		return B_UNSUPPORTED;
	case ENOMEM:
		return B_NO_MEMORY;
	case EINVAL:
	case EBADF:
	case ERANGE:
		return B_BAD_VALUE;
	case EBUSY:
		return B_BUSY;
	case EINTR:
		return B_INTERRUPTED;
	case EAGAIN:
		return B_WOULD_BLOCK;
	case ETIMEDOUT:
		return B_TIMED_OUT;
	default:
		return B_IO_ERROR;
	}
}

#endif // _ERRNO_STATUS_H
