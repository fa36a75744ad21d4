// Single launch: the private folder, the socket and its lock, the frames and
// their checks, the hand-over to a running instance, a stale socket, another
// user, and launches at the same moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <Resources.h>
#include <Roster.h>

#include "../framework/TempFolder.h"
#include "LaunchChannel.h"
#include "ResourceFormat.h"
#include "SingleLaunch.h"

using BPrivate::LaunchChannel;
using BPrivate::SingleLaunch;

namespace
{

// The tests share this name without meeting, because the fixture gives each of them its own
// runtime folder, where the sockets live.
const char* kSignature = "application/x-vnd.vintoro-launch-test";

// What an instance's application would receive.
class Collector : public BHandler
{
public:
	Collector() : BHandler("collector") {}

	void MessageReceived(BMessage* message) override
	{
		// This runs in the looper's thread while the test waits in its own, so the list is touched
		// under the lock alone.
		std::lock_guard<std::mutex> guard(fMutex);
		// A copy is kept because the message belongs to the looper, which deletes it after the
		// dispatch.
		fMessages.push_back(*message);
		fChanged.notify_all();
	}

	// Waits until count messages came; the messages so far.
	std::vector<BMessage> WaitFor(size_t count, int seconds = 15)
	{
		std::unique_lock<std::mutex> guard(fMutex);
		// The wait tests the count under the lock, so messages that came before the call count
		// too. On a timeout it returns what there is, and the caller's comparison fails instead of
		// the test hanging.
		fChanged.wait_for(guard, std::chrono::seconds(seconds),
		                  [&] { return fMessages.size() >= count; });
		return fMessages;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<BMessage> fMessages;
};

class CollectorLooper
{
public:
	// The looper is made with new because Quit() deletes it; there must be no delete of it here.
	CollectorLooper() : fLooper(new BLooper("launch target"))
	{
		fLooper->AddHandler(&fCollector);
		fLooper->Run();
	}
	~CollectorLooper()
	{
		// RemoveHandler() and Quit() need the looper locked. The handler is taken out first
		// because it is a member of this object and not the looper's to keep.
		fLooper->Lock();
		fLooper->RemoveHandler(&fCollector);
		fLooper->Quit();
	}
	BMessenger Messenger() { return BMessenger(&fCollector, fLooper); }
	Collector& Messages() { return fCollector; }

private:
	BLooper* fLooper;
	Collector fCollector;
};

// Messages other than B_REFS_RECEIVED add nothing, since the loop condition fails at once for
// them. The paths keep the order of the messages and of the refs within each.
std::vector<std::string> paths_of(const std::vector<BMessage>& messages)
{
	std::vector<std::string> paths;
	for (const BMessage& message : messages) {
		entry_ref ref;
		for (int32 i = 0;
		     message.what == B_REFS_RECEIVED && message.FindRef("refs", i, &ref) == B_OK; i++)
			paths.push_back(BPath(&ref).Path());
	}
	return paths;
}

// Puts the body's length in front as four bytes, lowest first. A body of 300 bytes (0x12C) gets 2C
// 01 00 00. An empty body still gets its four zero bytes.
std::string frame(const std::string& body)
{
	uint32 size = uint32(body.size());
	std::string bytes;
	for (int i = 0; i < 4; i++)
		bytes += char(size >> (8 * i));
	return bytes + body;
}

std::string flattened(const BMessage& message)
{
	std::string bytes(size_t(message.FlattenedSize()), '\0');
	message.Flatten(&bytes[0], ssize_t(bytes.size()));
	return bytes;
}

// Writes raw bytes to one end of a socket pair and reads them as a frame.
status_t read_raw(const std::string& bytes, BMessage* message)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		return B_ERROR;
	// Sending happens in a thread of its own, because send() can block once the socket's buffer is
	// full and the reading is done here.
	std::thread writer([&] {
		send(pair[0], bytes.data(), bytes.size(), MSG_NOSIGNAL);
		// Ends the stream, so that a cut frame is seen as cut and the reader does not wait for the
		// rest.
		shutdown(pair[0], SHUT_WR);
	});
	status_t status = LaunchChannel::ReadMessage(pair[1], message);
	// The writer uses pair[0] and bytes, so it has to be finished before the sockets are closed.
	writer.join();
	close(pair[0]);
	close(pair[1]);
	return status;
}

// Sends a launch's messages and reads them back as an instance does.
status_t receive_raw(const std::vector<BMessage>& messages)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		return B_ERROR;
	// No thread is needed here: the messages are few and small, so they fit in the socket's buffer
	// before anyone reads.
	for (const BMessage& message : messages)
		LaunchChannel::WriteMessage(pair[0], message);
	// Marks the end of the launch; a reader waiting for one more message gets the end of the
	// stream.
	shutdown(pair[0], SHUT_WR);
	std::vector<BMessage> received;
	status_t status = SingleLaunch::ReceiveLaunch(pair[1], &received);
	close(pair[0]);
	close(pair[1]);
	// B_OK from this helper therefore also means that no message was lost or added on the way.
	if (status == B_OK && received.size() != messages.size())
		return B_ERROR;
	return status;
}

