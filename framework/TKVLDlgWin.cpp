/*
 * Runs a dialog around one main view: it passes language changes and keys on to the view, places
 * itself on the screen, and holds a message for a target handler. AddMainChild has to come first,
 * since without a TKVLDlgView keys stop here and SetMessage refuses. A key travels from
 * MessageReceived through KeyDown to the view's ShortCutDown. Invoke needs an earlier SetTarget.
 */
#include "TKVLDlgWin.h"

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Screen.h>

#include "TKVLDlgView.h"
#include "TSCFilter.h"

namespace korvel
{

namespace
{

const float kScreenMargin = 5;

} // namespace

TKVLDlgWin::TKVLDlgWin(BRect frame, const char* title, window_type type, uint32 flags,
                       uint32 workspaces)
    : TKVLWin(frame, title, type, flags, workspaces), fTarget(NULL), fMessage(NULL), fDlgView(NULL)
{
	// The window owns the filter from here on and deletes it.
	AddCommonFilter(new TSCFilter(NULL));
}

TKVLDlgWin::~TKVLDlgWin()
{
	delete fMessage;
}

void TKVLDlgWin::Show()
{
	// The thread starts with the first Show, at the window's own priority.
	if (Thread() >= 0)
		set_thread_priority(Thread(), B_DISPLAY_PRIORITY);
	TKVLWin::Show();
	if (Thread() >= 0)
		set_thread_priority(Thread(), B_DISPLAY_PRIORITY);
}

void TKVLDlgWin::Hide()
{
	TKVLWin::Hide();
	if (Thread() >= 0)
		set_thread_priority(Thread(), B_LOW_PRIORITY);
}

void TKVLDlgWin::AddMainChild(TKVLView* view)
{
	// A view of another kind is still added below, but leaves fDlgView null.
	fDlgView = dynamic_cast<TKVLDlgView*>(view);
	TKVLWin::AddMainChild(view);
}

bool TKVLDlgWin::SetLanguage(TLang lang)
{
	TKVLWin::SetLanguage(lang);
	if (fDlgView != NULL)
		fDlgView->SetLanguage(lang);
	return true;
}

void TKVLDlgWin::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_KEY_DOWN:
		KeyDown(message);
		break;
	default:
		TKVLWin::MessageReceived(message);
		break;
	}
}

void TKVLDlgWin::KeyDown(BMessage* message)
{
	TKVLWin::KeyDown(message);
	if (fDlgView == NULL)
		return;
	int32 rawChar = 0;
	int32 key = 0;
	message->FindInt32("raw_char", &rawChar);
	message->FindInt32("key", &key);
	fDlgView->ShortCutDown(rawChar, key);
}

BPoint TKVLDlgWin::SetPos(bool specified, BPoint where)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	BRect bounds = Bounds();
	float x, y;
	if (specified) {
		x = where.x;
		y = where.y;
		// With screen.right 1023, bounds.right 299 and x 900, the right edge would be 1199, beyond
		// 1018, so x becomes 1023 - 299 - 5 = 719.
		if (x + bounds.right > screen.right - kScreenMargin)
			x = screen.right - bounds.right - kScreenMargin;
		if (y + bounds.bottom > screen.bottom - kScreenMargin)
			y = screen.bottom - bounds.bottom - kScreenMargin;
		// The left and top limits come last, so a window larger than the screen keeps its top left
		// corner visible.
		if (x < 0)
			x = 0;
		if (y < 0)
			y = 0;
	} else {
		// Half the leftover space goes on each side: (1023 - 299) * 0.5 = 362.
		x = (screen.right - bounds.right) * 0.5f;
		y = (screen.bottom - bounds.bottom) * 0.5f;
	}
	MoveTo(x, y);
	return BPoint(x, y);
}

void TKVLDlgWin::SetTarget(BHandler* target)
{
	fTarget = target;
}

status_t TKVLDlgWin::SetMessage(BMessage* message)
{
	if (fDlgView == NULL)
		return B_NO_INIT;
	// The window owns the stored message. Setting the same pointer again must not delete it, and
	// null clears it.
	if (message != fMessage) {
		delete fMessage;
		fMessage = message;
	}
	return B_OK;
}

BMessage* TKVLDlgWin::Message() const
{
	// Ownership stays with the window, so the pointer is good only until SetMessage replaces the
	// message or the window is deleted.
	return fMessage;
}

status_t TKVLDlgWin::Invoke(BMessage* message)
{
	if (fTarget == NULL)
		return B_NO_INIT;
	// The argument takes precedence for this call and is not stored. With neither message, nothing
	// is sent and the result is still B_OK. The send waits without limit if the target's queue is
	// full.
	BMessage* sent = message != NULL ? message : fMessage;
	if (sent != NULL)
		BMessenger(fTarget).SendMessage(sent, (BHandler*)NULL, B_INFINITE_TIMEOUT);
	return B_OK;
}

} // namespace korvel
