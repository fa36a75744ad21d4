// Saving in place, saving in another format, and their temporary folders.
//
// A save never puts the user's archive at risk: the new archive is written
// under a hidden name beside the target and renamed over it only when every
// Freeze succeeded, so the target's path always holds a whole archive, old or
// new. The entries are melted into a private folder that is removed after.
#include "TVArchiverView.h"

#include <algorithm>

#include <cstring>
#include <typeinfo>

#include <unistd.h>

#include <Alert.h>
#include <Application.h>
#include <ColumnListView.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <Window.h>

#include "AlertUtils.h"
#include "FileUtils.h"
#include "Globals.h"
#include "MessageCodes.h"
#include "SaveSupport.h"
#include "StringUtils.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"
#include "TOpenedEntries.h"
#include "TProgressWindow.h"
#include "TVArchiverViewSort.h"
#include "TVArchiverLLM.h"
#include "TVArchiverViewSupport.h"

namespace
{
bool writes_format(TNorpaArchiver* archiver, const translation_format& wanted)
{
	int32 count = 0;
	const translation_format* formats = archiver->OutputFormats(&count);
	for (int32 i = 0; formats != NULL && i < count; i++) {
		if (formats[i].type == wanted.type && formats[i].group == wanted.group &&
		    strncmp(formats[i].MIME, wanted.MIME, sizeof(wanted.MIME)) == 0)
			return true;
	}
	return false;
}

// Where a plain file's stored name starts: its path up to the folder part
// of the entry's name (docs/ of docs/a.txt).
std::string plain_file_base(const char* filePath, const char* entryPath)
{
	std::string path(filePath);
	// A folder's entry ends in "/"; its folder part is that of its own name.
	std::string entry(entryPath);
	while (entry.size() > 1 && entry.back() == '/')
		entry.pop_back();
	std::string folderPart = extract_file_path(entry.c_str());
	if (folderPart.empty())
		return path;
	size_t at = path.rfind(folderPart);
	if (at == std::string::npos)
		return extract_file_path(path);
	return path.substr(0, at);
}
} // namespace

void TVArchiverView::MenuSaveClicked(BMessage* message)
{
	if (view_support::is_empty_ref(CurArcRef)) {
		BMessage request(message != NULL ? *message : BMessage());
		request.what = MSG_SAVE_AS;
		request.AddPointer("SaveRquestWin", Window());
		be_app_messenger.SendMessage(&request);
		return;
	}
	status_t saved = SaveArc(CurArcRef, CurArcRef, CurArchiver);
	if (saved == NORPA_NOTHING_TO_SAVE && !DeletedEntries.empty()) {
		ShowFailureAlert(
		    gLLM.Text(LLM_SAVE_ALL_DELETED, "全てのファイルが削除されているため、書庫は保存されませ"
		                                    "んでした。元の書庫はそのままです。"),
		    "");
		return;
	}
	// A save the user stopped is no failure: the old archive is as it was.
	if (saved != B_OK && saved != B_CANCELED)
		ShowFailureAlert("圧縮できませんでした。", SaveFailure);
}