// Runs function in a child process as the user nobody; true when it returned true.
bool as_other_user(const std::function<bool()>& function)
{
	pid_t child = fork();
	if (child == 0) {
		// The group has to change first, since after setuid() the process no longer has the right
		// to change it. Without root the calls fail and the result is false.
		bool ok = setgid(65534) == 0 && setuid(65534) == 0 && function();
		// _exit() skips the destructors and exit handlers of the copied test process, which could
		// otherwise remove the parent's temporary folder.
		_exit(ok ? 0 : 1);
	}
	int status = 0;
	waitpid(child, &status, 0);
	// A child that was killed by a signal counts as false too.
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LaunchTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
			const char* old = getenv(name);
			// The value is copied because setenv() below may invalidate what getenv() returned.
			// The flag keeps an unset variable apart from an empty one, so TearDown() can restore
			// either.
			fSaved.push_back({name, old != nullptr, old != nullptr ? old : ""});
		}
		fRuntime = fFolder.Path() + "/run";
		// The mode matters: a runtime folder open to others is passed over for the cache folder,
		// and the socket would not be under Folder().
		ASSERT_EQ(mkdir(fRuntime.c_str(), 0700), 0);
		setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
		// The fallback never reaches the real cache folder.
		fCache = fFolder.Path() + "/cache";
		// The cache folder is named but not made. Tests that need it either make it themselves or
		// check that LaunchChannel does.
		setenv("XDG_CACHE_HOME", fCache.c_str(), 1);
	}

	void TearDown() override
	{
		for (const Saved& saved : fSaved) {
			if (saved.had)
				setenv(saved.name, saved.value.c_str(), 1);
			else
				unsetenv(saved.name);
		}
	}

	std::string Folder() const { return fRuntime + "/vintoro-launch"; }

	// The socket path of the test signature, with nothing bound there.
	std::string SocketPath()
	{
		// The path is learned by claiming the name for a moment. Closing removes the socket but
		// leaves the private folder, which callers then rely on.
		LaunchChannel channel;
		EXPECT_EQ(channel.Claim(kSignature), B_OK);
		std::string path = channel.SocketPath();
		channel.Close();
		return path;
	}

	struct Saved {
		// Points at the string literals in SetUp(), which outlive the fixture.
		const char* name;
		bool had;
		std::string value;
	};

	TempFolder fFolder;
	std::string fRuntime;
	std::string fCache;
	std::vector<Saved> fSaved;
};

} // namespace

