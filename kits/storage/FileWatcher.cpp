// Watching files for changes with inotify, told to a looper by messages.
#include "FileWatcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <Message.h>

namespace BPrivate
{

namespace
{
// How soon a message the full queue refused is offered again.
const int kRetryMilliseconds = 50;
// IN_CLOSE_WRITE reports a finished write; IN_MOVED_TO catches programs that save to a temporary
// file and rename it over the old one.
const uint32 kEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

std::string folder_of(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	return slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

// target, what and both descriptors are set before the thread starts and then only read, so they
// need no lock. The two containers are guarded by lock, and posted is atomic.
struct FileWatcher::Data {
	BMessenger target;
	uint32 what;
	int inotify = -1;
	int wake = -1;
	std::thread thread;
	std::atomic<int64> posted{0};

	// Shared with Watch's callers.
	std::mutex lock;
	std::map<int, std::string> folders; // watch descriptor -> folder
	std::set<std::string> files;

	void Run();
	// The watched files among the events in buffer.
	void Collect(const char* buffer, ssize_t length, std::set<std::string>* changed);
};

void FileWatcher::Data::Collect(const char* buffer, ssize_t length, std::set<std::string>* changed)
{
	std::lock_guard<std::mutex> guard(lock);
	for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
		const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
		// A record is the header plus len bytes of padded name, so the step differs between
		// events. An event without a name concerns the folder itself.
		at += sizeof(inotify_event) + event->len;
		if (event->len == 0 || (event->mask & kEvents) == 0)
			continue;
		auto folder = folders.find(event->wd);
		if (folder == folders.end())
			continue;
		std::string path = folder->second + "/" + event->name;
		if (files.count(path) != 0)
			changed->insert(path);
	}
}

void FileWatcher::Data::Run()
{
	// Being a set, it holds a file once however often it changes while the target's queue is full.
	std::set<std::string> pending;
	alignas(inotify_event) char buffer[16 * 1024];
	bool gone = false;
	for (;;) {
		pollfd fds[2] = {{wake, POLLIN, 0}, {inotify, POLLIN, 0}};
		// With nothing pending the thread sleeps until a descriptor is ready; otherwise it wakes
		// after 50 ms at the latest to offer the messages again.
		int ready = poll(fds, 2, pending.empty() ? -1 : kRetryMilliseconds);
		if (ready < 0 && errno != EINTR)
			return;
		// Tested before anything is sent, so a full queue cannot hold up the destructor; pending
		// paths are dropped.
		if (fds[0].revents != 0)
			return;
		if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
			ssize_t got = read(inotify, buffer, sizeof(buffer));
			if (got > 0)
				Collect(buffer, got, &pending);
		}
		for (auto path = pending.begin(); path != pending.end() && !gone;) {
			BMessage message(what);
			message.AddString("path", path->c_str());
			// Never waits for the target: a full queue is tried again later.
			status_t status = target.SendMessage(&message, (BHandler*)NULL, 0);
			if (status == B_WOULD_BLOCK || status == B_TIMED_OUT)
				break;
			if (status == B_OK)
				posted++;
			else
				gone = true;
			path = pending.erase(path);
		}
		// After any other error nothing more is sent, but the thread goes on emptying inotify
		// until it is woken to stop.
		if (gone)
			pending.clear();
	}
}

FileWatcher::FileWatcher(const BMessenger& target, uint32 what) : fData(new Data)
{
	fData->target = target;
	fData->what = what;
	fData->inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	fData->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	// Without a thread InitCheck gives B_NO_INIT, and the destructor closes whichever descriptor
	// was made.
	if (fData->inotify < 0 || fData->wake < 0)
		return;
	Data* data = fData.get();
	fData->thread = std::thread([data] { data->Run(); });
}

FileWatcher::~FileWatcher()
{
	// Run must be woken and joined before the descriptors it polls are closed.
	if (fData->thread.joinable()) {
		uint64_t one = 1;
		while (write(fData->wake, &one, sizeof(one)) < 0 && errno == EINTR) {
		}
		fData->thread.join();
	}
	if (fData->inotify >= 0)
		close(fData->inotify);
	if (fData->wake >= 0)
		close(fData->wake);
}

status_t FileWatcher::InitCheck() const
{
	return fData->thread.joinable() ? B_OK : B_NO_INIT;
}

status_t FileWatcher::Watch(const std::string& path)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	if (path.empty() || path[0] != '/' || path.back() == '/')
		return B_BAD_VALUE;
	std::string folder = folder_of(path);
	// Held until folders has the new descriptor, so Collect cannot look up an early event in vain.
	std::lock_guard<std::mutex> guard(fData->lock);
	int descriptor = inotify_add_watch(fData->inotify, folder.c_str(), kEvents | IN_ONLYDIR);
	if (descriptor < 0)
		return errno == ENOENT || errno == ENOTDIR ? status_t(B_ENTRY_NOT_FOUND)
		                                           : status_t(B_ERROR);
	fData->folders[descriptor] = folder;
	fData->files.insert(path);
	return B_OK;
}

int64 FileWatcher::Posted() const
{
	return fData->posted.load();
}

} // namespace BPrivate
