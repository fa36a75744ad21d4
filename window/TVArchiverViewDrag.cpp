// Dragging entries out of the list to other programs. The selected entries (a folder with
// everything below it) are extracted into the window's private folder first, so that any
// target can copy them from the file list; a target that names the place itself
// (XdndDirectSave) has them moved there instead. Extracting at the drop would make the
// display wait for this thread, which may itself be waiting for the display (a password,
// the progress window).
#include "TVArchiverView.h"

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <ColumnListView.h>
#include <Entry.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "SaveSupport.h"
#include "TNorpaArchiver.h"
#include "TProgressWindow.h"
#include "TVArchiverViewSupport.h"

namespace
{
bool is_folder_key(const char* key)
{
	size_t length = strlen(key);
	return length > 0 && key[length - 1] == '/';
}

// Whether a folder in folders holds path (at any depth).
bool below_any(const std::string& path, const std::set<std::string>& folders)
{
	for (size_t slash = path.find('/'); slash != std::string::npos && slash + 1 < path.size();
	     slash = path.find('/', slash + 1))
		if (folders.count(path.substr(0, slash + 1)) > 0)
			return true;
	return false;
}

std::string without_slash(std::string path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	return path;
}
} // namespace

bool TVArchiverView::PrepareDragOut(BMessage* drag)
{
	std::vector<const TItemInfo*> rows;
	std::set<std::string> folders;
	for (int32 n = 0;; n++) {
		int32 row = CLView->CurrentSelection(n);
		if (row < 0)
			break;
		const TItemInfo& info = Infos[DispOrder[row]];
		rows.push_back(&info);
		if (info.mIsArcEntry && is_folder_key(info.mInfo.mPath))
			folders.insert(info.mInfo.mPath);
	}
	if (rows.empty())
		return false;

	// What to extract: the rows and everything below their folders.
	std::vector<const char*> entries;
	for (const TItemInfo* info : rows)
		if (info->mIsArcEntry && !below_any(info->mInfo.mPath, folders))
			entries.push_back(info->mInfo.mPath);
	if (!folders.empty()) {
		for (const TItemInfo& info : Infos)
			if (info.mIsArcEntry && below_any(info.mInfo.mPath, folders))
				entries.push_back(info.mInfo.mPath);
	}

	std::string folder;
	if (!entries.empty()) {
		if (CurArchiver == NULL || CurArchiver == InternalArchiver)
			return false;
		status_t status = DragFolder.NewDrag(&folder);
		if (status != B_OK) {
			ShowMeltFailure(FailureReason(NULL, status, save_support::temp_root()), B_OK, folder);
			return false;
		}
		TProgressSession progress(Window(), CurArchiver, PROGRESS_EXTRACTING);
		progress.SetDestination(folder);
		view_support::PasswordScope password(Passwords.get(), &progress);
		// The drop keeps each entry's place below its folder; the setting is for extraction.
		bool junk = CurArchiver->JunkPathsInMelting();
		CurArchiver->SetJunkPathsInMelting(false);
		status = CurArchiver->Melt(entries, folder.c_str());
		CurArchiver->SetJunkPathsInMelting(junk);
		std::string reason = status != B_OK ? FailureReason(CurArchiver, status, folder) : "";
		if (password.Canceled()) {
			progress.EndAnswered();
			return false;
		}
		if (progress_end(&progress, CurArchiver, status, B_OK))
			return false;
		if (status != B_OK) {
			ShowMeltFailure(reason, B_OK, folder);
			return false;
		}
	}

	bool ownCopies = true;
	int32 refs = 0;
	for (const TItemInfo* info : rows) {
		std::string path;
		if (!info->mIsArcEntry) {
			path = static_cast<const char*>(info->mFilePath);
			ownCopies = false;
		} else if (!below_any(info->mInfo.mPath, folders))
			path = folder + "/" + without_slash(info->mInfo.mPath);
		else
			continue;
		entry_ref ref;
		if (get_ref_for_path(path.c_str(), &ref) == B_OK && drag->AddRef("refs", &ref) == B_OK)
			refs++;
	}
	// The user's own plain files are never moved away.
	drag->AddBool(B_DRAG_DIRECT_SAVE, ownCopies);
	return refs > 0;
}

void TVArchiverView::DragSelectedOut(BPoint where)
{
	BMessage drag(B_SIMPLE_DATA);
	if (!PrepareDragOut(&drag))
		return;

	// A long extraction may outlast the press: a drag without the button held would hang on
	// the pointer until the next click.
	BPoint pointer;
	uint32 buttons = 0;
	CLView->GetMouse(&pointer, &buttons, false);
	if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0)
		return;

	int32 row = CLView->IndexOf(where);
	BRect frame = row >= 0 ? CLView->ItemFrame(row) : BRect(where, where);
	CLView->DragMessage(&drag, frame);
}