TEST_F(LaunchTest, TheFolderIsPrivate)
{
	std::string path;
	ASSERT_EQ(LaunchChannel::PrivateFolder(&path), B_OK);
	EXPECT_EQ(path, Folder());
	struct stat info;
	// lstat() describes the entry itself, so a link would not pass for the folder it points to.
	ASSERT_EQ(lstat(path.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0700u);

	// A folder others may enter, or a link, is never used.
	ASSERT_EQ(chmod(path.c_str(), 0755), 0);
	// The folder made by the first call is refused once its mode is loose; it is not repaired, and
	// the claim fails with the same error.
	EXPECT_EQ(LaunchChannel::PrivateFolder(&path), B_PERMISSION_DENIED);
	LaunchChannel channel;
	EXPECT_EQ(channel.Claim(kSignature), B_PERMISSION_DENIED);
	// rmdir() removes an empty folder only, so this also shows that the refused claim put nothing
	// in it.
	ASSERT_EQ(rmdir(Folder().c_str()), 0);
	std::string elsewhere = fFolder.Path() + "/elsewhere";
	ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
	ASSERT_EQ(symlink(elsewhere.c_str(), Folder().c_str()), 0);
	EXPECT_EQ(LaunchChannel::PrivateFolder(&path), B_PERMISSION_DENIED);

	// A runtime folder that is not private, or none, falls back to the
	// user's cache folder, never to a shared place another user could take.
	std::string fallback = fCache + "/vintoro-launch";
	// The link is still in the runtime folder, yet the result changes from denied to the fallback.
	// A bad launch folder inside a private runtime folder is an error, while a runtime folder that
	// is itself open is passed over.
	ASSERT_EQ(chmod(fRuntime.c_str(), 0755), 0);
	ASSERT_EQ(LaunchChannel::PrivateFolder(&path), B_OK);
	EXPECT_EQ(path, fallback);
	unsetenv("XDG_RUNTIME_DIR");
	ASSERT_EQ(LaunchChannel::PrivateFolder(&path), B_OK);
	EXPECT_EQ(path, fallback);
	// Neither level existed before, so both were made on the way and both must be this user's and
	// private.
	for (const std::string& folder : {fCache, fallback}) {
		ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
		EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
		EXPECT_EQ(info.st_uid, geteuid()) << folder;
		EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
	}
	ASSERT_EQ(channel.Claim(kSignature), B_OK);
	// rfind() with position 0 can match only at the start, so this asks whether the path begins
	// with the fallback folder.
	EXPECT_EQ(channel.SocketPath().rfind(fallback + "/", 0), 0u) << channel.SocketPath();
	channel.Close();

	// Without $XDG_CACHE_HOME (or with a relative one) the cache is ~/.cache.
	std::string home = fFolder.Path() + "/home";
	// Home folders are often readable by others, and mode 0755 here must not stop the fallback.
	ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
	setenv("HOME", home.c_str(), 1);
	// A relative value is ignored instead of being taken from the current folder, so the result is
	// the same as with the variable unset.
	setenv("XDG_CACHE_HOME", "relative/cache", 1);
	ASSERT_EQ(LaunchChannel::PrivateFolder(&path), B_OK);
	EXPECT_EQ(path, home + "/.cache/vintoro-launch");
	unsetenv("XDG_CACHE_HOME");
	ASSERT_EQ(LaunchChannel::PrivateFolder(&path), B_OK);
	EXPECT_EQ(path, home + "/.cache/vintoro-launch");
}

TEST_F(LaunchTest, AFolderSomeoneElseCouldHaveMadeIsNeverUsed)
{
	// With no runtime folder the cache folder is the one place left, so a refusal there has to end
	// in an error.
	unsetenv("XDG_RUNTIME_DIR");
	std::string folder = fCache + "/vintoro-launch";
	std::string elsewhere = fFolder.Path() + "/elsewhere";
	ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
	struct Case {
		const char* what;
		std::function<void()> make;
	};
	std::vector<Case> cases = {
	    {"a folder open to everyone, made before the first launch",
	     [&] {
		     ASSERT_EQ(mkdir(fCache.c_str(), 0700), 0);
		     ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
		     // A separate chmod() is needed because the umask takes bits away from the mode given
		     // to mkdir().
		     ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
	     }},
	    {"a link to a private folder",
	     [&] {
		     ASSERT_EQ(mkdir(fCache.c_str(), 0700), 0);
		     ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
	     }},
	    {"a cache folder everyone may change",
	     [&] {
		     ASSERT_EQ(mkdir(fCache.c_str(), 0700), 0);
		     // The sticky bit stops users from removing each other's files but not from making the
		     // launch folder first, so the parent is refused even though the launch folder does
		     // not exist yet.
		     ASSERT_EQ(chmod(fCache.c_str(), 01777), 0);
	     }},
	};
	// Only root can change to another user, so without it this case is left out and the others
	// still run.
	if (geteuid() == 0) {
		cases.push_back({"a private folder of another user", [&] {
			                 ASSERT_EQ(mkdir(fCache.c_str(), 0700), 0);
			                 // Both folders are opened just long enough for the other user to get
			                 // in and make the folder, then closed again. At the check the modes
			                 // are all private, and the owner is the one thing left to refuse.
			                 ASSERT_EQ(chmod(fFolder.Path().c_str(), 0711), 0);
			                 ASSERT_EQ(chmod(fCache.c_str(), 0777), 0);
			                 ASSERT_TRUE(
			                     as_other_user([&] { return mkdir(folder.c_str(), 0700) == 0; }));
			                 ASSERT_EQ(chmod(fCache.c_str(), 0700), 0);
			                 ASSERT_EQ(chmod(fFolder.Path().c_str(), 0700), 0);
		                 }});
	}
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Each case makes the cache folder with mkdir(), which fails if it exists. A link is
		// removed as a link, so the folder it points to stays for the next case.
		std::filesystem::remove_all(fCache);
		c.make();
		std::string path;
		EXPECT_EQ(LaunchChannel::PrivateFolder(&path), B_PERMISSION_DENIED);
		LaunchChannel channel;
		EXPECT_EQ(channel.Claim(kSignature), B_PERMISSION_DENIED);
		EXPECT_EQ(channel.Listener(), -1);
		// Nothing may have been made through the link, not even before the refusal.
		EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
	}
}

