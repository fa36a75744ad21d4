// The document window of one archive (or of dropped files, or of nothing
// yet): its menu bar and its one archive view.
#ifndef T_VARCHIVER_WIN_H
#define T_VARCHIVER_WIN_H

#include <vector>

#include <Entry.h>
#include <TKVLDlgWin.h>

class BMenuBar;
class TNorpaArchiver;
class TVArchiverView;

class TVArchiverWin : public korvel::TKVLDlgWin
{
public:
	// archiver is not used: the window's own view chooses the file's archiver.
	TVArchiverWin(BRect frame, const entry_ref& ref, TNorpaArchiver* archiver);
	virtual ~TVArchiverWin();

	virtual void MessageReceived(BMessage* message);
	virtual void Quit();
	virtual bool QuitRequested();
	virtual void FrameMoved(BPoint where);
	virtual void FrameResized(float width, float height);

	// Lists ref on the window's own thread once it runs, so the window is on
	// screen (with the listing's progress over it) while a big archive is read.
	void OpenLater(const entry_ref& ref);

	void CreateMenu();
	void DestroyMenu();
	void SetWinTitle();
	std::vector<TNorpaArchiver*>* Archivers();
	bool SimpleData(BMessage* message);
	void SendWinFrameChanged();

	TVArchiverView* View() const { return ArcView; }

private:
	BMenuBar* MenuBar;
	TVArchiverView* ArcView;
};

#endif
