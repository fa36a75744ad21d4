// The Unix socket between the instances of one application signature.
#include "LaunchChannel.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <Message.h>
#include <OS.h>

#include "StoragePrivate.h"

namespace BPrivate
{

namespace
{

const bigtime_t kLockWait = 5000000;

// A folder of this user that no one else can enter or change.
bool is_private(const struct stat& info)
{
	return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Opens name in the folder at parent (made mode 0700 when missing), never
// through a link; refused unless it is private.
status_t open_private_folder(int parent, const char* name, int* folder)
{
	if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
		return status_for_errno(errno);
	int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return errno == ELOOP || errno == ENOTDIR ? B_PERMISSION_DENIED : status_for_errno(errno);
	struct stat info;
	if (fstat(fd, &info) != 0 || !is_private(info)) {
		close(fd);
		return B_PERMISSION_DENIED;
	}
	*folder = fd;
	return B_OK;
}

// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made mode 0700
// when missing; refused when it is someone else's or others may change it.
status_t open_cache_folder(std::string* path, int* folder)
{
	const char* cache = getenv("XDG_CACHE_HOME");
	if (cache != NULL && cache[0] == '/') {
		*path = cache;
	} else {
		const char* home = getenv("HOME");
		if (home == NULL || home[0] != '/') {
			struct passwd* entry = getpwuid(geteuid());
			home = entry != NULL ? entry->pw_dir : NULL;
		}
		if (home == NULL || home[0] != '/')
			return B_ENTRY_NOT_FOUND;
		*path = std::string(home) + "/.cache";
	}
	if (mkdir(path->c_str(), 0700) != 0 && errno != EEXIST)
		return status_for_errno(errno);
	int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_for_errno(errno);
	struct stat info;
	if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 022) != 0) {
		close(fd);
		return B_PERMISSION_DENIED;
	}
	*folder = fd;
	return B_OK;
}

// The folder the sockets live in, open as *folder: vintoro-launch in the
// runtime folder when that is private, else in the cache folder. Never in a
// shared place such as /tmp, where another user could make it first.
status_t open_launch_folder(std::string* path, int* folder)
{
	const char* kName = "vintoro-launch";
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != NULL && runtime[0] == '/') {
		int parent = open(runtime, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		struct stat info;
		if (parent >= 0 && fstat(parent, &info) == 0 && is_private(info)) {
			*path = std::string(runtime) + "/" + kName;
			status_t status = open_private_folder(parent, kName, folder);
			close(parent);
			return status;
		}
		if (parent >= 0)
			close(parent);
	}
	std::string cache;
	int parent = -1;
	status_t status = open_cache_folder(&cache, &parent);
	if (status != B_OK)
		return status;
	*path = cache + "/" + kName;
	status = open_private_folder(parent, kName, folder);
	close(parent);
	return status;
}

// Signatures are case-insensitive; the name keeps the harmless characters
// and a hash of the whole, so "a/b" and "a_b" never share a socket.
std::string socket_name(const char* signature)
{
	uint32 hash = 2166136261u;
	std::string name;
	for (const char* at = signature; *at != '\0'; at++) {
		char c = char(tolower((unsigned char)*at));
		hash = (hash ^ (unsigned char)c) * 16777619u;
		if (name.size() < 60)
			name += isalnum((unsigned char)c) || c == '.' || c == '-' ? c : '_';
	}
	char suffix[16];
	snprintf(suffix, sizeof(suffix), "-%08x", hash);
	return name + suffix;
}

bool write_all(int socket, const char* data, size_t size)
{
	while (size > 0) {
		ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent <= 0)
			return false;
		data += sent;
		size -= size_t(sent);
	}
	return true;
}

// B_OK, B_NOT_A_MESSAGE when the stream ended before the first byte,
// B_BAD_DATA when it ended inside, B_TIMED_OUT, or the socket's error.
status_t read_all(int socket, char* data, size_t size)
{
	size_t got = 0;
	while (got < size) {
		ssize_t count = recv(socket, data + got, size - got, 0);
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			return B_TIMED_OUT;
		if (count < 0)
			return status_for_errno(errno);
		if (count == 0)
			return got == 0 ? status_t(B_NOT_A_MESSAGE) : status_t(B_BAD_DATA);
		got += size_t(count);
	}
	return B_OK;
}

bool fill_address(const std::string& path, sockaddr_un* address)
{
	memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof(address->sun_path))
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

} // namespace

LaunchLock::LaunchLock(int folder, const std::string& name) : fFile(-1), fStatus(B_NO_INIT)
{
	fFile = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fFile < 0) {
		fStatus = status_for_errno(errno);
		return;
	}
	// The holder only connects or binds; a lock held for seconds means a
	// stopped process, and waiting on it for ever would hang the launch.
	bigtime_t end = system_time() + kLockWait;
	while (flock(fFile, LOCK_EX | LOCK_NB) != 0) {
		if ((errno != EWOULDBLOCK && errno != EINTR) || system_time() > end) {
			fStatus = errno == EWOULDBLOCK ? status_t(B_TIMED_OUT) : status_for_errno(errno);
			return;
		}
		snooze(2000);
	}
	fStatus = B_OK;
}

LaunchLock::~LaunchLock()
{
	if (fFile >= 0)
		close(fFile); // also releases the lock
}