TEST_F(LaunchTest, AFolderTooDeepForASocketAddressStillWorks)
{
	// sun_path holds 107 bytes; this folder's socket path is far longer.
	unsetenv("XDG_RUNTIME_DIR");
	// Each level adds a slash and 40 letters, so four add 164 characters, past the limit even
	// before the temporary folder's own path is counted.
	std::string deep = fFolder.Path();
	for (int level = 0; level < 4; level++)
		deep += "/" + std::string(40, char('a' + level));
	ASSERT_TRUE(std::filesystem::create_directories(deep));
	setenv("XDG_CACHE_HOME", deep.c_str(), 1);

	LaunchChannel first;
	ASSERT_EQ(first.Claim(kSignature), B_OK);
	ASSERT_GE(first.Listener(), 0);
	std::string folder = deep + "/vintoro-launch";
	int sockets = 0;
	// Counts sockets only, since other files may lie next to them. Finding one shows that the
	// socket is really in the deep folder and not in some shorter place.
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		sockets += entry.is_socket() ? 1 : 0;
	EXPECT_EQ(sockets, 1);

	LaunchChannel second;
	// The later launch has to reach the same long path to find the instance, so connecting is
	// tested as well as binding.
	ASSERT_EQ(second.Claim(kSignature), B_ALREADY_RUNNING);
	BMessage message(B_ARGV_RECEIVED);
	message.AddString("argv", "deep");
	ASSERT_EQ(LaunchChannel::WriteMessage(second.Connection(), message), B_OK);
	// One thread is enough: the connection already waits in the listener's queue and the message
	// in the socket's buffer.
	int accepted = accept(first.Listener(), nullptr, nullptr);
	ASSERT_GE(accepted, 0);
	EXPECT_TRUE(LaunchChannel::PeerIsThisUser(accepted));
	BMessage got;
	ASSERT_EQ(LaunchChannel::ReadMessage(accepted, &got), B_OK);
	EXPECT_STREQ(got.GetString("argv", ""), "deep");
	close(accepted);
	second.Close();

	// Removing the socket has to cope with the long path as well.
	first.Close();
	sockets = 0;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		sockets += entry.is_socket() ? 1 : 0;
	EXPECT_EQ(sockets, 0) << "the socket was left behind";
}

TEST_F(LaunchTest, TheFirstClaimListensAndLaterOnesConnect)
{
	LaunchChannel first;
	ASSERT_EQ(first.Claim(kSignature), B_OK);
	EXPECT_GE(first.Listener(), 0);

	LaunchChannel second;
	// Signatures are compared without regard to case, so this spelling has to lead to the same
	// socket.
	ASSERT_EQ(second.Claim("Application/X-VND.Vintoro-Launch-Test"), B_ALREADY_RUNNING);
	EXPECT_TRUE(LaunchChannel::PeerIsThisUser(second.Connection()));
	LaunchChannel other;
	EXPECT_EQ(other.Claim("application/x-vnd.vintoro-launch-other"), B_OK);
	EXPECT_NE(other.SocketPath(), first.SocketPath());

	// Closing gives the name up: the socket goes and the next claim listens.
	second.Close();
	first.Close();
	struct stat info;
	// SocketPath() still gives the old path after Close(), which lets the test look for what
	// should be gone.
	EXPECT_NE(lstat(first.SocketPath().c_str(), &info), 0);
	// The same object that was a client before can claim again after Close() and become the
	// listener.
	EXPECT_EQ(second.Claim(kSignature), B_OK);
}

TEST_F(LaunchTest, WhatADeadInstanceLeftIsTakenOver)
{
	std::string path = SocketPath();
	enum Leftover { kSocket, kFile, kNothing };
	// Each round starts with the name free, because both channels go out of scope at the end of
	// the round before. If a socket stayed behind, a later bind() or claim would show it.
	for (Leftover leftover : {kSocket, kFile, kNothing}) {
		if (leftover == kSocket) {
			// A crashed instance: bound, never unlinked, nobody listening.
			int stale = socket(AF_UNIX, SOCK_STREAM, 0);
			// Zeroed first, so that the path stays terminated when strncpy() copies one byte less
			// than the array holds.
			sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
			ASSERT_EQ(bind(stale, (sockaddr*)&address, sizeof(address)), 0);
			ASSERT_EQ(listen(stale, 1), 0);
			// Closing a bound socket does not remove its file, so the path remains and a
			// connection to it is refused.
			close(stale);
		} else if (leftover == kFile) {
			std::ofstream(path) << "not a socket";
		}
		LaunchChannel instance;
		ASSERT_EQ(instance.Claim(kSignature), B_OK) << leftover;
		LaunchChannel later;
		// Taking over must leave a working listener, not just a B_OK.
		EXPECT_EQ(later.Claim(kSignature), B_ALREADY_RUNNING) << leftover;
	}
}

