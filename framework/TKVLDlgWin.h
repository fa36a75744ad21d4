// The dialog window base: shortcut keys go to its dialog view, it places
// itself on the screen, runs at display priority while shown and low
// priority while hidden, and can send a result message to a target.
#ifndef KORVEL_TKVL_DLG_WIN_H
#define KORVEL_TKVL_DLG_WIN_H

#include "TKVLWin.h"

class BHandler;

namespace korvel
{

class TKVLDlgView;

class TKVLDlgWin : public TKVLWin
{
public:
	TKVLDlgWin(BRect frame, const char* title, window_type type, uint32 flags,
	           uint32 workspaces = B_CURRENT_WORKSPACE);
	virtual ~TKVLDlgWin();

	virtual void Show();
	virtual void Hide();
	virtual void AddMainChild(TKVLView* view);
	virtual bool SetLanguage(TLang lang);
	virtual void MessageReceived(BMessage* message);
	virtual void KeyDown(BMessage* message);

	// Where given, keeps the window 5 pixels inside the right and bottom
	// edges and at or after the left and top ones; else centres it.
	BPoint SetPos(bool specified, BPoint where);

	void SetTarget(BHandler* target);
	// Takes ownership of message; B_NO_INIT (the caller keeps it) until a
	// dialog view is attached.
	status_t SetMessage(BMessage* message);
	BMessage* Message() const;
	// Sends message, or the stored one when null, to the target.
	status_t Invoke(BMessage* message = NULL);

	TKVLDlgView* DlgView() const { return fDlgView; }

private:
	BHandler* fTarget;
	BMessage* fMessage;
	TKVLDlgView* fDlgView;
};

} // namespace korvel

#endif