void TVArchiverView::SaveRequested(BMessage* message)
{
	entry_ref target;
	korvel::get_save_ref(message, &target);

	void* pointer = NULL;
	if (message == NULL || message->FindPointer("NorpaArchiver", &pointer) != B_OK ||
	    pointer == NULL) {
		view_support::show_warning(AlertTitle(), "圧縮形式が指定されていません。");
		return;
	}

	// The panel's items carry the archivers of the window it was built from;
	// an archiver holds its open file, so this view writes with its own one
	// of the same kind and format.
	TNorpaArchiver* chosen = static_cast<TNorpaArchiver*>(pointer);
	TNorpaArchiver* writer = NULL;
	for (TNorpaArchiver* own : NorpaArchivers) {
		if (own == chosen)
			writer = own;
	}
	const void* data = NULL;
	ssize_t size = 0;
	if (writer == NULL && message->FindData("OutFmt", B_RAW_TYPE, &data, &size) == B_OK &&
	    size == (ssize_t)sizeof(translation_format)) {
		translation_format format;
		memcpy(&format, data, sizeof(format));
		for (TNorpaArchiver* own : NorpaArchivers) {
			if (writer == NULL && typeid(*own) == typeid(*chosen) && writes_format(own, format))
				writer = own;
		}
	}
	if (writer == NULL) {
		view_support::show_warning(AlertTitle(), "圧縮形式が指定されていません。");
		return;
	}
	if (view_support::is_empty_ref(target)) {
		view_support::show_warning(AlertTitle(), "圧縮できませんでした。");
		return;
	}
	status_t saved = SaveArc(CurArcRef, target, writer);
	// A save the user stopped is no failure: the old archive is as it was.
	if (saved != B_OK && saved != B_CANCELED)
		ShowFailureAlert("圧縮できませんでした。", SaveFailure);
}