TEST_F(LaunchTest, FramesAreCheckedOnRead)
{
	BMessage good(B_REFS_RECEIVED);
	good.AddString("name", "value");
	std::string body = flattened(good);
	// Read as a length, four 0xff bytes are 4294967295, far more than may be asked for.
	std::string tooLong(4, '\xff');
	// A stream that ends before the first byte is B_NOT_A_MESSAGE, so a reader can tell a proper
	// end from a broken frame, which is B_BAD_DATA. A frame is four bytes longer than its body, so
	// cutting it to body.size() loses the last four. The frame announcing 1048576 bytes is cut to
	// 10, which leaves 6 behind the length.
	struct Case {
		const char* what;
		std::string bytes;
		status_t status;
	} cases[] = {
	    {"a message", frame(body), B_OK},
	    {"nothing", "", B_NOT_A_MESSAGE},
	    {"a cut length", frame(body).substr(0, 2), B_BAD_DATA},
	    {"a cut message", frame(body).substr(0, body.size()), B_BAD_DATA},
	    {"length zero", frame(""), B_BAD_DATA},
	    {"a length past the limit", tooLong + body, B_BAD_DATA},
	    {"a length with nothing behind it", frame(std::string(1 << 20, 'x')).substr(0, 10),
	     B_BAD_DATA},
	    {"garbage", frame("garbage bytes, not a message"), B_BAD_DATA},
	    {"a message with bytes after it", frame(body + "junk"), B_BAD_DATA},
	};
	for (const Case& test : cases) {
		BMessage message;
		EXPECT_EQ(read_raw(test.bytes, &message), test.status) << test.what;
		if (test.status == B_OK) {
			EXPECT_EQ(message.what, uint32(B_REFS_RECEIVED));
			EXPECT_STREQ(message.GetString("name", ""), "value");
		}
	}
}

TEST_F(LaunchTest, OnlyLaunchMessagesAreTaken)
{
	// The file has to exist, because a ref is made from it.
	std::string document = fFolder.Write("document.txt", "text");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(document.c_str(), &ref), B_OK);
	BMessage refs(B_REFS_RECEIVED);
	refs.AddRef("refs", &ref);
	BMessage argv(B_ARGV_RECEIVED);
	argv.AddInt32("argc", 2);
	argv.AddString("argv", "/bin/program");
	argv.AddString("argv", "--option");
	argv.AddString("cwd", "/");
	BMessage relaunch(B_SILENT_RELAUNCH);
	BMessage quit(B_QUIT_REQUESTED);
	BMessage noRefs(B_REFS_RECEIVED);
	// The bad messages made from a good one differ from it in a single point, so that point alone
	// can be the reason for the refusal.
	BMessage refsAndMore(refs);
	refsAndMore.AddString("extra", "x");
	BMessage wrongRefs(B_REFS_RECEIVED);
	// The name is right but the field holds a string, so checking that "refs" exists would not be
	// enough.
	wrongRefs.AddString("refs", "/etc/passwd");
	BMessage wrongArgc(argv);
	// Two argv strings are there, so an argc of 5 contradicts them.
	wrongArgc.ReplaceInt32("argc", 5);
	BMessage relaunchWithData(B_SILENT_RELAUNCH);
	relaunchWithData.AddInt32("x", 1);
	// One bad message spoils the whole launch: refs followed by quit is refused although the refs
	// are good. A launch may hold two messages, but four are too many even when each is valid by
	// itself.
	struct Case {
		const char* what;
		std::vector<BMessage> messages;
		status_t status;
	} cases[] = {
	    {"documents", {refs}, B_OK},
	    {"documents and a command line", {refs, argv}, B_OK},
	    {"a bare relaunch", {relaunch}, B_OK},
	    {"nothing", {}, B_BAD_DATA},
	    {"another message", {quit}, B_BAD_DATA},
	    {"documents, then another message", {refs, quit}, B_BAD_DATA},
	    {"refs without refs", {noRefs}, B_BAD_DATA},
	    {"refs with more", {refsAndMore}, B_BAD_DATA},
	    {"refs of the wrong type", {wrongRefs}, B_BAD_DATA},
	    {"a wrong argc", {wrongArgc}, B_BAD_DATA},
	    {"a relaunch with data", {relaunchWithData}, B_BAD_DATA},
	    {"too many", {refs, refs, refs, refs}, B_BAD_DATA},
	};
	for (const Case& test : cases)
		EXPECT_EQ(receive_raw(test.messages), test.status) << test.what;
}

