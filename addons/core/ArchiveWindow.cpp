/*
 * Feeds libarchive the part of a file from a given offset on, through callbacks that share one
 * heap-allocated Window as their client data. Open sets the descriptor, start and size before it
 * registers the callbacks; Read, Skip and Seek then work from fAt, a position within that part.
 * Close frees the Window, so nothing may use it afterwards.
 */
#include "ArchiveWindow.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace norpa
{

namespace
{

class Window
{
public:
	static int Open(struct archive* a, const std::string& path, off_t start)
	{
		auto* w = new Window;
		w->fFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		struct stat st;
		if (w->fFd < 0 || fstat(w->fFd, &st) != 0 || st.st_size < start) {
			archive_set_error(a, errno, "cannot open the archive");
			Close(a, w);
			return ARCHIVE_FATAL;
		}
		w->fStart = start;
		w->fSize = st.st_size - start;
		archive_read_set_callback_data(a, w);
		archive_read_set_read_callback(a, Read);
		archive_read_set_skip_callback(a, Skip);
		archive_read_set_seek_callback(a, Seek);
		archive_read_set_close_callback(a, Close);
		return archive_read_open1(a);
	}

private:
	static la_ssize_t Read(struct archive* a, void* client, const void** data)
	{
		auto* w = static_cast<Window*>(client);
		ssize_t n;
		do
			n = pread(w->fFd, w->fBuffer, sizeof(w->fBuffer), w->fStart + w->fAt);
		while (n < 0 && errno == EINTR);
		if (n < 0) {
			archive_set_error(a, errno, "cannot read the archive");
			return -1;
		}
		w->fAt += n;
		*data = w->fBuffer;
		return n;
	}
	static la_int64_t Skip(struct archive*, void* client, la_int64_t request)
	{
		auto* w = static_cast<Window*>(client);
		// Cut at the end: with fSize 1000 and fAt 900, a request for 500 moves 100.
		la_int64_t n = std::min<la_int64_t>(request, w->fSize - w->fAt);
		w->fAt += n;
		return n;
	}
	static la_int64_t Seek(struct archive*, void* client, la_int64_t offset, int whence)
	{
		auto* w = static_cast<Window*>(client);
		// Positions count from fStart: with fStart 200 and fSize 1000, SEEK_END and -22 give 978,
		// byte 1178 of the file.
		la_int64_t at = whence == SEEK_SET   ? offset
		                : whence == SEEK_CUR ? w->fAt + offset
		                                     : w->fSize + offset;
		if (at < 0 || at > w->fSize)
			return ARCHIVE_FATAL;
		w->fAt = at;
		return at;
	}
	static int Close(struct archive*, void* client)
	{
		auto* w = static_cast<Window*>(client);
		// fFd is still -1 when Open comes here after a failed open.
		if (w->fFd >= 0)
			close(w->fFd);
		delete w;
		return ARCHIVE_OK;
	}

	int fFd = -1;
	off_t fStart = 0, fSize = 0, fAt = 0;
	char fBuffer[128 * 1024];
};

} // namespace

int OpenArchiveWindow(struct archive* a, const std::string& path, off_t start)
{
	return Window::Open(a, path, start);
}

} // namespace norpa