LaunchChannel::LaunchChannel() : fFolder(-1), fListener(-1), fConnection(-1), fDevice(0), fInode(0)
{
}

LaunchChannel::~LaunchChannel()
{
	Close();
}

status_t LaunchChannel::PrivateFolder(std::string* path)
{
	int folder = -1;
	status_t status = open_launch_folder(path, &folder);
	if (status == B_OK)
		close(folder);
	return status;
}

status_t LaunchChannel::Claim(const char* signature)
{
	if (signature == NULL || signature[0] == '\0')
		return B_BAD_VALUE;
	Close();
	std::string folder;
	status_t status = open_launch_folder(&folder, &fFolder);
	if (status != B_OK)
		return status;
	std::string name = socket_name(signature);
	fSocketPath = folder + "/" + name + ".socket";
	fLockName = name + ".lock";
	sockaddr_un address;
	if (!fill_address(fSocketPath, &address)) {
		// A socket's address has room for 107 bytes; a deeper folder is
		// reached through the descriptor held open here.
		fSocketPath = "/proc/self/fd/" + std::to_string(fFolder) + "/" + name + ".socket";
		if (!fill_address(fSocketPath, &address)) {
			Close();
			return B_NAME_TOO_LONG;
		}
	}

	LaunchLock lock(fFolder, fLockName);
	if (lock.InitCheck() != B_OK)
		return lock.InitCheck();

	int link = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (link < 0)
		return status_for_errno(errno);
	if (connect(link, (const sockaddr*)&address, sizeof(address)) == 0) {
		if (PeerIsThisUser(link)) {
			fConnection = link;
			return B_ALREADY_RUNNING;
		}
		fprintf(stderr, "launch: %s belongs to another user; taking it over\n",
		        fSocketPath.c_str());
	} else if (errno != ECONNREFUSED && errno != ENOENT && errno != ENOTSOCK &&
	           errno != EPROTOTYPE) {
		status = status_for_errno(errno);
		close(link);
		return status;
	}
	close(link);
	return _Listen();
}

status_t LaunchChannel::_Listen()
{
	// Whatever is at the name now is left over from an instance that is gone.
	if (unlink(fSocketPath.c_str()) != 0 && errno != ENOENT)
		return status_for_errno(errno);
	sockaddr_un address;
	fill_address(fSocketPath, &address);
	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (listener < 0)
		return status_for_errno(errno);
	struct stat info;
	if (bind(listener, (const sockaddr*)&address, sizeof(address)) != 0 ||
	    listen(listener, 64) != 0 || stat(fSocketPath.c_str(), &info) != 0) {
		status_t status = status_for_errno(errno);
		close(listener);
		return status;
	}
	fListener = listener;
	fDevice = info.st_dev;
	fInode = info.st_ino;
	return B_OK;
}

void LaunchChannel::Close()
{
	if (fConnection >= 0) {
		close(fConnection);
		fConnection = -1;
	}
	if (fListener >= 0) {
		// Under the lock, so no launch connects to a socket that is going away.
		LaunchLock lock(fFolder, fLockName);
		struct stat info;
		if (stat(fSocketPath.c_str(), &info) == 0 && info.st_dev == fDevice &&
		    info.st_ino == fInode)
			unlink(fSocketPath.c_str());
		close(fListener);
		fListener = -1;
	}
	if (fFolder >= 0) {
		close(fFolder);
		fFolder = -1;
	}
}

bool LaunchChannel::PeerIsThisUser(int socket)
{
	struct ucred credentials;
	socklen_t length = sizeof(credentials);
	if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
	    length != sizeof(credentials))
		return false;
	return credentials.uid == geteuid();
}

status_t LaunchChannel::WriteMessage(int socket, const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	if (size <= 0 || size_t(size) > kMaxFrameSize)
		return B_BAD_VALUE;
	std::vector<char> frame(4 + size_t(size));
	for (int i = 0; i < 4; i++)
		frame[i] = char(uint32(size) >> (8 * i));
	status_t status = message.Flatten(frame.data() + 4, size);
	if (status != B_OK)
		return status;
	return write_all(socket, frame.data(), frame.size()) ? B_OK : B_IO_ERROR;
}

status_t LaunchChannel::ReadMessage(int socket, BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	unsigned char header[4];
	status_t status = read_all(socket, (char*)header, sizeof(header));
	if (status != B_OK)
		return status;
	uint32 size = uint32(header[0]) | (uint32(header[1]) << 8) | (uint32(header[2]) << 16) |
	              (uint32(header[3]) << 24);
	if (size == 0 || size > kMaxFrameSize)
		return B_BAD_DATA;
	// Grow with what actually arrives, so a lying length costs nothing.
	std::vector<char> bytes;
	const size_t kChunk = 64 * 1024;
	while (bytes.size() < size) {
		size_t before = bytes.size();
		bytes.resize(before + std::min<size_t>(kChunk, size - before));
		status = read_all(socket, bytes.data() + before, bytes.size() - before);
		if (status == B_NOT_A_MESSAGE)
			return B_BAD_DATA;
		if (status != B_OK)
			return status;
	}
	status = message->Unflatten(bytes.data(), bytes.size());
	if (status != B_OK)
		return B_BAD_DATA;
	// A frame holds exactly one message.
	return message->FlattenedSize() == ssize_t(size) ? B_OK : B_BAD_DATA;
}

} // namespace BPrivate