TEST_F(LaunchTest, ALaunchSaysWhatItCarries)
{
	std::string document = fFolder.Write("a document.txt", "text");
	char cwd[4096];
	// The current folder belongs to the whole process, so it is kept here and put back at the end
	// for the tests that follow.
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(fFolder.Path().c_str()), 0);
	std::vector<BMessage> messages;
	// A relative path becomes the document in this folder.
	SingleLaunch::LaunchMessages({"a document.txt"}, "/bin/program", &messages);
	// Every argument was an existing document, so the refs say it all and no command line is sent
	// along.
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(paths_of(messages), std::vector<std::string>{document});

	SingleLaunch::LaunchMessages({"a document.txt", "--option", "missing.txt"}, "/bin/program",
	                             &messages);
	// The same vector is passed again and holds two messages, not three, so LaunchMessages()
	// replaces what was in it.
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(paths_of(messages), std::vector<std::string>{document});
	const BMessage& argv = messages[1];
	EXPECT_EQ(argv.what, uint32(B_ARGV_RECEIVED));
	// The command line is sent whole: the program and all three arguments make 4, including the
	// document that also went as a ref. The file that does not exist is found here alone.
	EXPECT_EQ(argv.GetInt32("argc", 0), 4);
	EXPECT_STREQ(argv.GetString("argv", 0, ""), "/bin/program");
	EXPECT_STREQ(argv.GetString("argv", 2, ""), "--option");
	EXPECT_STREQ(argv.GetString("cwd", ""), fFolder.Path().c_str());

	// With no arguments there is still one message, because a launch without any would be refused
	// as bad data.
	SingleLaunch::LaunchMessages({}, "/bin/program", &messages);
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_EQ(messages[0].what, uint32(B_SILENT_RELAUNCH));
	ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(LaunchTest, ASecondLaunchHandsItsDocumentsToTheInstance)
{
	std::string first = fFolder.Write("first.txt", "1");
	std::string second = fFolder.Write("second.txt", "2");
	CollectorLooper target;
	SingleLaunch instance;
	ASSERT_EQ(instance.Start(kSignature, {first}), B_OK);
	// Start() only takes the name; launches are answered from Serve() on. That goes on in the
	// background, or the Start() below would wait for its answer in this same thread.
	ASSERT_EQ(instance.Serve(target.Messenger()), B_OK);

	SingleLaunch later;
	EXPECT_EQ(later.Start(kSignature, {second}), B_ALREADY_RUNNING);
	EXPECT_FALSE(later.IsListening());
	std::vector<BMessage> got = target.Messages().WaitFor(1);
	// Only the second document arrives. The instance's own arguments are not sent to its target.
	EXPECT_EQ(paths_of(got), std::vector<std::string>{second});

	// Once the instance stops, the next launch is the instance.
	instance.Stop();
	// The same object was turned away before and can start again.
	EXPECT_EQ(later.Start(kSignature, {second}), B_OK);
	EXPECT_TRUE(later.IsListening());
}

TEST_F(LaunchTest, AnInstanceThatLeavesBeforeAnsweringIsTakenOver)
{
	std::string document = fFolder.Write("document.txt", "1");
	// A bare channel listens but never accepts or answers, which makes it an instance stuck just
	// before leaving.
	LaunchChannel leaving;
	ASSERT_EQ(leaving.Claim(kSignature), B_OK);
	// Start() has not returned as long as this still holds B_NO_INIT.
	std::atomic<status_t> result{B_NO_INIT};
	SingleLaunch later;
	std::thread launch([&] { result = later.Start(kSignature, {document}); });
	// The launch has connected and waits for an answer that never comes.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(result.load(), B_NO_INIT);
	// Closing ends the waiting connection without an answer. The launch must take that as a sign
	// to try again, and it finds the name free.
	leaving.Close();
	launch.join();
	EXPECT_EQ(result.load(), B_OK);
	EXPECT_TRUE(later.IsListening());
}

TEST_F(LaunchTest, LaunchesAtTheSameMomentEndWithOneInstance)
{
	const int kLaunches = 8;
	std::vector<std::string> documents;
	for (int i = 0; i < kLaunches; i++)
		documents.push_back(fFolder.Write("document" + std::to_string(i) + ".txt", "x"));
	// Rounds stop at 20 or when three seconds are over, so a slow machine runs fewer of them. The
	// time is looked at between rounds only.
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	int rounds = 0;
	while (std::chrono::steady_clock::now() < end && rounds < 20) {
		rounds++;
		// Declared before the launches so that it is destroyed after them; the serving one still
		// sends to this looper.
		CollectorLooper target;
		std::vector<SingleLaunch> launches(kLaunches);
		// Each thread writes its own element, and the elements are read after the join, so no lock
		// is needed.
		std::vector<status_t> results(kLaunches, B_NO_INIT);
		std::atomic<bool> go{false};
		std::vector<std::thread> threads;
		for (int i = 0; i < kLaunches; i++) {
			threads.emplace_back([&, i] {
				// The threads wait here until all have been made, so that their claims fall as
				// close together as possible.
				while (!go)
					std::this_thread::yield();
				results[i] = launches[i].Start(kSignature, {documents[i]});
				// Serving has to begin in this thread, right after the claim. The other seven wait
				// for an answer inside Start(), so if it came after the joins below, they would
				// never end.
				if (results[i] == B_OK)
					launches[i].Serve(target.Messenger());
			});
		}
		go = true;
		for (std::thread& thread : threads)
			thread.join();
		int instances = 0;
		std::vector<std::string> expected;
		for (int i = 0; i < kLaunches; i++) {
			if (results[i] == B_OK)
				instances++;
			else {
				EXPECT_EQ(results[i], B_ALREADY_RUNNING);
				// The documents are numbered 0 to 7, so adding them by index already gives sorted
				// order. What arrives comes in any order and is sorted before the comparison.
				expected.push_back(documents[i]);
			}
		}
		ASSERT_EQ(instances, 1) << "round " << rounds;
		// One of the eight is the instance and sends nothing, so seven messages are due.
		std::vector<std::string> got = paths_of(target.Messages().WaitFor(kLaunches - 1));
		std::sort(got.begin(), got.end());
		EXPECT_EQ(got, expected) << "round " << rounds;
	}
}

