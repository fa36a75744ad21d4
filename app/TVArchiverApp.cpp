/*
 * Runs the application's looper: it opens archive windows, lends them three shared file panels and
 * decides when the program may end. A window asks by message; the panel is made on first use, its
 * requester is noted, and the panel's answer comes back here to be passed on through Forward.
 * ArcWins and ArcWinRecords are parallel lists, so an entry must enter or leave both at the same
 * index. A shown window may vanish while still listed, so it is locked through its messenger
 * before its pointer is followed.
 */
#include "TVArchiverApp.h"

#include <algorithm>

#include <AlertUtils.h>
#include <FilePanel.h>
#include <Messenger.h>
#include <OS.h>
#include <Path.h>
#include <Screen.h>
#include <TKVLAboutWin.h>
#include <Window.h>

#include "AppIdentity.h"
#include "Globals.h"
#include "MessageCodes.h"
#include "TProgressWindow.h"
#include "TVArchiverSavePanel.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"

namespace
{

const char* const kHelpFile = "VArchiver.htm";
// How long a quit waits for a window's lock before it looks for the window's progress.
const bigtime_t kBusyLockWait = 20000;
// A window busy with its work does not hold up the save panel for its name.
const bigtime_t kSaveNameLockTimeout = 500000;

bool is_empty_ref(const entry_ref& ref)
{
	return ref == entry_ref();
}

// The panel's current folder, or nothing when the panel was never made.
void store_panel_folder(BFilePanel* panel, entry_ref* stored)
{
	if (panel == nullptr)
		return;
	// The ref starts empty, so a panel that reports no folder leaves the one stored earlier in
	// place.
	entry_ref ref;
	panel->GetPanelDirectory(&ref);
	if (!is_empty_ref(ref))
		*stored = ref;
}

} // namespace

TVArchiverApp::TVArchiverApp() : korvel::TKVLApp(gAppSignature), ArcWinFrame(0, 0, -1, -1)
{
	std::string folder = gAppPrivacy.ExePath();
	// The window manager shows an alert's title: the name, in the language chosen.
	korvel::set_alert_window_title(gAppName);
	// The catalog must be loaded before the next line can look up the translated name; until then
	// alerts carry the untranslated one.
	gLLM.Load(folder.c_str(), LLM_FNAMES, gPref.Language);
	korvel::set_alert_window_title(gLLM.Msg(LLM_APP_NAME));
	BrowsePanel = nullptr;
	OpenPanel = nullptr;
	SavePanel = nullptr;
	BrowseRequester = nullptr;
	OpenRequester = nullptr;
	SaveRequester = nullptr;
	AboutWin = nullptr;
	ArcWinFrame = gExitState.WinFrame;
}

TVArchiverApp::~TVArchiverApp()
{
	// Quit reads the panels' folders, so the panels have to live until here; deleting one that was
	// never made does nothing.
	delete BrowsePanel;
	delete OpenPanel;
	delete SavePanel;
}

void TVArchiverApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case MSG_NEW:
		MenuNewClicked();
		break;
	case MSG_OPEN_ARC_WIN_RQTD:
		OpenArcWinRqtd(message);
		break;
	case MSG_ARC_WIN_CLOSED:
		ArcWinClosed(message);
		break;
	case MSG_WIN_FRAME_CHANGED:
		WinFrameChanged(message);
		break;
	case MSG_QUIT:
		MenuQuitClicked();
		break;
	case MSG_OPEN:
		MenuOpenClicked(message);
		break;
	case MSG_SAVE_AS:
		MenuSaveAsClicked(message);
		break;
	case MSG_BROWSE_DEST:
		ButtonBrowseDestClicked(message);
		break;
	case MSG_BROWSE_FOLDER_SELECTED:
		BrowseFolderSelected(message);
		break;
	case B_SAVE_REQUESTED:
		SaveRequested(message);
		break;
	case B_CANCEL:
		Cancel(message);
		break;
	default:
		korvel::TKVLApp::MessageReceived(message);
		break;
	}
}

void TVArchiverApp::ReadyToRun()
{
	// Files given at launch may have opened a window through RefsReceived already; an empty one is
	// added only when none did.
	if (ArcWins.empty())
		OpenArcWin(entry_ref(), nullptr, false);
}

void TVArchiverApp::RefsReceived(BMessage* message)
{
	// Forward needs a window to send to, so one is opened first. While no window has asked for the
	// open panel, OpenRequester is null and the files go to the newest window.
	if (ArcWins.empty())
		OpenArcWin(entry_ref(), nullptr, false);
	Forward(message, OpenRequester);
}

