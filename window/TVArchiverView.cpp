// The archive view: its controls, its message dispatch, its entry list, and
// opening and listing archives into it.
#include "TVArchiverView.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include <Application.h>
#include <Button.h>
#include <ColumnListView.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>
#include <TextControl.h>
#include <Window.h>

#include "Globals.h"
#include "MessageCodes.h"
#include "TArchiverItem.h"
#include "TNorpaArchiver.h"
#include "TOpenedEntries.h"
#include "TProgressWindow.h"
#include "TVArchiverViewSupport.h"

namespace
{

const uint32 kEdgeColumnFlags =
    CLV_NOT_MOVABLE | CLV_NOT_RESIZABLE | CLV_LOCK_AT_BEGINNING | CLV_MERGE_WITH_RIGHT;
const uint32 kDataColumnFlags = CLV_SORT_KEYABLE | CLV_TELL_ITEMS_WIDTH;
const uint32 kEndColumnFlags = CLV_NOT_MOVABLE | CLV_LOCK_AT_END | CLV_LOCK_WITH_RIGHT;

struct ColumnDef {
	const char* label;
	float width;
};

// Columns 1 to 8; the edge columns 0 and 9 carry no label.
const ColumnDef kDataColumns[] = {
    {"ファイル名", 100},    {"サイズ", 60},    {"圧縮時", 60},   {"圧縮率", 50},
    {"ファイルの種類", 90}, {"更新日時", 110}, {"圧縮形式", 70}, {"パス", 100},
};

const char* const kDateLabel = "更新日時";
const char* const kWidestDate = "2000/12/31 23:59:59";

// Items are handed to the list this many at a time, so it updates once per batch.
const size_t kItemBatch = 4096;

// Where a destination starts when none was stored: the user's home folder.
std::string home_folder()
{
	BPath home;
	if (find_directory(B_USER_DIRECTORY, &home, false) != B_OK)
		return std::string();
	return home.Path();
}

// Windows close on their own threads while others are being built: the
// stored destination is read and written under this lock.
std::mutex sDestFolderLock;

std::string last_dest_folder()
{
	std::lock_guard<std::mutex> lock(sDestFolderLock);
	return gExitState.DestFolder;
}

} // namespace

