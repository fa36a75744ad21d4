/*
 * Turns one mouse press into hook calls: a press hook at once on odd click counts, then at most
 * one click or drag hook. To tell a click from a drag it polls the mouse on the window's thread,
 * so the window handles no other message until the pointer moves or the buttons change. The hooks
 * do nothing here and are there to be overridden.
 */
#include "TKVLView.h"

#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

namespace korvel
{

namespace
{

const bigtime_t kPollInterval = 20000;

} // namespace

TKVLView::TKVLView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
{
}

TKVLView::TKVLView(BMessage* archive) : BView(archive) {}

void TKVLView::MouseDown(BPoint where)
{
	BMessage* message = Window() != NULL ? Window()->CurrentMessage() : NULL;
	if (message == NULL)
		return;
	int32 buttons = 0;
	int32 clicks = 0;
	message->FindInt32("buttons", &buttons);
	message->FindInt32("clicks", &clicks);
	// The second press of a double click is even and gets no press hook; a third press gets one
	// again.
	if (clicks % 2 == 1) {
		if (buttons == B_PRIMARY_MOUSE_BUTTON)
			MouseDownLeft(where);
		else if (buttons == B_SECONDARY_MOUSE_BUTTON)
			MouseDownRight(where);
	}
	message->FindPoint("where", &where);

	// Wait on this thread until the pointer moves or the buttons change.
	while (true) {
		BPoint now;
		uint32 nowButtons = 0;
		GetMouse(&now, &nowButtons, true);
		// One pixel is enough to count as movement. From the second click on, moving ends the wait
		// with no hook called.
		if (now != where) {
			if (clicks > 1)
				return;
			if (buttons == B_PRIMARY_MOUSE_BUTTON)
				MouseDragLeft(where);
			else if (buttons == B_SECONDARY_MOUSE_BUTTON)
				MouseDragRight(where);
			return;
		}
		snooze(kPollInterval);
		if (int32(nowButtons) == buttons)
			continue;
		if (clicks == 1) {
			if (buttons == B_PRIMARY_MOUSE_BUTTON)
				MouseClickLeftSingle(where);
			else if (buttons == B_SECONDARY_MOUSE_BUTTON)
				MouseClickRightSingle(where);
		} else if (clicks == 2) {
			if (buttons == B_PRIMARY_MOUSE_BUTTON)
				MouseClickLeftDouble(where);
			else if (buttons == B_SECONDARY_MOUSE_BUTTON)
				MouseClickRightDouble(where);
		}
		return;
	}
}

void TKVLView::MouseClickLeftDouble(BPoint) {}
void TKVLView::MouseClickLeftSingle(BPoint) {}
void TKVLView::MouseClickRightDouble(BPoint) {}
void TKVLView::MouseClickRightSingle(BPoint) {}
void TKVLView::MouseDownLeft(BPoint) {}
void TKVLView::MouseDownRight(BPoint) {}
void TKVLView::MouseDragLeft(BPoint) {}
void TKVLView::MouseDragRight(BPoint) {}

} // namespace korvel
