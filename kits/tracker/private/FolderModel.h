// The entries of one folder as a file panel lists them: read with the
// storage kit, filtered by kind, hidden-ness and the panel's filter, sorted
// folders first and then by name.
#ifndef _FOLDER_MODEL_H
#define _FOLDER_MODEL_H

#include <string>
#include <time.h>
#include <vector>

#include <Entry.h>

class BRefFilter;

namespace BPrivate
{

struct FolderEntry {
	entry_ref ref;
	std::string name;
	off_t size = 0;
	time_t modified = 0;
	// Of the entry a link points to.
	bool isDirectory = false;
};

class FolderModel
{
public:
	// Shown kinds: B_FILE_NODE lists files and folders (folders lead on);
	// B_DIRECTORY_NODE alone lists folders only.
	void SetNodeFlavors(uint32 flavors) { fFlavors = flavors; }
	uint32 NodeFlavors() const { return fFlavors; }
	void SetShowHidden(bool show) { fShowHidden = show; }
	bool ShowsHidden() const { return fShowHidden; }
	void SetRefFilter(BRefFilter* filter) { fFilter = filter; }

	// Reads folder; on failure the model keeps what it had.
	status_t SetTo(const entry_ref& folder);
	status_t Reload();
	const entry_ref& Folder() const { return fFolder; }
	// The folder above, or B_ENTRY_NOT_FOUND at the root.
	status_t GetParent(entry_ref* parent) const;

	int32 CountEntries() const { return int32(fEntries.size()); }
	const FolderEntry& EntryAt(int32 index) const { return fEntries[index]; }
	int32 IndexOf(const char* name) const;
	// Whether an entry of this kind may be chosen (not only entered).
	bool IsChoosable(const FolderEntry& entry) const;

	// Folders first, then names without regard to letter case.
	static bool Less(const FolderEntry& a, const FolderEntry& b);
	// The first entry from start on whose name begins with prefix, letter
	// case aside; -1 when none.
	static int32 FindPrefix(const std::vector<const FolderEntry*>& entries, const char* prefix,
	                        int32 start = 0);

private:
	bool _Accepts(const FolderEntry& entry);

	entry_ref fFolder;
	std::vector<FolderEntry> fEntries;
	uint32 fFlavors = B_FILE_NODE;
	bool fShowHidden = false;
	BRefFilter* fFilter = nullptr;
};

} // namespace BPrivate

#endif