TEST_F(LaunchTest, AnotherUsersListenerIsNeverTalkedTo)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as another user";
	// Also makes the private folder, which the chmod() calls below need.
	std::string path = SocketPath();
	// Another user's listener at the name (the folder opened up for it).
	ASSERT_EQ(chmod(fFolder.Path().c_str(), 0711), 0);
	ASSERT_EQ(chmod(fRuntime.c_str(), 0711), 0);
	ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
	// The child writes one byte once it listens, so the claim cannot run before the foreign socket
	// is in place.
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	if (child == 0) {
		close(ready[0]);
		if (setgid(65534) != 0 || setuid(65534) != 0)
			_exit(1);
		int listener = socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
		if (bind(listener, (sockaddr*)&address, sizeof(address)) != 0 || listen(listener, 4) != 0)
			_exit(1);
		if (write(ready[1], "r", 1) != 1)
			_exit(1);
		// Keeps the listener open until the parent kills this process.
		pause();
		_exit(0);
	}
	// With the parent's own writing end closed, read() returns 0 if the child gives up early, and
	// the test fails instead of hanging.
	close(ready[1]);
	char byte = 0;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	close(ready[0]);
	// The folders must be private again, or the claim would be turned down or moved because of
	// their modes and never meet the foreign socket.
	ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
	ASSERT_EQ(chmod(fRuntime.c_str(), 0700), 0);

	LaunchChannel channel;
	// B_OK and not B_ALREADY_RUNNING: a listener of another user does not count as the running
	// instance.
	EXPECT_EQ(channel.Claim(kSignature), B_OK);
	struct stat info;
	ASSERT_EQ(lstat(path.c_str(), &info), 0);
	// The path must now hold a new socket made by this user.
	EXPECT_EQ(info.st_uid, geteuid()) << "the socket is still the other user's";
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
}

TEST_F(LaunchTest, TheInstanceRefusesAnotherUser)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as another user";
	std::string document = fFolder.Write("document.txt", "1");
	std::string mine = fFolder.Write("mine.txt", "2");
	ASSERT_EQ(chmod(fFolder.Path().c_str(), 0755), 0);
	// The other user has to be able to reach and read the document, or no launch message could be
	// made from it.
	ASSERT_EQ(chmod(document.c_str(), 0644), 0);
	CollectorLooper target;
	SingleLaunch instance;
	ASSERT_EQ(instance.Start(kSignature, {}), B_OK);
	ASSERT_EQ(instance.Serve(target.Messenger()), B_OK);
	std::string path;
	{
		// Claims as a later launch would, only to learn the path. The block closes its connection
		// before the real launches come, since the instance deals with one at a time.
		LaunchChannel probe;
		ASSERT_EQ(probe.Claim(kSignature), B_ALREADY_RUNNING);
		path = probe.SocketPath();
	}
	// Let the other user reach the socket, as a careless setup might.
	ASSERT_EQ(chmod(fRuntime.c_str(), 0711), 0);
	ASSERT_EQ(chmod(Folder().c_str(), 0711), 0);
	// Connecting needs write permission on the socket and search permission on the folders above
	// it. With both given, the instance's own check of the peer is all that can refuse.
	ASSERT_EQ(chmod(path.c_str(), 0777), 0);
	bool refused = as_other_user([&] {
		int link = socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
		// A failed connection returns false, so being kept out by the file modes cannot pass for a
		// refusal by the instance.
		if (connect(link, (sockaddr*)&address, sizeof(address)) != 0)
			return false;
		std::vector<BMessage> messages;
		SingleLaunch::LaunchMessages({document}, "/bin/program", &messages);
		// B_INTERRUPTED here means that the connection ended without the instance's answer.
		return SingleLaunch::HandOver(link, messages, 5000000) == B_INTERRUPTED;
	});
	EXPECT_TRUE(refused) << "the other user's launch was answered";
	// Modes are put back first, because with an open runtime folder the next launch could look in
	// the cache folder, find no instance there and become one itself.
	ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
	ASSERT_EQ(chmod(fRuntime.c_str(), 0700), 0);

	// This user's launch still gets through, and is the only one that did.
	SingleLaunch later;
	EXPECT_EQ(later.Start(kSignature, {mine}), B_ALREADY_RUNNING);
	// The instance answers one launch at a time, so the refused one would be first.
	EXPECT_EQ(paths_of(target.Messages().WaitFor(1)), std::vector<std::string>{mine});
}

