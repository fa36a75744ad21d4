/*
 * Keeps the files a window extracted for other programs and tells whether they changed since.
 * NewFolder gives each extraction a place of its own, Add records a file with its state at that
 * moment and may have it watched, and Differs compares a later look with that record. For a save,
 * Replace collects files and PutReplacements copies them over the unpacked entries.
 */
#include "TOpenedEntries.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <ErrnoStatus.h>
#include <FileWatcher.h>

#include "SaveSupport.h"

namespace
{
int64 nanoseconds(const timespec& time)
{
	return int64(time.tv_sec) * 1000000000 + time.tv_nsec;
}
} // namespace

TOpenedEntries::TOpenedEntries(const BMessenger& watcherTarget) : fTarget(watcherTarget) {}

TOpenedEntries::~TOpenedEntries()
{
	// The watcher stops before the files it watches go.
	fWatcher.reset();
	if (!fFolder.empty())
		save_support::remove_tree(fFolder);
}

status_t TOpenedEntries::NewFolder(std::string* folder)
{
	if (fFolder.empty()) {
		status_t status = save_support::make_tmp_folder(&fFolder);
		if (status != B_OK) {
			// Left empty on failure, so the next call tries again.
			fFolder.clear();
			return status;
		}
	}
	// Numbered, so that two entries of one name never meet.
	for (;; fNextFolder++) {
		std::string path = fFolder + "/" + std::to_string(fNextFolder);
		if (mkdir(path.c_str(), 0700) == 0) {
			// The return skips the loop's own increment. With 1 and 2 taken, folder 3 is made and
			// the next search starts at 4.
			fNextFolder++;
			*folder = path;
			return B_OK;
		}
		if (errno != EEXIST)
			return status_for_errno(errno);
	}
}

// The pointer goes into fOpened: a later Add may move the records and leave it dangling.
const TOpenedEntries::Opened* TOpenedEntries::Find(const entry_ref& archive,
                                                   const std::string& entry) const
{
	for (const Opened& opened : fOpened) {
		struct stat st;
		if (opened.archive == archive && opened.entry == entry &&
		    lstat(opened.file.c_str(), &st) == 0)
			return &opened;
	}
	return nullptr;
}

void TOpenedEntries::Add(const entry_ref& archive, const std::string& entry,
                         const std::string& file, bool watch)
{
	Opened opened;
	opened.archive = archive;
	opened.entry = entry;
	opened.file = file;
	Remember(&opened);
	fOpened.push_back(opened);
	if (!watch)
		return;
	if (fWatcher == nullptr)
		fWatcher.reset(new BPrivate::FileWatcher(fTarget, MSG_OPENED_FILE_CHANGED));
	fWatcher->Watch(file);
}

TOpenedEntries::Opened* TOpenedEntries::ForFile(const std::string& file)
{
	for (Opened& opened : fOpened) {
		if (opened.file == file)
			return &opened;
	}
	return nullptr;
}

bool TOpenedEntries::Differs(const Opened& opened)
{
	struct stat st;
	if (stat(opened.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	// The change time shows a write whose modification time was set back; the inode shows a file
	// replaced under its name.
	return int64(st.st_size) != opened.size || nanoseconds(st.st_mtim) != opened.modified ||
	       nanoseconds(st.st_ctim) != opened.changed || uint64(st.st_ino) != opened.inode;
}

void TOpenedEntries::Remember(Opened* opened)
{
	struct stat st;
	// On failure the old record stays. A new one has size -1, which no file has, so Differs
	// reports the file once stat finds it.
	if (stat(opened->file.c_str(), &st) != 0)
		return;
	opened->size = st.st_size;
	opened->modified = nanoseconds(st.st_mtim);
	opened->changed = nanoseconds(st.st_ctim);
	opened->inode = st.st_ino;
}

void TOpenedEntries::Replace(const std::string& entry, const std::string& file)
{
	fReplacements[entry] = file;
}

status_t TOpenedEntries::PutReplacements(const std::string& meltFolder) const
{
	// The first failure ends the loop, with the earlier entries already replaced.
	for (const auto& [entry, file] : fReplacements) {
		std::string melted = meltFolder + "/" + entry;
		// The melted copy goes first: a link there is never written through.
		if (unlink(melted.c_str()) != 0 && errno != ENOENT)
			return status_for_errno(errno);
		std::error_code error;
		std::filesystem::copy_file(file, melted, error);
		if (error)
			return status_for_errno(error.value());
	}
	return B_OK;
}

int64 TOpenedEntries::ChangesPosted() const
{
	return fWatcher != nullptr ? fWatcher->Posted() : 0;
}