void TVArchiverApp::OpenArcWin(const entry_ref& ref, TNorpaArchiver* archiver, bool slide)
{
	if (slide)
		SlideArcWinFrame();
	// Listed on the window's own thread, so this looper stays free meanwhile.
	TVArchiverWin* window = new TVArchiverWin(ArcWinFrame, entry_ref(), archiver);
	// The window is built with an empty ref and given the real one here, before Show.
	window->OpenLater(ref);
	ArcWins.push_back(window);
	ArcWinRecords.push_back({BMessenger(window), ArcWinFrame});
	window->Show();
}

// Moves the frame 20 down and right for the next window, handling each axis by itself and keeping
// the size. With a screen whose right edge is 1023, a frame from 610 to 1010 becomes 630 to 1030,
// passes the edge and restarts at left 5, ending at 405.
void TVArchiverApp::SlideArcWinFrame()
{
	ArcWinFrame.OffsetBy(20, 20);
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	if (screen.right < ArcWinFrame.right)
		ArcWinFrame.OffsetTo(5, ArcWinFrame.top);
	if (screen.bottom < ArcWinFrame.bottom)
		ArcWinFrame.OffsetTo(ArcWinFrame.left, 25);
}

void TVArchiverApp::MenuNewClicked()
{
	OpenArcWin(entry_ref(), nullptr, true);
}

void TVArchiverApp::OpenArcWinRqtd(BMessage* message)
{
	entry_ref ref;
	void* archiver = nullptr;
	if (message->FindRef(FIELD_ARC_FNAME, &ref) != B_OK ||
	    message->FindPointer(FIELD_NORPA_ARCHIVER, &archiver) != B_OK)
		return;
	OpenArcWin(ref, static_cast<TNorpaArchiver*>(archiver), true);
}

void TVArchiverApp::ArcWinClosed(BMessage* message)
{
	void* window = nullptr;
	if (message->FindPointer(FIELD_ARC_WIN, &window) != B_OK)
		return;
	// The window may be gone by now, so its address is only compared, never followed.
	Forget(window);
	if (ArcWins.empty())
		PostMessage(B_QUIT_REQUESTED);
}

void TVArchiverApp::WinFrameChanged(BMessage* message)
{
	BRect frame;
	if (message->FindRect(FIELD_FRAME, &frame) != B_OK)
		return;
	// A window's first report of where it opened moves nothing; taken late,
	// it would cascade the next window onto an older one.
	for (const ArcWinRecord& record : ArcWinRecords) {
		if (record.openedAt == frame)
			return;
	}
	// The next window cascades from this frame, and Quit stores it for the next start.
	ArcWinFrame = frame;
}

void TVArchiverApp::MenuQuitClicked()
{
	PostMessage(B_QUIT_REQUESTED);
}

void TVArchiverApp::Forget(const void* window)
{
	// Runs backwards so that an erase shifts only entries already looked at.
	for (size_t i = ArcWins.size(); i-- > 0;) {
		if (ArcWins[i] == window) {
			ArcWins.erase(ArcWins.begin() + i);
			ArcWinRecords.erase(ArcWinRecords.begin() + i);
		}
	}
}

// Asks each window in turn and closes none, so windows that agreed stay open when a later one
// refuses. With no windows left it agrees at once, which is how closing the last one ends the
// program.
bool TVArchiverApp::QuitRequested()
{
	// A window that has gone already agrees; the lock keeps one that is
	// still there from going while it answers.
	// A window busy with a long call answers through its progress window,
	// which asks first; the quit comes again once that call has returned.
	for (size_t i = 0; i < ArcWins.size(); i++) {
		const BMessenger& messenger = ArcWinRecords[i].messenger;
		status_t locked;
		// Each try waits 20 ms. A timeout means the window exists but is busy; without a progress
		// window to stand in for it, the loop simply tries again.
		while ((locked = messenger.LockTargetWithTimeout(kBusyLockWait)) == B_TIMED_OUT) {
			BMessenger standIn = TProgressWindow::StandInFor(static_cast<BWindow*>(ArcWins[i]));
			if (standIn.IsValid()) {
				BMessage quit(MSG_QUIT);
				BMessage request(B_STAND_IN_REQUESTED);
				request.AddMessage("message", &quit);
				request.AddMessenger("window", messenger);
				standIn.SendMessage(&request);
				// This quit is given up here; the MSG_QUIT packed in the request is what starts
				// the next one.
				return false;
			}
		}
		if (locked != B_OK)
			continue;
		// Called from this thread, which is allowed because the window's lock is held.
		bool agreed = ArcWins[i]->QuitRequested();
		ArcWins[i]->Unlock();
		if (!agreed)
			return false;
	}
	return true;
}

