/*
 * A window that hides when its own loop asks it to close, so the object lives on and can appear
 * again. Key messages that reach the window itself go on to the main view, if one was added.
 */
#include "TKVLWin.h"

#include <AppDefs.h>
#include <Message.h>

#include "TKVLView.h"

namespace korvel
{

TKVLWin::TKVLWin(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspaces)
    : BWindow(frame, title, look, feel, flags, workspaces)
{
	Init();
}

TKVLWin::TKVLWin(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
    : BWindow(frame, title, type, flags, workspaces)
{
	Init();
}

void TKVLWin::Init()
{
	fMainChild = NULL;
}

bool TKVLWin::QuitRequested()
{
	// Asked from outside the loop (the application quitting): really quit.
	if (CurrentMessage() == NULL)
		return true;
	if (!IsHidden())
		Hide();
	// Refusing keeps the loop and the window alive after the hide.
	return false;
}

void TKVLWin::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_KEY_DOWN:
		KeyDown(message);
		break;
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

void TKVLWin::WorkspaceActivated(int32, bool)
{
	SetDeskBarTitle();
}

void TKVLWin::AddMainChild(TKVLView* view)
{
	fMainChild = view;
	if (view != NULL)
		AddChild(view);
}

void TKVLWin::Appear()
{
	if (IsHidden())
		Show();
	else
		Activate(true);
}

bool TKVLWin::SetLanguage(TLang)
{
	SetDeskBarTitle();
	return true;
}

void TKVLWin::KeyDown(BMessage* message)
{
	// Dispatched directly, not posted, so the view has handled the key when this returns. Without
	// a main view the key is dropped.
	if (fMainChild != NULL)
		DispatchMessage(message, fMainChild);
}

bool TKVLWin::SetDeskBarTitle()
{
	return true;
}

} // namespace korvel
