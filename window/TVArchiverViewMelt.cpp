// Extraction: the destination folder and melting all or the selected entries.
#include "TVArchiverView.h"

#include <algorithm>

#include <Alert.h>
#include <ColumnListView.h>
#include <Directory.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <TextControl.h>
#include <Window.h>

#include "AlertUtils.h"
#include "TNorpaArchiver.h"
#include "TOverwriteQuestion.h"
#include "TProgressWindow.h"
#include "TVArchiverViewSort.h"
#include "TVArchiverViewSupport.h"

namespace
{
// The archiver asks before it writes over a file, for as long as this lives.
class AskScope
{
public:
	// The asker is handed over as a bare pointer, so it must outlive this object. Both extraction
	// methods declare their TOverwriteQuestion first and open the scope in an inner block.
	AskScope(TNorpaArchiver* archiver, TNorpaOverwriteAsker* asker) : fArchiver(archiver)
	{
		fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, asker);
	}
	// Clearing the asker here keeps the archiver, which outlives the extraction, from holding a
	// pointer to a question on a finished stack frame.
	~AskScope() { fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, NULL); }

private:
	TNorpaArchiver* fArchiver;
};

BRect frame_of(BWindow* window)
{
	// BRect counts its right and bottom edges as inside, so the fallback is 600 by 400 pixels.
	return window != NULL ? window->Frame() : BRect(0, 0, 599, 399);
}
} // namespace

void TVArchiverView::BrowseFolderSelected(BMessage* message)
{
	entry_ref ref;
	// Without an index FindRef takes the first ref, so a message with several folders sets only
	// that one.
	if (message == NULL || message->FindRef("refs", &ref) != B_OK)
		return;
	BPath path(&ref);
	if (path.InitCheck() != B_OK)
		return;
	TxtCtrlDest->SetText(path.Path());
}

// On true there is something listed and the destination exists as a folder, made here if need be.
// On false the user has already been told why, so callers just return.
bool TVArchiverView::CheckMeltEnv()
{
	const char* dest = TxtCtrlDest->Text();
	BDirectory folder(dest != NULL ? dest : "");
	bool opened = dest != NULL && dest[0] != '\0' && folder.InitCheck() == B_OK;

	// An empty list is reported before a blank destination, and both before anything is created on
	// disk.
	if (Infos.empty()) {
		view_support::show_warning(AlertTitle(), "格納されているファイルがありません。");
		return false;
	}
	if (dest == NULL || dest[0] == '\0') {
		view_support::show_warning(AlertTitle(), "解凍先のフォルダを指定して下さい。");
		return false;
	}
	if (!opened) {
		// Only the last level is made: its parent has to be there already.
		BDirectory workingFolder(".");
		// A relative destination is resolved against the program's working directory. A plain file
		// already at that path ends in this warning too, as it neither opens as a folder nor lets
		// one be created.
		if (workingFolder.CreateDirectory(dest, NULL) != B_OK) {
			view_support::show_warning(AlertTitle(), "解凍先のフォルダを作成できません。");
			return false;
		}
	}
	return true;
}

void TVArchiverView::MenuMeltAllClicked()
{
	if (!CheckMeltEnv())
		return;
	std::string dest = TxtCtrlDest->Text();

	// A window of dropped plain files only has nothing for MeltAll to do.
	bool hasArchive = CurArchiver != NULL && CurArchiver != InternalArchiver;
	// Declared before the question and the password scope, which both refer to it: locals are
	// destroyed in reverse order, so it outlives them.
	TProgressSession progress(Window(), hasArchive ? CurArchiver : InternalArchiver,
	                          PROGRESS_EXTRACTING);
	progress.SetDestination(dest);
	// One question for the whole extraction: its "all" answers hold for the plain files too.
	TOverwriteQuestion question(frame_of(Window()));
	question.SetAskingHook([&progress](bool asking) { progress.SetAsking(asking); });
	view_support::PasswordScope password(Passwords.get(), &progress);
	status_t archiveStatus = B_OK;
	if (hasArchive) {
		AskScope ask(CurArchiver, &question);
		archiveStatus = CurArchiver->MeltAll(dest.c_str());
	}

	// In the records' order, whatever order the rows show.
	std::vector<const char*> plainFiles;
	// These are indexes into Infos, not rows of the list, so they must not go through DispOrder
	// again.
	for (int32 record : sort_support::records_in_order(DispOrder, CLView->CountItems())) {
		const TItemInfo& info = Infos[record];
		if (!info.mIsArcEntry)
			plainFiles.push_back(info.mFilePath);
	}
	std::string reason;
	// Taken before the plain files are melted and kept as text, so the second run cannot change
	// what is reported about the first.
	if (archiveStatus != B_OK)
		reason = FailureReason(CurArchiver, archiveStatus, dest);
	status_t plainStatus = B_OK;
	// A failed archive does not hold back the plain files; only a cancel does, whether it came
	// from the progress window, the overwrite question or the password prompt.
	if (!progress.IsCanceled() && !question.Canceled() && !password.Canceled()) {
		progress.Follow(InternalArchiver);
		AskScope ask(InternalArchiver, &question);
		plainStatus = InternalArchiver->Melt(plainFiles, dest.c_str());
	}

	// Stopped by the user, in the question or the progress window: nothing failed.
	if (question.Canceled() || password.Canceled()) {
		progress.EndAnswered();
		return;
	}
	// When this returns true the method ends without a failure alert. The archive's place is NULL
	// if only plain files were melted.
	if (progress_end(&progress, hasArchive ? CurArchiver : NULL, archiveStatus, plainStatus))
		return;
	if (archiveStatus != B_OK || plainStatus != B_OK)
		ShowMeltFailure(reason, plainStatus, dest);
}