status_t TVArchiverView::SaveArc(entry_ref source, entry_ref target, TNorpaArchiver* targetArchiver)
{
	SaveFailure.clear();
	if (Infos.empty())
		return NORPA_NOTHING_TO_SAVE;
	// The raw archiver cannot write: refused before anything is touched.
	if (targetArchiver == NULL || targetArchiver == InternalArchiver ||
	    dynamic_cast<TNorpaInternalRawArchiver*>(targetArchiver) != NULL)
		return B_UNSUPPORTED;

	BPath targetPath(&target);
	if (targetPath.InitCheck() != B_OK)
		return B_BAD_VALUE;
	std::string targetFolder = extract_file_path(targetPath.Path());
	// Each step's reason is taken before a later call can replace it.
	auto failed = [&](TNorpaArchiver* archiver, status_t status,
	                  const std::string* folder = NULL) {
		if (status != B_OK && SaveFailure.empty())
			SaveFailure =
			    FailureReason(archiver, status, folder != NULL ? *folder : targetFolder, false);
		return status;
	};

	bool hasArcEntries = false;
	for (const TItemInfo& info : Infos)
		hasArcEntries = hasArcEntries || info.mIsArcEntry;
	if (hasArcEntries &&
	    (view_support::is_empty_ref(source) || CurArchiver == NULL || CurArchiver == InternalArchiver))
		return B_BAD_VALUE;

	bool inPlace = !view_support::is_empty_ref(source) && source == target;
	TProgressSession progress(Window(), hasArcEntries ? CurArchiver : targetArchiver,
	                          inPlace ? PROGRESS_SAVING : PROGRESS_CONVERTING);
	view_support::PasswordScope password(Passwords.get(), &progress);
	status_t status = B_OK;
	if (!view_support::is_empty_ref(source) && source == target) {
		status = failed(NULL, SheltERef(&source));
		if (status != B_OK)
			return status;
	}

	std::string tmp;
	status = GenerateTmpFolder(&tmp);
	std::string tmpRoot = save_support::temp_root();
	failed(NULL, status, &tmpRoot);
	if (status != B_OK)
		return status;

	std::vector<std::string> melted;
	if (hasArcEntries) {
		// A missing entry would silently drop out of the new archive.
		CurArchiver->SetJunkPathsInMelting(false);
		CurArchiver->SetTo(&source, B_READ_ONLY);
		status = failed(CurArchiver, CurArchiver->MeltAll(tmp.c_str()), &tmp);
		if (status == B_OK && progress.IsCanceled())
			status = B_CANCELED;
		// Opened entries the user changed take their melted copies' place.
		if (status == B_OK && Opened != nullptr)
			status = failed(NULL, Opened->PutReplacements(tmp), &tmp);
		// Deleted entries were melted with the rest; they are not frozen.
		if (status == B_OK)
			status = failed(NULL, LeaveOutDeleted(tmp), &tmp);
		// The records' order: the rows' (sorted) order is for the eye only.
		for (int32 index : sort_support::records_in_order(DispOrder, DispOrder.size())) {
			if (Infos[index].mIsArcEntry)
				melted.push_back(tmp + "/" + Infos[index].mInfo.mPath);
		}
	}

	std::string sibling;
	if (status == B_OK)
		status = failed(NULL, save_support::make_sibling_file(targetPath.Path(), &sibling));
	entry_ref siblingRef;
	if (status == B_OK) {
		status = failed(NULL, get_ref_for_path(sibling.c_str(), &siblingRef));
		if (status == B_OK)
			status = failed(targetArchiver,
			                targetArchiver->SetTo(&siblingRef, B_READ_WRITE | B_CREATE_FILE));
	}
	if (status == B_OK)
		progress.Follow(targetArchiver);
	if (status == B_OK && !melted.empty()) {
		std::vector<const char*> paths;
		for (const std::string& path : melted)
			paths.push_back(path.c_str());
		status = failed(targetArchiver, targetArchiver->Freeze(paths, tmp.c_str()));
	}
	// Plain files in a row that share their base (a dropped folder's) go in one call, in
	// the records' order.
	std::vector<int32> plainOrder = sort_support::records_in_order(DispOrder, DispOrder.size());
	for (size_t i = 0; status == B_OK && i < plainOrder.size();) {
		const TItemInfo& info = Infos[plainOrder[i]];
		if (info.mIsArcEntry) {
			i++;
			continue;
		}
		if (progress.IsCanceled()) {
			status = B_CANCELED;
			break;
		}
		std::string base = plain_file_base(info.mFilePath, info.mInfo.mPath);
		std::vector<const char*> paths(1, info.mFilePath);
		for (i++; i < plainOrder.size(); i++) {
			const TItemInfo& next = Infos[plainOrder[i]];
			if (next.mIsArcEntry || plain_file_base(next.mFilePath, next.mInfo.mPath) != base)
				break;
			paths.push_back(next.mFilePath);
		}
		status = failed(targetArchiver, targetArchiver->Freeze(paths, base.c_str()));
	}
	if (status == B_OK && progress.IsCanceled())
		status = B_CANCELED;
	targetArchiver->Unset();

	if (status == B_OK)
		status = failed(NULL, save_support::commit_sibling(sibling, targetPath.Path()));
	if (status != B_OK && !sibling.empty())
		unlink(sibling.c_str());
	save_support::remove_tree(tmp);
	// The progress window goes before any alert, and before the new listing's own.
	if (status != B_OK && password.Canceled()) {
		progress.EndAnswered();
		status = B_CANCELED;
	} else
		progress.End(progress.IsCanceled() && status != B_OK ? B_CANCELED : status);
	if (status != B_OK && progress.IsCanceled())
		status = B_CANCELED;

	if (status != B_OK) {
		// The window stays on what it showed, so nothing the user had is lost.
		if (CurArchiver != NULL && !view_support::is_empty_ref(CurArcRef))
			CurArchiver->SetTo(&CurArcRef, B_READ_WRITE | B_CREATE_FILE);
		return status;
	}

	ClearInfos();
	SetCurArcverAndArc(targetArchiver, target);
	AddArc(target, targetArchiver);
	Changed = false;
	return B_OK;
}

status_t TVArchiverView::GenerateTmpFolder(std::string* folder)
{
	return save_support::make_tmp_folder(folder);
}

status_t TVArchiverView::SheltERef(entry_ref* ref)
{
	BPath path(ref);
	status_t status = path.InitCheck();
	std::string sheltered;
	if (status == B_OK)
		status = save_support::shelter_file(path.Path(), &sheltered);
	entry_ref moved;
	if (status == B_OK)
		status = get_ref_for_path(sheltered.c_str(), &moved);
	if (status == B_OK)
		*ref = moved;
	return status;
}
