// The application: the archive windows, the three file panels they share,
// the About box and the Help menu's commands. Windows never address each
// other; they ask the application, which routes each panel's answer back.
#ifndef T_VARCHIVER_APP_H
#define T_VARCHIVER_APP_H

#include <vector>

#include <Entry.h>
#include <Messenger.h>
#include <Rect.h>
#include <TKVLApp.h>

class BFilePanel;
class BHandler;
class BWindow;
class TNorpaArchiver;
class TVArchiverWin;

class TVArchiverApp : public korvel::TKVLApp
{
public:
	TVArchiverApp();
	virtual ~TVArchiverApp();

	virtual void MessageReceived(BMessage* message);
	virtual void Quit();
	virtual bool QuitRequested();
	virtual void ReadyToRun();
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();

	virtual void LanguageChanged(BMessage* message);
	virtual void MenuAuthorWebClicked();
	virtual void MenuHelpClicked();

	void OpenArcWin(const entry_ref& ref, TNorpaArchiver* archiver, bool slide);
	void SlideArcWinFrame();
	void MenuNewClicked();
	void OpenArcWinRqtd(BMessage* message);
	void ArcWinClosed(BMessage* message);
	void WinFrameChanged(BMessage* message);
	void MenuQuitClicked();

	void MenuOpenClicked(BMessage* message);
	void MenuSaveAsClicked(BMessage* message);
	void ButtonBrowseDestClicked(BMessage* message);
	void SaveRequested(BMessage* message);
	void BrowseFolderSelected(BMessage* message);
	void Cancel(BMessage* message);
	bool SetFilePanelPriority(BFilePanel* panel, long priority);
	bool SetFilePanelFolder(BFilePanel* panel, const entry_ref& ref);

	std::vector<TVArchiverWin*> ArcWins;
	BFilePanel* BrowsePanel;
	BFilePanel* OpenPanel;
	BFilePanel* SavePanel;
	BRect ArcWinFrame;
	BHandler* BrowseRequester;
	BHandler* OpenRequester;
	BHandler* SaveRequester;
	BWindow* AboutWin;

private:
	// The requester while it is still listed, else the newest window; an
	// invalid messenger when there is none.
	BMessenger ForwardTarget(BHandler* requester) const;
	void Forward(BMessage* message, BHandler* requester);
	void Forget(const void* window);

	// What the application knows of each listed window, in ArcWins' order.
	// A window may already have quit while its 'awcl' waits in the queue; its
	// messenger, made when it opened, knows without touching it.
	struct ArcWinRecord {
		BMessenger messenger;
		// The display reports the frame a window opened at as a move when it
		// first shows it, possibly after newer windows have opened.
		BRect openedAt;
	};
	std::vector<ArcWinRecord> ArcWinRecords;
};

#endif
