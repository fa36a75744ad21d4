// What a window opened with the desktop's applications: the private folder the
// entries were extracted into (made by the host, mode 0700, removed with this),
// each opened entry's file and how it was when last looked at, and the watcher
// that tells the window when one of them is written. Lives on the window's
// thread; only the watcher has a thread of its own.
#ifndef T_OPENED_ENTRIES_H
#define T_OPENED_ENTRIES_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Entry.h>
#include <Messenger.h>
#include <SupportDefs.h>

namespace BPrivate
{
class FileWatcher;
}

// Posted by the watcher to the view, with "path": an opened file was written.
enum { MSG_OPENED_FILE_CHANGED = 'eopc' };

class TOpenedEntries
{
public:
	struct Opened {
		entry_ref archive;
		std::string entry; // the entry's path in the archive
		std::string file;  // where it was extracted
		// The file as last seen: a change is a difference from this.
		int64 size = -1;
		int64 modified = 0;
		int64 changed = 0;
		uint64 inode = 0;
	};

	explicit TOpenedEntries(const BMessenger& watcherTarget);
	~TOpenedEntries();

	// A new folder of its own below the private folder, for one extraction.
	status_t NewFolder(std::string* folder);
	// The private folder; empty before the first NewFolder.
	const std::string& Folder() const { return fFolder; }

	// The file extracted earlier for entry of archive, when it is still there.
	const Opened* Find(const entry_ref& archive, const std::string& entry) const;
	// Keeps file as entry's; watch has the watcher tell when it is written.
	void Add(const entry_ref& archive, const std::string& entry, const std::string& file,
	         bool watch);
	Opened* ForFile(const std::string& file);
	// Whether the file differs from when it was last seen, and seeing it now.
	static bool Differs(const Opened& opened);
	static void Remember(Opened* opened);

	// The save's hook: these files take the place of their entries' melted copies.
	void Replace(const std::string& entry, const std::string& file);
	void ClearReplacements() { fReplacements.clear(); }
	status_t PutReplacements(const std::string& meltFolder) const;

	// How many change messages the watcher posted (for tests).
	int64 ChangesPosted() const;

private:
	BMessenger fTarget;
	std::unique_ptr<BPrivate::FileWatcher> fWatcher;
	std::string fFolder;
	int32 fNextFolder = 1;
	std::vector<Opened> fOpened;
	std::map<std::string, std::string> fReplacements;
};

#endif