TVArchiverView::TVArchiverView(BRect frame)
    : TKVLDlgView(frame, "VArchiverView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
      Changed(false), ButtonBrowseDest(NULL), ButtonMeltAll(NULL), TxtCtrlDest(NULL), CLView(NULL),
      CurArchiver(NULL), InternalArchiver(NULL)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

	ButtonMeltAll =
	    new BButton(BRect(0, 0, 80, 24), "ButtonMeltAll", "M・全て解凍", new BMessage(MSG_MELT_ALL),
	                B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	AddChild(ButtonMeltAll);

	TxtCtrlDest = new BTextControl(BRect(0, 24, 200, 43), "TxtCtrlDest", "D・解凍先：", "", NULL,
	                               B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	TxtCtrlDest->SetDivider(61);
	AddChild(TxtCtrlDest);

	ButtonBrowseDest = new BButton(BRect(203, 0, 283, 24), "ButtonBrowseDest", "B・参照 ...", NULL,
	                               B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	AddChild(ButtonBrowseDest);

	BRect listFrame = frame.OffsetToCopy(0, 0);
	listFrame.top = ButtonBrowseDest->Frame().bottom;
	listFrame.right -= 14;
	listFrame.bottom -= 14;
	CLVContainerView* container = NULL;
	CLView =
	    new ColumnListView(listFrame, &container, "CLView", B_FOLLOW_ALL_SIDES,
	                       B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, B_MULTIPLE_SELECTION_LIST,
	                       false, true, true, false, B_NO_BORDER, be_plain_font);

	CLView->AddColumn(new CLVColumn(NULL, 10, kEdgeColumnFlags, 20));
	for (const ColumnDef& def : kDataColumns) {
		float width = def.width;
		// A date is cut otherwise: the list's font is wider than the one 110 was meant for.
		if (strcmp(def.label, kDateLabel) == 0)
			width = std::max(width, ceilf(CLView->StringWidth(kWidestDate)) + 7);
		CLView->AddColumn(
		    new CLVColumn(def.label, width, kDataColumnFlags, StringWidth(def.label)));
	}
	CLView->AddColumn(new CLVColumn(NULL, 10, kEndColumnFlags, 20));
	AddChild(container);

	TxtCtrlDest->SetResizingMode(B_FOLLOW_LEFT_RIGHT);
	std::string dest = last_dest_folder();
	TxtCtrlDest->SetText(dest.empty() ? home_folder().c_str() : dest.c_str());
	ButtonBrowseDest->SetResizingMode(B_FOLLOW_RIGHT);

	for (int32 hidden = 3; hidden <= 5; hidden++)
		CLView->ColumnAt(hidden)->SetShown(false);

	NorpaArchivers.reserve(10);
	LoadNorpaArchiver();
	Passwords.reset(new TPasswordDialog(
	    [this] { return Window() != NULL ? Window()->Frame() : BRect(0, 0, 599, 399); }));
	for (TNorpaArchiver* archiver : NorpaArchivers)
		archiver->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, Passwords.get());
}

TVArchiverView::~TVArchiverView()
{
	{
		std::lock_guard<std::mutex> lock(sDestFolderLock);
		gExitState.DestFolder = TxtCtrlDest->Text();
	}
	// The passwords this window was given go with it.
	for (TNorpaArchiver* archiver : NorpaArchivers)
		archiver->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, NULL);
	// The opened entries' folder goes with the window, its watcher first.
	Opened.reset();
	// The list is deleted after this body; it must not keep the items.
	CLView->MakeEmpty();
}

void TVArchiverView::AttachedToWindow()
{
	TKVLDlgView::AttachedToWindow();
	ButtonMeltAll->SetTarget(this);
	BMessage* browse = new BMessage(MSG_BROWSE_DEST);
	browse->AddPointer(FIELD_BROWSE_REQUEST_WIN, Window());
	ButtonBrowseDest->SetMessage(browse);
	ButtonBrowseDest->SetTarget(be_app);
	// Selected rows dragged out of the list (TVArchiverViewDrag.cpp).
	CLView->SetDragMessage(new BMessage(MSG_DRAG_OUT), BMessenger(this));
	// The list's context menu comes here; typed letters find a name.
	CLView->SetContextMenuMessage(new BMessage(MSG_ENTRY_MENU), this);
	CLView->SetTypeAheadColumn(1);
	// A double-click (or Enter) on a row opens it.
	CLView->SetInvocationMessage(new BMessage(MSG_ENTRY_OPEN));
	CLView->SetTarget(this);
	// A window without an archive is named so from the start.
	SetWinTitle();
}

// Every message the view handles, and the member that does the work.
void TVArchiverView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case MSG_DESEL:
		CLView->DeselectAll();
		break;
	case MSG_SEL_ALL:
		CLView->Select(0, CLView->CountItems() - 1, false);
		break;
	case B_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case MSG_MELT_ALL:
		MenuMeltAllClicked();
		break;
	case MSG_MELT_SEL:
		MenuMeltSelClicked();
		break;
	case MSG_BROWSE_FOLDER_SELECTED:
		BrowseFolderSelected(message);
		break;
	case MSG_SAVE:
		MenuSaveClicked(message);
		break;
	case MSG_OPEN_ARC_LATER: {
		entry_ref ref;
		if (message->FindRef(FIELD_REFS, &ref) != B_OK)
			break;
		// The window is drawn empty first; the listing's progress comes over it.
		if (Window() != NULL)
			Window()->UpdateIfNeeded();
		OpenArc(ref, FindMelter(ref));
		break;
	}
	case B_SAVE_REQUESTED:
		SaveRequested(message);
		break;
	case MSG_ENTRY_MENU: {
		BPoint where;
		if (message->FindPoint(FIELD_WHERE, &where) == B_OK)
			ShowEntryMenu(where);
		break;
	}
	case MSG_ENTRY_OPEN:
		OpenSelectedEntries();
		break;
	case MSG_OPENED_FILE_CHANGED: {
		const char* path = NULL;
		if (message->FindString("path", &path) == B_OK)
			OpenedFileChanged(path);
		break;
	}
	case MSG_DRAG_OUT: {
		BPoint where;
		if (message->FindPoint(FIELD_WHERE, &where) == B_OK)
			DragSelectedOut(where);
		break;
	}
	case MSG_TEST_ARCHIVE:
		TestArchive();
		break;
	case MSG_SELECT_PATTERN: {
		const char* pattern = NULL;
		// Without one, the view asks for it.
		message->FindString(FIELD_PATTERN, &pattern);
		SelectByPattern(pattern);
		break;
	}
	case MSG_SORT: {
		int32 key = SORT_ARCHIVE_ORDER;
		bool descending = false;
		message->FindInt32(FIELD_SORT_KEY, &key);
		message->FindBool(FIELD_DESCENDING, &descending);
		SortBy(key, descending);
		break;
	}
	case MSG_DELETE_ENTRIES:
		DeleteSelectedEntries();
		break;
	case MSG_NAME_CHARSET: {
		const char* charset = NULL;
		if (message->FindString(FIELD_CHARSET, &charset) == B_OK)
			ReadNamesAs(charset);
		break;
	}
	default:
		TKVLDlgView::MessageReceived(message);
		break;
	}
}

void TVArchiverView::LayoutCompos()
{
	BRect browse = ButtonBrowseDest->Frame();
	ButtonBrowseDest->MoveTo(Bounds().Width() - browse.Width(), 0);
	browse = ButtonBrowseDest->Frame();

	BRect melt = ButtonMeltAll->Frame();
	BRect field = TxtCtrlDest->Frame();
	TxtCtrlDest->ResizeTo(browse.left - 10 - melt.right, field.Height());
	TxtCtrlDest->MoveTo(melt.right + 10, browse.top + (browse.Height() - field.Height()) * 0.5f);
}