void TVArchiverApp::Quit()
{
	if (AboutWin != nullptr && AboutWin->Lock())
		AboutWin->Quit();
	AboutWin = nullptr;
	while (!ArcWins.empty()) {
		// The messenger fails for a window that has already quit, and then only its entries are
		// removed. A window's Quit needs the lock and takes it away with the window, so no Unlock
		// follows.
		if (ArcWinRecords.front().messenger.LockTarget())
			ArcWins.front()->Quit();
		ArcWins.erase(ArcWins.begin());
		ArcWinRecords.erase(ArcWinRecords.begin());
	}
	// Done before the base class quits, while the panels still exist; a panel never made keeps its
	// stored folder.
	store_panel_folder(BrowsePanel, &gExitState.BrowsePanelFolder);
	store_panel_folder(OpenPanel, &gExitState.OpenPanelFolder);
	store_panel_folder(SavePanel, &gExitState.SavePanelFolder);
	gExitState.WinFrame = ArcWinFrame;
	korvel::TKVLApp::Quit();
}

BMessenger TVArchiverApp::ForwardTarget(BHandler* requester) const
{
	// An answer for a window that has closed goes to the newest window.
	for (size_t i = 0; requester != nullptr && i < ArcWins.size(); i++) {
		if (ArcWins[i] == requester && ArcWinRecords[i].messenger.IsValid())
			return ArcWinRecords[i].messenger;
	}
	// New windows are appended, so counting down finds the newest; windows that quit but are still
	// listed are skipped.
	for (size_t i = ArcWins.size(); i-- > 0;) {
		if (ArcWinRecords[i].messenger.IsValid())
			return ArcWinRecords[i].messenger;
	}
	return BMessenger();
}

