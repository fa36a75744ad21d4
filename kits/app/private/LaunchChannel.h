// The meeting point of the instances of one application signature: a Unix
// socket in a folder only this user can enter. The first instance listens on
// it; a later one connects and hands over its messages. A lock file next to
// the socket makes "connect, else take the name over" one step, so two
// launches at the same moment cannot both become the running instance.
#ifndef _LAUNCH_CHANNEL_H
#define _LAUNCH_CHANNEL_H

#include <string>

#include <SupportDefs.h>

class BMessage;

namespace BPrivate
{

class LaunchChannel
{
public:
	LaunchChannel();
	~LaunchChannel();

	// $XDG_RUNTIME_DIR/vintoro-launch, or vintoro-launch in the user's cache
	// folder ($XDG_CACHE_HOME, else ~/.cache) when the runtime folder is unset
	// or not private; made mode 0700 when missing and refused unless it is a
	// real folder of this user that nobody else may enter.
	static status_t PrivateFolder(std::string* path);

	// Connects to the running instance (B_ALREADY_RUNNING; Connection() is
	// the link) or, when there is none, removes whatever a dead instance left
	// at the name and listens on it (B_OK). A listener of another user is
	// never talked to: it is treated as left over.
	status_t Claim(const char* signature);

	int Connection() const { return fConnection; }
	int Listener() const { return fListener; }
	// The folder's path, or a /proc/self/fd path when that is too long
	// for a socket address.
	const std::string& SocketPath() const { return fSocketPath; }

	// Stops listening; the socket is removed if it is still the one bound here.
	// The folder is let go too.
	void Close();

	// Whether the other end of a connected socket runs as this user.
	static bool PeerIsThisUser(int socket);

	// One message a frame: a 32-bit little-endian length, then the
	// flattened message. Reads check the length and the message itself.
	static status_t WriteMessage(int socket, const BMessage& message);
	// B_OK with *message; B_NOT_A_MESSAGE at a clean end of the stream;
	// B_BAD_DATA for a bad frame; B_TIMED_OUT when the socket's timeout ran out.
	static status_t ReadMessage(int socket, BMessage* message);

	static const size_t kMaxFrameSize = 16 * 1024 * 1024;

private:
	LaunchChannel(const LaunchChannel&) = delete;
	LaunchChannel& operator=(const LaunchChannel&) = delete;

	status_t _Listen();

	std::string fSocketPath;
	std::string fLockName;
	int fFolder;
	int fListener;
	int fConnection;
	dev_t fDevice;
	ino_t fInode;
};

// Holds the folder's lock file for one signature while it lives.
class LaunchLock
{
public:
	// Waits a few seconds at most; InitCheck() says whether it got the lock.
	LaunchLock(int folder, const std::string& name);
	~LaunchLock();
	status_t InitCheck() const { return fStatus; }

private:
	int fFile;
	status_t fStatus;
};

} // namespace BPrivate

#endif
