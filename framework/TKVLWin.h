// The window base: knows its main view and hides instead of closing.
#ifndef KORVEL_TKVL_WIN_H
#define KORVEL_TKVL_WIN_H

#include <Window.h>

#include "TLang.h"

namespace korvel
{

class TKVLView;

class TKVLWin : public BWindow
{
public:
	TKVLWin(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	        uint32 workspaces = B_CURRENT_WORKSPACE);
	TKVLWin(BRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspaces = B_CURRENT_WORKSPACE);

	virtual bool QuitRequested();
	virtual void MessageReceived(BMessage* message);
	virtual void WorkspaceActivated(int32 workspace, bool active);

	virtual void AddMainChild(TKVLView* view);
	// Shows a hidden window, else brings it to the front.
	virtual void Appear();
	virtual bool SetLanguage(TLang lang);
	// Hands the key to the main view as an ordinary key press.
	virtual void KeyDown(BMessage* message);
	virtual bool SetDeskBarTitle();

	TKVLView* MainChild() const { return fMainChild; }

private:
	void Init();

	TKVLView* fMainChild;
};

} // namespace korvel

#endif