void TVArchiverApp::Forward(BMessage* message, BHandler* requester)
{
	BMessenger target = ForwardTarget(requester);
	// The typed null picks the overload that does not wait for a reply. The infinite timeout waits
	// for room in the window's queue instead of dropping the answer.
	if (target.IsValid())
		target.SendMessage(message, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
}

void TVArchiverApp::MenuOpenClicked(BMessage* message)
{
	void* requester = nullptr;
	if (message->FindPointer(FIELD_OPEN_REQUEST_WIN, &requester) != B_OK)
		return;
	if (OpenPanel != nullptr) {
		// Cancel lowered the priority of the panel's thread, so it is raised again before the
		// panel is reused.
		SetFilePanelPriority(OpenPanel, B_DISPLAY_PRIORITY);
	} else {
		BMessenger target(this);
		// No message is set, so the choice arrives as B_REFS_RECEIVED and goes through
		// RefsReceived. The last argument hides the panel when done, which keeps it ready for
		// reuse.
		OpenPanel =
		    new BFilePanel(B_OPEN_PANEL, &target, nullptr, 0, true, nullptr, nullptr, false, true);
		SetFilePanelFolder(OpenPanel, gExitState.OpenPanelFolder);
	}
	OpenPanel->Show();
	// One panel serves every window, so its answer belongs to whichever asked last.
	OpenRequester = static_cast<BHandler*>(requester);
}

void TVArchiverApp::MenuSaveAsClicked(BMessage* message)
{
	void* requester = nullptr;
	if (message->FindPointer(FIELD_SAVE_REQUEST_WIN, &requester) != B_OK)
		return;
	if (SavePanel != nullptr) {
		SetFilePanelPriority(SavePanel, B_DISPLAY_PRIORITY);
	} else {
		// The oldest window's archivers, read under its lock; its 'awcl' may
		// still be on its way.
		TVArchiverWin* oldest = nullptr;
		// Stops at the first window that can be locked and leaves it locked until the panel is
		// built. If none can be, no panel appears and SaveRequester stays as it was.
		for (size_t i = 0; oldest == nullptr && i < ArcWins.size(); i++) {
			if (ArcWinRecords[i].messenger.LockTarget())
				oldest = ArcWins[i];
		}
		if (oldest == nullptr)
			return;
		BMessenger target(this);
		SavePanel = new TVArchiverSavePanel(&target, oldest->Archivers());
		oldest->Unlock();
		SetFilePanelFolder(SavePanel, gExitState.SavePanelFolder);
	}
	// The name box starts from the asking window's own archive, not from a name typed for
	// another window.
	std::string name;
	for (size_t i = 0; i < ArcWins.size(); i++) {
		// The pointer in the message may have been stored as either type, and the two addresses
		// can differ, so both are compared.
		bool asking = static_cast<void*>(ArcWins[i]) == requester ||
		              static_cast<void*>(static_cast<BWindow*>(ArcWins[i])) == requester;
		if (!asking ||
		    ArcWinRecords[i].messenger.LockTargetWithTimeout(kSaveNameLockTimeout) != B_OK)
			continue;
		const entry_ref& ref = ArcWins[i]->View()->CurArc();
		// Copied while the lock is held. An unnamed archive or a lock not gained within half a
		// second leaves the name empty.
		if (ref.name != nullptr)
			name = ref.name;
		ArcWins[i]->Unlock();
	}
	if (TVArchiverSavePanel* panel = dynamic_cast<TVArchiverSavePanel*>(SavePanel))
		panel->StartFromName(name.c_str());
	SavePanel->Show();
	SaveRequester = static_cast<BHandler*>(requester);
}

void TVArchiverApp::ButtonBrowseDestClicked(BMessage* message)
{
	void* requester = nullptr;
	if (message->FindPointer(FIELD_BROWSE_REQUEST_WIN, &requester) != B_OK)
		return;
	if (BrowsePanel != nullptr) {
		SetFilePanelPriority(BrowsePanel, B_DISPLAY_PRIORITY);
	} else {
		BMessenger target(this);
		BrowsePanel = new BFilePanel(B_OPEN_PANEL, &target, nullptr, B_DIRECTORY_NODE, false,
		                             nullptr, nullptr, false, true);
		// Both this and the open panel answer to the application; a message code of its own keeps
		// a chosen folder out of RefsReceived.
		BMessage selected(MSG_BROWSE_FOLDER_SELECTED);
		BrowsePanel->SetMessage(&selected);
		SetFilePanelFolder(BrowsePanel, gExitState.BrowsePanelFolder);
	}
	BrowsePanel->Show();
	BrowseRequester = static_cast<BHandler*>(requester);
}

void TVArchiverApp::SaveRequested(BMessage* message)
{
	Forward(message, SaveRequester);
}

void TVArchiverApp::BrowseFolderSelected(BMessage* message)
{
	Forward(message, BrowseRequester);
}

void TVArchiverApp::Cancel(BMessage* message)
{
	void* panel = nullptr;
	if (message->FindPointer("source", &panel) != B_OK)
		return;
	// Lets a dismissed panel's thread run at low priority until the panel is asked for again.
	SetFilePanelPriority(static_cast<BFilePanel*>(panel), B_LOW_PRIORITY);
}

bool TVArchiverApp::SetFilePanelPriority(BFilePanel* panel, long priority)
{
	// Only our own panels: "source" comes from a message.
	if (panel == nullptr || (panel != OpenPanel && panel != SavePanel && panel != BrowsePanel))
		return false;
	BWindow* window = panel->Window();
	if (window == nullptr)
		return false;
	set_thread_priority(window->Thread(), int32(priority));
	return true;
}

bool TVArchiverApp::SetFilePanelFolder(BFilePanel* panel, const entry_ref& ref)
{
	// An empty ref means no folder was stored, and the panel then keeps its own starting folder.
	if (panel == nullptr || is_empty_ref(ref))
		return false;
	panel->SetPanelDirectory(&ref);
	return true;
}

void TVArchiverApp::AboutRequested()
{
	// Made on the first request and kept until Quit, so its language and position are those of
	// that moment.
	if (AboutWin == nullptr) {
		BRect r(ArcWinFrame.left, ArcWinFrame.top + 20, ArcWinFrame.right, ArcWinFrame.bottom);
		korvel::TKVLAboutWin* about = new korvel::TKVLAboutWin(r, gPref.Language, nullptr);
		about->SetPos(true, BPoint(r.left, r.top));
		about->SetAppInfo(gLLM.Msg(LLM_APP_NAME), gAppVer, gLLM.Msg(LLM_NOTICE));
		AboutWin = about;
	}
	static_cast<korvel::TKVLAboutWin*>(AboutWin)->Appear();
}

void TVArchiverApp::MenuHelpClicked()
{
	korvel::show_help(kHelpFile, gLLM.Msg(LLM_ALERT_TITLE), "ヘルプを表示できません：\n");
}

void TVArchiverApp::MenuAuthorWebClicked()
{
	// The preferences start with the built-in address; a non-empty one in the settings replaces
	// it.
	korvel::show_url(gPref.AuthorWebURL.c_str(), gLLM.Msg(LLM_ALERT_TITLE),
	                 "ページを表示できません：\n");
}

void TVArchiverApp::LanguageChanged(BMessage*) {}