void TVArchiverView::MenuMeltSelClicked()
{
	if (!CheckMeltEnv())
		return;
	std::string dest = TxtCtrlDest->Text();

	std::vector<const char*> entries;
	std::vector<const char*> plainFiles;
	// The selected rows' records, in the records' order.
	std::vector<int32> records;
	// CurrentSelection(n) gives the row of the nth selected item and a negative number past the
	// last. With DispOrder {2, 0, 1} and rows 0 and 2 selected, the records are 2 and 1, sorted
	// below to 1 and 2.
	for (int32 n = 0, row; (row = CLView->CurrentSelection(n)) >= 0; n++)
		records.push_back(DispOrder[row]);
	std::sort(records.begin(), records.end());
	for (int32 record : records) {
		const TItemInfo& info = Infos[record];
		// Archive entries are named by their path inside the archive, plain files by their path on
		// disk, so each list goes to its own archiver.
		if (info.mIsArcEntry)
			entries.push_back(info.mInfo.mPath);
		else
			plainFiles.push_back(info.mFilePath);
	}

	TProgressSession progress(Window(), CurArchiver, PROGRESS_EXTRACTING);
	progress.SetDestination(dest);
	TOverwriteQuestion question(frame_of(Window()));
	question.SetAskingHook([&progress](bool asking) { progress.SetAsking(asking); });
	view_support::PasswordScope password(Passwords.get(), &progress);
	status_t archiveStatus = B_OK;
	std::string reason;
	if (CurArchiver != NULL) {
		AskScope ask(CurArchiver, &question);
		archiveStatus = CurArchiver->Melt(entries, dest.c_str());
	}
	// Without an archive the status is still B_OK, so FailureReason is not asked about a NULL
	// archiver here.
	if (archiveStatus != B_OK)
		reason = FailureReason(CurArchiver, archiveStatus, dest);
	status_t plainStatus = B_OK;
	if (!progress.IsCanceled() && !question.Canceled() && !password.Canceled()) {
		progress.Follow(InternalArchiver);
		AskScope ask(InternalArchiver, &question);
		plainStatus = InternalArchiver->Melt(plainFiles, dest.c_str());
	}

	if (question.Canceled() || password.Canceled()) {
		progress.EndAnswered();
		return;
	}
	if (progress_end(&progress, CurArchiver, archiveStatus, plainStatus))
		return;
	if (archiveStatus != B_OK || plainStatus != B_OK)
		ShowMeltFailure(reason, plainStatus, dest);
}

void TVArchiverView::ShowMeltFailure(const std::string& archiveReason, status_t plainStatus,
                                     const std::string& dest)
{
	// One alert however many failed; each reason once.
	std::string reason = archiveReason;
	if (plainStatus != B_OK) {
		std::string plain = FailureReason(InternalArchiver, plainStatus, dest);
		// If both runs failed for lack of permission on the same folder, the two texts are equal
		// and one line is shown. If neither gave a reason, the alert has its first line only.
		if (!plain.empty() && plain != reason)
			reason += (reason.empty() ? "" : "\n") + plain;
	}
	ShowFailureAlert("解凍できませんでした。", reason);
}
