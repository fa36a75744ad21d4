// Tells a looper when watched files change, without the looper ever waiting
// for it. A thread of its own reads inotify on the files' folders and posts
// one message (what, with "path") to the target for a watched file that was
// written and closed, or that a rename put in place (as editors save). Changes
// that arrive together are told once. When the target's queue is full the
// message waits here and is sent again soon; once the target is gone nothing
// more is sent. Watch may be called from any thread; the destructor stops
// the thread and must not run on it.
#ifndef _FILE_WATCHER_H
#define _FILE_WATCHER_H

#include <memory>
#include <string>

#include <Messenger.h>
#include <SupportDefs.h>

namespace BPrivate
{

class FileWatcher
{
public:
	FileWatcher(const BMessenger& target, uint32 what);
	~FileWatcher();

	FileWatcher(const FileWatcher&) = delete;
	FileWatcher& operator=(const FileWatcher&) = delete;

	status_t InitCheck() const;
	// path is absolute; its folder must exist.
	status_t Watch(const std::string& path);
	// How many messages were posted so far (for tests).
	int64 Posted() const;

private:
	struct Data;
	std::unique_ptr<Data> fData;
};

} // namespace BPrivate

#endif
