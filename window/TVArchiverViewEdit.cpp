// Changing the entries: deleting them, adding dropped folders, reading their names in
// another charset.
#include "TVArchiverView.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_set>

#include <ColumnListView.h>
#include <Path.h>

#include "Globals.h"
#include "MessageCodes.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"
#include "TVArchiverLLM.h"
#include "TVArchiverViewSupport.h"

// Changes the view's records in memory: rows and folders are deleted, files from a dropped folder
// are added, and names are read again in another charset. Each edit reworks Infos, then calls
// DuplicateInfos, AddListItems and SortBy in that order, so that the rows point at the right
// records again. Deleted archive entries are also noted in DeletedEntries. SaveArc melts the whole
// archive and then calls LeaveOutDeleted, which takes the noted entries out of the melt folder
// before anything is frozen.
static_assert(CLV_DELETE_SELECTION == MSG_DELETE_ENTRIES, "the Delete key asks for a deletion");

namespace
{
bool is_folder_path(const char* path)
{
	size_t length = strlen(path);
	return length > 0 && path[length - 1] == '/';
}

// Strips every trailing slash, so "docs//" becomes "docs" and "/" becomes "", which melted_place
// refuses.
std::string without_slash(std::string path)
{
	while (!path.empty() && path.back() == '/')
		path.pop_back();
	return path;
}

// A melted entry's place below folder, or "" when its name could lead out of it or
// through a link: only the melt folder's own files are removed.
std::string melted_place(const std::string& folder, const std::string& entry)
{
	if (entry.empty() || entry[0] == '/')
		return std::string();
	std::string place = folder;
	size_t at = 0;
	// The bound includes the end, so a trailing slash yields one more, empty part and is refused:
	// callers strip it first. "a/b" gives "a", then "b", and stops with at at 4.
	while (at <= entry.size()) {
		size_t end = entry.find('/', at);
		if (end == std::string::npos)
			end = entry.size();
		std::string part = entry.substr(at, end - at);
		if (part == ".." || part == "." || part.empty())
			return std::string();
		place += "/" + part;
		struct stat st;
		// Every part but the last must be a real directory; lstat does not follow links, so a link
		// here fails the test. The last part is left for the caller to look up.
		if (end < entry.size() && (lstat(place.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
			return std::string();
		at = end + 1;
	}
	return place;
}

// Replaces the first occurrence only; a text without the token stays as it is.
void replace_token(std::string* text, const char* token, const std::string& value)
{
	size_t at = text->find(token);
	if (at != std::string::npos)
		text->replace(at, strlen(token), value);
}

void show_text(const std::string& title, std::string text)
{
	view_support::show_warning(title, text.c_str());
}
} // namespace

void TVArchiverView::DeleteSelectedEntries()
{
	int32 rows = CLView->CountItems();
	// Marked by record index, not by row, so Infos keeps its positions while DispOrder is still
	// being used to look records up.
	std::vector<char> gone(Infos.size(), 0);
	std::unordered_set<std::string> folders;
	bool any = false;
	for (int32 row = 0; row < rows && size_t(row) < DispOrder.size(); row++) {
		CLVListItem* item = CLView->ItemAt(row);
		if (item == NULL || !item->IsSelected())
			continue;
		int32 index = DispOrder[row];
		gone[index] = 1;
		any = true;
		if (is_folder_path(Infos[index].mInfo.mPath))
			folders.insert(Infos[index].mInfo.mPath);
	}
	if (!any)
		return;
	// A folder goes with everything below it, as in a file manager.
	if (!folders.empty()) {
		for (size_t i = 0; i < Infos.size(); i++) {
			if (gone[i])
				continue;
			const std::string path = Infos[i].mInfo.mPath;
			// Tries each parent prefix: "docs/sub/a.txt" is looked up as "docs/", then
			// "docs/sub/". A slash at the very end is skipped, so a folder is not tested against
			// itself.
			for (size_t slash = path.find('/');
			     slash != std::string::npos && slash + 1 < path.size();
			     slash = path.find('/', slash + 1)) {
				if (folders.count(path.substr(0, slash + 1)) != 0) {
					gone[i] = 1;
					break;
				}
			}
		}
	}
	// Closes the gaps in place and keeps the order: with the middle one of three records gone,
	// record 2 moves to slot 1 and kept ends at 2.
	size_t kept = 0;
	for (size_t i = 0; i < Infos.size(); i++) {
		if (gone[i]) {
			// Only archive entries are noted, since a save would melt them again. A plain file is
			// in the archive-to-be through its record alone.
			if (Infos[i].mIsArcEntry)
				DeletedEntries.push_back({Infos[i].mInfo.mExtra1, Infos[i].mInfo.mPath});
			continue;
		}
		if (kept != i)
			Infos[kept] = std::move(Infos[i]);
		kept++;
	}
	// The rows find their records by index: they are made again for what is left.
	CLView->MakeEmpty();
	// The list keeps pointers into Items, so it has to be emptied before they are destroyed.
	Items.clear();
	Infos.resize(kept);
	DuplicateInfos();
	AddListItems();
	SortBy(CurrentSortKey(), CurrentSortDescending());
	Changed = true;
}

// Works on the melted copies, by path. The first removal that fails ends it with B_IO_ERROR, which
// makes SaveArc give up before the target is replaced.
status_t TVArchiverView::LeaveOutDeleted(const std::string& meltFolder)
{
	if (DeletedEntries.empty())
		return B_OK;
	// What is kept, and the folders it lies in: a deleted name that another entry still
	// uses (the same name twice, or a folder with kept entries below) stays melted.
	std::unordered_set<std::string> kept;
	for (const TItemInfo& info : Infos) {
		if (!info.mIsArcEntry)
			continue;
		std::string path = without_slash(info.mInfo.mPath);
		// Adds the parent folders too: a kept "docs/sub/a.txt" protects "docs" and "docs/sub" from
		// a deleted folder entry of that name.
		for (size_t slash = path.find('/'); slash != std::string::npos;
		     slash = path.find('/', slash + 1))
			kept.insert(path.substr(0, slash));
		kept.insert(path);
	}
	for (const DeletedEntry& entry : DeletedEntries) {
		std::string path = without_slash(entry.path);
		if (kept.count(path) != 0)
			continue;
		std::string place = melted_place(meltFolder, path);
		struct stat st;
		// A place already gone is normal: removing a deleted folder takes its contents along
		// before their own entries come up.
		if (place.empty() || lstat(place.c_str(), &st) != 0)
			continue;
		std::error_code error;
		// The lstat result decides, so a link to a directory is unlinked itself and its target is
		// left alone.
		if (S_ISDIR(st.st_mode))
			std::filesystem::remove_all(place, error);
		else if (unlink(place.c_str()) != 0)
			error = std::error_code(errno, std::generic_category());
		if (error)
			return B_IO_ERROR;
	}
	return B_OK;
}

// Returns false, with the records untouched, when the folder itself cannot be listed. Trouble
// further down only brings warnings: what could be read is added and the result is true.
bool TVArchiverView::AddFolder(const entry_ref& ref)
{
	TNorpaInternalRawArchiver* raw = dynamic_cast<TNorpaInternalRawArchiver*>(InternalArchiver);
	BPath path(&ref);
	if (raw == NULL || path.InitCheck() != B_OK)
		return false;
	std::vector<TIndividualInfo> found;
	std::vector<std::string> paths;
	TNorpaInternalRawArchiver::FolderTrouble trouble;
	status_t status = raw->ListFolder(path.Path(), &found, &paths, &trouble);
	std::string name = ref.name != NULL ? ref.name : path.Path();
	if (status != B_OK) {
		std::string text =
		    gLLM.Text(LLM_FOLDER_UNREADABLE, "フォルダ「{name}」を読めませんでした。");
		replace_token(&text, "{name}", name);
		show_text(AlertTitle(), text);
		return false;
	}
	SetCurArcverAndArc(InternalArchiver, entry_ref());
	Infos.reserve(Infos.size() + found.size());
	// found and paths run in parallel: paths[i] is the file on disk for the entry found[i].
	for (size_t i = 0; i < found.size(); i++) {
		Infos.emplace_back();
		TItemInfo& record = Infos.back();
		// This flag makes SaveArc freeze the record from mFilePath instead of looking for it in
		// the melt folder.
		record.mIsArcEntry = false;
		record.mFilePath = paths[i].c_str();
		record.mInfo = found[i];
	}
	DuplicateInfos();
	AddListItems();
	SortBy(CurrentSortKey(), CurrentSortDescending());
	Changed = true;
	if (trouble.unreadableCount > 0) {
		std::string text = gLLM.Text(LLM_FOLDER_PARTLY_UNREADABLE,
		                             "「{name}」の中の {count} 個のフォルダを読めませんでした。"
		                             "その中のファイルは追加されていません。\n最初のもの：{first}");
		replace_token(&text, "{name}", name);
		replace_token(&text, "{count}", std::to_string(trouble.unreadableCount));
		replace_token(&text, "{first}", trouble.unreadable);
		show_text(AlertTitle(), text);
	}
	if (trouble.tooLong + trouble.special > 0) {
		std::string text = gLLM.Text(LLM_FOLDER_LEFT_OUT,
		                             "「{name}」の中の {count} 個のファイルは追加されていません。"
		                             "名前が長すぎるか、書庫に入らない種類（デバイスなど）です。");
		replace_token(&text, "{name}", name);
		replace_token(&text, "{count}", std::to_string(trouble.tooLong + trouble.special));
		show_text(AlertTitle(), text);
	}
	return true;
}

// Both results are left as they were when false is returned.
bool TVArchiverView::NameCharsets(std::vector<std::string>* charsets, std::string* detected)
{
	if (charsets == NULL || detected == NULL || CurArchiver == NULL ||
	    CurArchiver == InternalArchiver || view_support::is_empty_ref(CurArcRef))
		return false;
	norpa_name_charsets offered;
	if (CurArchiver->Perform(NORPA_PERFORM_NAME_CHARSETS, &offered) != B_OK || offered.count <= 0)
		return false;
	charsets->clear();
	detected->clear();
	// Bounded by the array as well as by the count the archiver reports. If current matches none
	// of the names read, detected stays empty.
	for (int32 i = 0; i < offered.count && i < norpa_name_charsets::kMax; i++) {
		// Ends each name within its buffer before it is used as a string.
		offered.names[i][sizeof(offered.names[i]) - 1] = '\0';
		charsets->push_back(offered.names[i]);
		if (i == offered.current)
			*detected = offered.names[i];
	}
	return true;
}

// Nothing is dropped until the archiver has accepted the charset, so a refusal leaves the list as
// it is.
void TVArchiverView::ReadNamesAs(const char* charset)
{
	if (charset == NULL || CurArchiver == NULL || CurArchiver == InternalArchiver ||
	    view_support::is_empty_ref(CurArcRef))
		return;
	if (CurArchiver->Perform(NORPA_PERFORM_SET_NAME_CHARSET, const_cast<char*>(charset)) != B_OK)
		return;
	// The archive is listed again; dropped plain files and deletions not yet saved stay.
	std::vector<TItemInfo> plain;
	// Copied out first, because ClearInfos forgets plain files too and listing the archive cannot
	// bring them back.
	for (const TItemInfo& info : Infos) {
		if (!info.mIsArcEntry)
			plain.push_back(info);
	}
	std::vector<DeletedEntry> deleted;
	deleted.swap(DeletedEntries);
	bool changed = Changed;
	ClearInfos();
	AddArc(CurArcRef, CurArchiver);
	DeletedEntries.clear();
	if (!deleted.empty()) {
		// Deletions are matched by the archiver's index, as the paths may read differently now.
		// They are noted again with their new paths, which LeaveOutDeleted needs to find the
		// melted files.
		std::unordered_set<int32> indexes;
		for (const DeletedEntry& entry : deleted)
			indexes.insert(entry.index);
		size_t kept = 0;
		for (size_t i = 0; i < Infos.size(); i++) {
			if (indexes.count(Infos[i].mInfo.mExtra1) != 0) {
				DeletedEntries.push_back({Infos[i].mInfo.mExtra1, Infos[i].mInfo.mPath});
				continue;
			}
			if (kept != i)
				Infos[kept] = std::move(Infos[i]);
			kept++;
		}
		Infos.resize(kept);
	}
	// Put back only after the deletions are matched, since that loop compares mExtra1 without
	// checking mIsArcEntry. Plain files therefore end up behind the archive's entries in record
	// order.
	for (TItemInfo& info : plain)
		Infos.push_back(std::move(info));
	// Records were removed and appended since the listing, so the rows are built afresh from the
	// final Infos.
	CLView->MakeEmpty();
	Items.clear();
	DuplicateInfos();
	AddListItems();
	SortBy(CurrentSortKey(), CurrentSortDescending());
	// The names read otherwise are no change to the archive until it is saved.
	Changed = changed;
}