bool TVArchiverView::OpenArc(const entry_ref& ref, TNorpaArchiver* archiver)
{
	if (view_support::is_empty_ref(ref))
		return false;
	SetCurArcverAndArc(archiver, ref);
	AddArc(ref, archiver);
	Changed = false;
	return false;
}

bool TVArchiverView::AddArc(const entry_ref& ref, TNorpaArchiver* archiver)
{
	SetCurArcverAndArc(archiver, entry_ref());
	if (archiver == NULL)
		return true;

	archiver->SetTo(&ref, B_READ_ONLY);
	std::vector<TIndividualInfo> reported;
	status_t listed = B_OK;
	bool canceled = false;
	if (archiver != InternalArchiver) {
		TProgressSession progress(Window(), archiver, PROGRESS_LISTING);
		view_support::PasswordScope password(Passwords.get(), &progress);
		listed = archiver->GetAllIndividualInfos(&reported);
		canceled = progress.IsCanceled() || listed == B_CANCELED || password.Canceled();
		// No password given: the user knows why the window is empty.
		if (password.Canceled())
			progress.EndAnswered();
		else
			progress.End(canceled ? B_CANCELED : listed);
	} else
		listed = archiver->GetAllIndividualInfos(&reported);
	if (canceled) {
		// Stopped: an empty window, which the progress window says why.
		CurArcRef = entry_ref();
		SetWinTitle();
		return true;
	}
	size_t readCount = reported.size();

	bool isArcEntry = archiver != InternalArchiver;
	std::string filePath;
	if (!isArcEntry) {
		BPath path(&ref);
		if (path.InitCheck() != B_OK)
			reported.clear();
		else
			filePath = path.Path();
	}

	// Exactly the size for the first archive; later drops grow it by half.
	size_t needed = Infos.size() + reported.size();
	if (needed > Infos.capacity())
		Infos.reserve(std::max(needed, Infos.capacity() + Infos.capacity() / 2));
	for (const TIndividualInfo& info : reported) {
		Infos.emplace_back();
		TItemInfo& record = Infos.back();
		record.mIsArcEntry = isArcEntry;
		if (!isArcEntry)
			record.mFilePath = filePath.c_str();
		record.mInfo = info;
	}
	// The reported copies go now: a big archive need not hold both at once.
	std::vector<TIndividualInfo>().swap(reported);

	DuplicateInfos();
	AddListItems();
	// Added records take their places in the order the rows follow.
	if (SortKey != SORT_ARCHIVE_ORDER || SortDescending)
		SortBy(SortKey, SortDescending);
	Changed = true;
	if (archiver != InternalArchiver)
		ShowListingAlert(archiver, listed, readCount);
	return true;
}

void TVArchiverView::SetCurArcverAndArc(TNorpaArchiver* archiver, const entry_ref& ref)
{
	if (archiver != NULL && archiver != InternalArchiver)
		CurArchiver = archiver;
	else if (CurArchiver == NULL)
		CurArchiver = archiver;

	if (view_support::is_empty_ref(ref))
		return;
	CurArcRef = ref;
	if (CurArchiver != NULL)
		CurArchiver->SetTo(&CurArcRef, B_READ_WRITE | B_CREATE_FILE);
	SetWinTitle();
}

void TVArchiverView::SetWinTitle()
{
	BWindow* window = Window();
	if (window == NULL)
		return;
	std::string title = view_support::is_empty_ref(CurArcRef) ? WindowTitleNoArc() : CurArcRef.name;
	title += " - ";
	title += AppDisplayName();
	window->SetTitle(title.c_str());
}

void TVArchiverView::DuplicateInfos()
{
	// Rows keep their order (a sorted list stays sorted); new records come after them.
	// Records taken away: from the archive's order again.
	if (DispOrder.size() > Infos.size())
		DispOrder.clear();
	size_t kept = DispOrder.size();
	DispOrder.resize(Infos.size());
	for (size_t i = kept; i < DispOrder.size(); i++)
		DispOrder[i] = int32(i);
}

bool TVArchiverView::AddListItems()
{
	std::vector<CLVListItem*> batch;
	batch.reserve(kItemBatch);
	size_t next = size_t(CLView->CountItems());
	while (next < Infos.size()) {
		batch.clear();
		for (; next < Infos.size() && batch.size() < kItemBatch; next++) {
			Items.emplace_back(&Infos, &DispOrder, int32(next), CurArchiver);
			batch.push_back(&Items.back());
		}
		CLView->AddItems(batch.data(), int32(batch.size()));
	}
	return true;
}

void TVArchiverView::ClearInfos()
{
	CLView->MakeEmpty();
	Items.clear();
	Infos.clear();
	DispOrder.clear();
	DeletedEntries.clear();
}

void TVArchiverView::MenuSelAllClicked()
{
	CLView->Select(0, CLView->CountItems() - 1, false);
}

void TVArchiverView::MenuDeselClicked()
{
	CLView->DeselectAll();
}

bool TVArchiverView::AskSave(const BMessage& message, const BHandler* handler)
{
	return true;
}
