// A menu that pops up from a menu field, or at a point of the screen by
// itself (a context menu); by default in radio mode with the field showing
// the marked item.
#ifndef _POP_UP_MENU_H
#define _POP_UP_MENU_H

#include <Menu.h>

class BMenuItem;
class BWindow;

class BPopUpMenu : public BMenu
{
public:
	BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
	           menu_layout layout = B_ITEMS_IN_COLUMN);
	virtual ~BPopUpMenu();

	// Shows the menu at screenWhere over the calling window's thread's window.
	// Only the asynchronous form exists: it returns NULL at once, and the
	// chosen item invokes itself later on the window's thread (when
	// deliversMessage). A window thread must never wait for the display, so
	// async false is refused (NULL, nothing shown). openAnyway is not used.
	BMenuItem* Go(BPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
	              bool async = false);
	// An asynchronous menu that destructs itself once it closes, chosen or not.
	void SetAsyncAutoDestruct(bool on);
	bool AsyncAutoDestruct() const;
	// True from Go() until the display says the menu closed.
	bool IsShowing() const;

	virtual void MessageReceived(BMessage* message);

private:
	void Closed();

	BWindow* fShownIn = nullptr;
	int32 fPopUpId = 0;
	bool fAutoDestruct = false;
	bool fDeliversMessage = false;
};

#endif
