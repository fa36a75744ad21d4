// Opening entries with the desktop's applications: the selected entries are
// extracted through the reader into the window's private folder and handed to
// the default application of their type; a plain file opens as it is. When an
// opened entry of an archive the add-on can write is written, the window asks
// whether to update the archive and saves it as "S・圧縮保存" does, with the
// written file in the entry's place.
#include "TVArchiverView.h"

#include <string.h>
#include <sys/stat.h>

#include <set>

#include <ColumnListView.h>
#include <Messenger.h>
#include <Roster.h>
#include <Window.h>

#include "AlertUtils.h"
#include "Globals.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"
#include "TOpenedEntries.h"
#include "TProgressWindow.h"
#include "TVArchiverViewSupport.h"

namespace
{
// More rows than this at once is far more likely a slip than a wish.
const size_t kMostOpened = 10;

void replace_token(std::string* text, const char* token, const std::string& value)
{
	size_t at = text->find(token);
	if (at != std::string::npos)
		text->replace(at, strlen(token), value);
}

std::string leaf_of(std::string path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	size_t slash = path.find_last_of('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path the archiver's own check would refuse to extract must not be
// looked for outside the private folder either.
bool stays_inside(const std::string& entry)
{
	if (entry.empty() || entry[0] == '/')
		return false;
	size_t start = 0;
	while (start <= entry.size()) {
		size_t slash = entry.find('/', start);
		if (slash == std::string::npos)
			slash = entry.size();
		if (entry.compare(start, slash - start, "..") == 0)
			return false;
		start = slash + 1;
	}
	return true;
}

struct ToOpen {
	std::string name;  // as the user knows it
	std::string entry; // the entry's path, empty for a plain file
	std::string file;
	bool folder = false;
};
} // namespace

bool TVArchiverView::CanUpdateArchive() const
{
	if (CurArchiver == NULL || CurArchiver == InternalArchiver ||
	    dynamic_cast<TNorpaInternalRawArchiver*>(CurArchiver) != NULL ||
	    view_support::is_empty_ref(CurArcRef))
		return false;
	int32 count = 0;
	return CurArchiver->OutputFormats(&count) != NULL && count > 0;
}

void TVArchiverView::OpenSelectedEntries()
{
	std::vector<int32> rows;
	for (int32 i = 0; i < CLView->CountItems(); i++) {
		if (CLView->ItemAt(i)->IsSelected())
			rows.push_back(DispOrder[i]);
	}
	if (rows.empty())
		return;
	if (rows.size() > kMostOpened) {
		std::string text = gLLM.Text(LLM_OPEN_TOO_MANY, "一度に開けるのは {count} 個までです。");
		replace_token(&text, "{count}", std::to_string(kMostOpened));
		view_support::show_warning(AlertTitle(), text.c_str());
		return;
	}
	if (Opened == nullptr)
		Opened.reset(new TOpenedEntries(BMessenger(this)));

	std::vector<ToOpen> opening;
	std::vector<std::string> melting;
	std::set<std::string> meltingSet;
	auto melt = [&](const std::string& entry) {
		if (meltingSet.insert(entry).second)
			melting.push_back(entry);
	};
	std::vector<std::string> refused;
	for (int32 row : rows) {
		const TItemInfo& info = Infos[row];
		ToOpen item;
		item.name = leaf_of(info.mInfo.mPath);
		if (!info.mIsArcEntry) {
			item.file = info.mFilePath;
			opening.push_back(item);
			continue;
		}
		item.entry = info.mInfo.mPath;
		item.folder = !item.entry.empty() && item.entry.back() == '/';
		if (!stays_inside(item.entry)) {
			refused.push_back(item.name);
			continue;
		}
		// Opened before: the copy may hold the user's edits.
		const TOpenedEntries::Opened* earlier = Opened->Find(CurArcRef, item.entry);
		if (earlier != NULL) {
			item.file = earlier->file;
			opening.push_back(item);
			continue;
		}
		melt(item.entry);
		// A folder comes with everything below it.
		for (const TItemInfo& below : Infos) {
			if (item.folder && below.mIsArcEntry &&
			    strncmp(below.mInfo.mPath, item.entry.c_str(), item.entry.size()) == 0)
				melt(below.mInfo.mPath);
		}
		opening.push_back(item);
	}

	std::string folder;
	if (!melting.empty() && CurArchiver != NULL && CurArchiver != InternalArchiver) {
		status_t status = Opened->NewFolder(&folder);
		if (status != B_OK) {
			ShowFailureAlert("解凍できませんでした。",
			                 FailureReason(NULL, status, Opened->Folder(), false));
			return;
		}
		std::vector<const char*> entries;
		for (const std::string& entry : melting)
			entries.push_back(entry.c_str());
		TProgressSession progress(Window(), CurArchiver, PROGRESS_EXTRACTING);
		view_support::PasswordScope password(Passwords.get(), &progress);
		bool junk = CurArchiver->JunkPathsInMelting();
		CurArchiver->SetJunkPathsInMelting(false);
		status = CurArchiver->Melt(entries, folder.c_str());
		CurArchiver->SetJunkPathsInMelting(junk);
		std::string reason;
		if (status != B_OK)
			reason = FailureReason(CurArchiver, status, folder);
		if (password.Canceled()) {
			progress.EndAnswered();
			return;
		}
		if (progress_end(&progress, CurArchiver, status, B_OK))
			return;
		if (status != B_OK) {
			ShowFailureAlert("解凍できませんでした。", reason);
			return;
		}
	}

	bool watch = CanUpdateArchive();
	std::vector<std::string> noApplication;
	for (ToOpen& item : opening) {
		if (item.file.empty()) {
			std::string path = item.entry;
			while (path.size() > 1 && path.back() == '/')
				path.pop_back();
			item.file = folder + "/" + path;
			struct stat st;
			if (folder.empty() || lstat(item.file.c_str(), &st) != 0) {
				refused.push_back(item.name);
				continue;
			}
			Opened->Add(CurArcRef, item.entry, item.file, watch && !item.folder);
			// The files of an opened folder are the user's to edit as well.
			for (const std::string& below : melting) {
				std::string file = folder + "/" + below;
				struct stat st;
				if (item.folder && below.back() != '/' &&
				    below.compare(0, item.entry.size(), item.entry) == 0 &&
				    Opened->ForFile(file) == NULL && lstat(file.c_str(), &st) == 0 &&
				    S_ISREG(st.st_mode))
					Opened->Add(CurArcRef, below, file, watch);
			}
		}
		entry_ref ref;
		status_t status = get_ref_for_path(item.file.c_str(), &ref);
		if (status == B_OK)
			status = be_roster->Launch(&ref, (const BMessage*)NULL, NULL);
		if (status == B_LAUNCH_FAILED_NO_PREFERRED_APP)
			noApplication.push_back(item.name);
		else if (status != B_OK && status != B_ALREADY_RUNNING)
			refused.push_back(item.name);
	}

	// One alert for everything that did not open.
	std::string text;
	for (const std::string& name : noApplication) {
		std::string line =
		    gLLM.Text(LLM_OPEN_NO_APP, "「{name}」を開くアプリケーションが決まっていません。");
		replace_token(&line, "{name}", name);
		text += (text.empty() ? "" : "\n") + line;
	}
	for (const std::string& name : refused) {
		std::string line = gLLM.Text(LLM_OPEN_FAILED, "「{name}」を開けませんでした。");
		replace_token(&line, "{name}", name);
		text += (text.empty() ? "" : "\n") + line;
	}
	if (!text.empty())
		view_support::show_warning(AlertTitle(), text.c_str());
}

void TVArchiverView::OpenedFileChanged(const char* path)
{
	if (Opened == nullptr || path == NULL || AskingUpdate)
		return;
	TOpenedEntries::Opened* opened = Opened->ForFile(path);
	if (opened == NULL || !TOpenedEntries::Differs(*opened))
		return;
	bool listed = false;
	for (const TItemInfo& info : Infos)
		listed = listed || (info.mIsArcEntry && opened->entry == info.mInfo.mPath);
	// Only the archive it came from, while it is in this window and can be written.
	if (!listed || opened->archive != CurArcRef || !CanUpdateArchive()) {
		TOpenedEntries::Remember(opened);
		return;
	}

	AskingUpdate = true;
	std::string text =
	    gLLM.Text(LLM_OPEN_CHANGED, "「{name}」が変更されました。書庫を更新しますか？");
	replace_token(&text, "{name}", leaf_of(opened->entry));
	int32 answer = korvel::show_alert(
	    AlertTitle().c_str(), text.c_str(), gLLM.Text(LLM_OPEN_UPDATE, "U・更新する"),
	    gLLM.Text(LLM_OPEN_KEEP, "更新しない"), NULL, 1, B_INFO_ALERT);
	// The save below lists the archive again: the record is found anew after it.
	std::string file = opened->file;
	std::string entry = opened->entry;
	if (answer == 0) {
		Opened->Replace(entry, file);
		status_t saved = SaveArc(CurArcRef, CurArcRef, CurArchiver);
		Opened->ClearReplacements();
		if (saved != B_OK && saved != B_CANCELED)
			ShowFailureAlert("圧縮できませんでした。", SaveFailure);
	}
	// Asked once for this change; the next one asks again.
	opened = Opened->ForFile(file);
	if (opened != NULL)
		TOpenedEntries::Remember(opened);
	AskingUpdate = false;
}