namespace
{

// A file carrying one resource block with the given flags resource.
std::string file_with_flags(const TempFolder& folder, const std::string& leaf,
                            const std::string& flags, const char* name = "BEOS:APP_FLAGS")
{
	using namespace resource_format;
	// The flags come first and the name with its closing zero byte directly behind them. With four
	// flag bytes, 4 is thus both the length of the flags and the position of the name.
	std::string data = flags + name + std::string(1, '\0');
	uint8_t entry[kEntrySize];
	Put32(entry, 'APPF');
	Put32(entry + 4, 1);
	Put32(entry + 8, 0);
	Put32(entry + 12, uint32_t(flags.size()));
	Put32(entry + 16, uint32_t(flags.size()));
	// The closing zero byte is in the data but not in this length: BEOS:APP_FLAGS counts as 14.
	Put32(entry + 20, uint32_t(strlen(name)));
	std::string block = data + std::string((const char*)entry, kEntrySize);
	uint8_t footer[kFooterSize];
	memcpy(footer, kMagic, sizeof(kMagic));
	// The size covers the block and the footer itself but not the program bytes in front, so it
	// leads from the end of the file back to where the block starts.
	Put64(footer + 8, block.size() + kFooterSize);
	Put32(footer + 16, 1);
	// The checksum is taken over the block alone, so it has to follow the last change to the
	// block.
	Put32(footer + 20, Crc32((const uint8_t*)block.data(), block.size()));
	// The footer must be the very end of the file, as a reader finds the resources from there and
	// not from the front.
	return folder.Write(leaf,
	                    "program bytes" + block + std::string((const char*)footer, kFooterSize));
}

} // namespace

TEST(AppFlagsTest, TheFlagsResourceDecidesSingleLaunch)
{
	TempFolder folder;
	// The flag bytes are given with an explicit length, because a string made from "\0\0\0\0"
	// alone would be empty. The lowest byte comes first: "\4\0\0\0" is the value 4, which sets
	// B_BACKGROUND_APP and leaves the launch mode at single.
	struct Case {
		const char* what;
		std::string path;
		uint32 flags;
		bool single;
	} cases[] = {
	    {"single", file_with_flags(folder, "single", std::string("\0\0\0\0", 4)), B_SINGLE_LAUNCH,
	     true},
	    {"multiple", file_with_flags(folder, "multiple", std::string("\1\0\0\0", 4)),
	     B_MULTIPLE_LAUNCH, false},
	    {"exclusive", file_with_flags(folder, "exclusive", std::string("\2\0\0\0", 4)),
	     B_EXCLUSIVE_LAUNCH, true},
	    {"single, in the background",
	     file_with_flags(folder, "background", std::string("\4\0\0\0", 4)),
	     B_SINGLE_LAUNCH | B_BACKGROUND_APP, true},
	    // Without a well-formed flags resource an application launches as often as asked.
	    {"no resources", folder.Write("plain", "program bytes"), B_MULTIPLE_LAUNCH, false},
	    {"a short resource", file_with_flags(folder, "short", std::string("\0\0", 2)),
	     B_MULTIPLE_LAUNCH, false},
	    {"another name", file_with_flags(folder, "named", std::string("\0\0\0\0", 4), "FLAGS"),
	     B_MULTIPLE_LAUNCH, false},
	};
	for (const Case& test : cases) {
		BResources resources;
		// A file without any resources still opens with B_OK, so it is AppFlags() that has to
		// settle on the default.
		ASSERT_EQ(resources.SetTo(test.path.c_str()), B_OK) << test.what;
		uint32 flags = SingleLaunch::AppFlags(&resources);
		EXPECT_EQ(flags, test.flags) << test.what;
		// An exclusive application counts as single launch too, and the background flag must not
		// change the answer.
		EXPECT_EQ(SingleLaunch::IsSingleLaunch(flags), test.single) << test.what;
	}
	// No resources object at all is treated like a file without the flags.
	EXPECT_EQ(SingleLaunch::AppFlags(NULL), uint32(B_MULTIPLE_LAUNCH));
}
