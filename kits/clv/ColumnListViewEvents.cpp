// Drawing, pointer, keys and wheel of a ColumnListView.
#include <ColumnListView.h>

#include <math.h>

#include <algorithm>

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>

#include "ColumnListViewData.h"

namespace
{

const rgb_color kBackground = {255, 255, 255, 255};
const float kWheelRows = 3;

// Prefers the modifiers stored in the message being handled, since the keys may have changed by
// the time it is processed. The live state is used when there is no message or it lacks the field.
uint32 current_modifiers(const BView* view)
{
	int32 mods = 0;
	BMessage* message = view->Window() != NULL ? view->Window()->CurrentMessage() : NULL;
	if (message != NULL && message->FindInt32("modifiers", &mods) == B_OK)
		return uint32(mods);
	return modifiers();
}

} // namespace

void ColumnListView::Draw(BRect)
{
	Data* d = fData;
	if (d->items.empty())
		return;
	BRect bounds = Bounds();
	rgb_color selected = CurrentSelectColor();
	rgb_color text = ui_color(B_DOCUMENT_TEXT_COLOR);
	int32 count = CountItems();
	// Starts at the row under the scroll offset and stops at the first one below the view, so the
	// cost follows the rows on screen, not the length of the list.
	for (int32 row = d->RowAt(d->scrollTop); row >= 0 && row < count; row++) {
		BRect frame = ItemFrame(row);
		if (frame.top > bounds.bottom)
			break;
		CLVListItem* item = d->items[row];
		SetLowColor(item->IsSelected() ? selected : kBackground);
		// Fills the full width of the view, so the selection colour also covers space beyond the
		// last column.
		FillRect(BRect(bounds.left, frame.top, bounds.right, frame.bottom), B_SOLID_LOW);
		SetHighColor(text);
		item->DrawItem(this, frame, true);
	}
	SetLowColor(kBackground);
}

void ColumnListView::MouseDown(BPoint where)
{
	Data* d = fData;
	MakeFocus(true);
	BMessage* message = Window() != NULL ? Window()->CurrentMessage() : NULL;
	int32 clicks = 1;
	if (message != NULL)
		message->FindInt32("clicks", &clicks);
	uint32 mods = current_modifiers(this);
	// Context menu: a secondary press.
	int32 pressed = 0;
	if (message != NULL && message->FindInt32("buttons", &pressed) == B_OK &&
	    d->ContextPress(where, pressed))
		return;
	d->typed.clear();
	int32 row = IndexOf(where);
	if (row < 0) {
		if (!(mods & (B_SHIFT_KEY | B_COMMAND_KEY)))
			DeselectAll();
		return;
	}
	bool multiple = d->type == B_MULTIPLE_SELECTION_LIST;
	// The second press must hit the caret row while it is still selected; quick clicks on two
	// different rows invoke nothing.
	if (clicks >= 2 && row == d->caret && IsItemSelected(row)) {
		Invoke();
		return;
	}
	if (multiple && (mods & B_SHIFT_KEY) && d->anchor >= 0) {
		// The anchor is put back after Select so the next Shift press measures from the same row:
		// with anchor 5, pressing row 9 selects 5 to 9, then row 2 selects 2 to 5. Holding Command
		// as well adds the range to the selection.
		int32 anchor = d->anchor;
		Select(std::min(anchor, row), std::max(anchor, row), (mods & B_COMMAND_KEY) != 0);
		d->anchor = anchor;
		d->caret = row;
	} else if (multiple && (mods & B_COMMAND_KEY)) {
		if (IsItemSelected(row))
			Deselect(row);
		else
			Select(row, true);
		d->anchor = d->caret = row;
	} else {
		// Drag out: a press on a selected row keeps the selection until it moves or ends.
		int32 buttons = 0;
		if (message != NULL)
			message->FindInt32("buttons", &buttons);
		if (IsItemSelected(row) && d->ArmDrag(where, row, buttons, clicks, mods))
			return;
		Select(row);
		d->selecting = multiple;
	}
}

void ColumnListView::MouseUp(BPoint)
{
	fData->selecting = false;
	fData->ReleaseArmedDrag(this);
}

void ColumnListView::MouseMoved(BPoint where, uint32 transit, const BMessage*)
{
	Data* d = fData;
	// Tooltips of cells cut short.
	if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW)
		d->UpdateToolTip(BPoint(-1, -1e9));
	else
		d->UpdateToolTip(where);
	if (!d->selecting && !d->dragArmed)
		return;
	BMessage* message = Window() != NULL ? Window()->CurrentMessage() : NULL;
	int32 buttons = 0;
	if (message != NULL)
		message->FindInt32("buttons", &buttons);
	// An armed press takes the move even below the threshold, so it never sweeps a range at the
	// same time.
	if (d->MoveArmedDrag(this, where, buttons))
		return;
	if (!d->selecting || d->anchor < 0)
		return;
	if (buttons == 0) {
		d->selecting = false;
		return;
	}
	// Dragging with the button held sweeps a range from the press.
	double y = std::clamp(d->scrollTop + where.y, 0.0, std::max(0.0, d->ContentHeight() - 1));
	// The clamp lets the pointer leave the view: with a scroll offset of 100 and a pointer at -30,
	// y is 70, which is row 3 when rows are 20 high. Scrolling to that row below makes the list
	// follow the sweep.
	int32 row = d->RowAt(y);
	if (row < 0 || row == d->caret)
		return;
	int32 anchor = d->anchor;
	Select(std::min(anchor, row), std::max(anchor, row));
	d->anchor = anchor;
	d->caret = row;
	ScrollToItem(row);
}

void ColumnListView::KeyDown(const char* bytes, int32 numBytes)
{
	Data* d = fData;
	BMessage* message = Window() != NULL ? Window()->CurrentMessage() : NULL;
	int32 rawChar = numBytes > 0 ? uint8(bytes[0]) : 0;
	if (message != NULL)
		message->FindInt32("raw_char", &rawChar);
	uint32 mods = current_modifiers(this);
	int32 count = CountItems();
	bool multiple = d->type == B_MULTIPLE_SELECTION_LIST;

	// Context menu and typing ahead.
	if (message != NULL && Data::IsMenuKey(message)) {
		d->ContextMenuAtCaret();
		return;
	}
	bigtime_t when = system_time();
	if (message != NULL)
		message->FindInt64("when", &when);
	// Runs before the keys below, yet leaves them alone: it declines control bytes, Delete, and
	// anything typed with Command or Control. Printable characters it accepts end here.
	if (d->TypeAhead(bytes, mods, when))
		return;

	if ((mods & B_COMMAND_KEY) && (rawChar == 'a' || rawChar == 'A')) {
		if (multiple && count > 0) {
			// The caret stays where it was, or goes to row 0 if there was none, while the anchor
			// moves to the top for later Shift ranges.
			int32 caret = d->caret;
			Select(0, count - 1);
			d->anchor = 0;
			d->caret = std::max(caret, 0);
		}
		return;
	}
	if (rawChar == B_ENTER) {
		if (d->selectedCount > 0)
			Invoke();
		return;
	}
	// Delete asks the list's owner to remove the selected rows: the target when one is set,
	// else the views the list sits in.
	if (rawChar == B_DELETE && (mods & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
		if (d->selectedCount > 0 && Looper() != NULL) {
			BMessage remove(CLV_DELETE_SELECTION);
			if (Messenger().IsValid())
				Messenger().SendMessage(&remove);
			else
				Looper()->PostMessage(&remove, this);
		}
		return;
	}
	double view = d->ViewHeight();
	// A page is one row less than fits, so a row of context remains: a view of 200 with rows of 20
	// moves by 9. The first row's height stands for all, and the step is at least 1.
	int32 page =
	    std::max(1, int32(view / std::max(1.0f, d->items.empty() ? 1 : d->RowHeight(0))) - 1);
	// With no caret this is -1, so Down lands on row 0; Up and Page Up handle that case
	// themselves.
	int32 from = d->caret >= 0 ? d->caret : -1;
	int32 to;
	switch (rawChar) {
	case B_UP_ARROW:
		to = from < 0 ? 0 : from - 1;
		break;
	case B_DOWN_ARROW:
		to = from + 1;
		break;
	case B_PAGE_UP:
		to = from < 0 ? 0 : from - page;
		break;
	case B_PAGE_DOWN:
		to = from + page;
		break;
	case B_HOME:
		to = 0;
		break;
	case B_END:
		to = count - 1;
		break;
	case B_LEFT_ARROW:
		d->ScrollTo(d->scrollLeft - 16, d->scrollTop);
		return;
	case B_RIGHT_ARROW:
		d->ScrollTo(d->scrollLeft + 16, d->scrollTop);
		return;
	default:
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// Must precede the clamp, whose upper bound would be -1 for an empty list, below its lower
	// bound.
	if (count == 0)
		return;
	to = std::clamp(to, 0, count - 1);
	if (multiple && (mods & B_SHIFT_KEY) && d->anchor >= 0) {
		int32 anchor = d->anchor;
		Select(std::min(anchor, to), std::max(anchor, to));
		d->anchor = anchor;
		d->caret = to;
	} else
		Select(to);
	ScrollToItem(to);
}

void ColumnListView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_MOUSE_WHEEL_CHANGED: {
		Data* d = fData;
		float dx = 0, dy = 0;
		message->FindFloat("be:wheel_delta_x", &dx);
		message->FindFloat("be:wheel_delta_y", &dy);
		float row = d->items.empty() ? 16 : d->RowHeight(0);
		// A vertical delta of 1 with rows 20 high scrolls 60; a horizontal delta of 1 scrolls 48.
		d->ScrollTo(d->scrollLeft + dx * kWheelRows * 16, d->scrollTop + dy * kWheelRows * row);
		break;
	}
	default:
		BView::MessageReceived(message);
		break;
	}
}

void ColumnListView::FrameResized(float, float)
{
	fData->Layout();
}

void ColumnListView::WindowActivated(bool)
{
	// Selected rows are drawn in a colour that depends on whether the window is active; without a
	// selection nothing changes.
	if (fData->selectedCount > 0)
		Invalidate();
}

void ColumnListView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// The filter is added to the window, so this has to wait until the list is attached;
	// DetachedFromWindow removes it again.
	fData->AddMenuKeyFilter();
	fData->Layout();
}

void ColumnListView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
}

void ColumnListView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	Data* d = fData;
	BFont current;
	// Reads the font back because the mask may have applied just part of the argument; items must
	// measure with the merged result. They are updated before the heights are recomputed, and the
	// scroll bars and position follow from the new heights.
	GetFont(&current);
	for (CLVListItem* item : d->items)
		item->Update(this, &current);
	d->RecomputeHeights();
	d->UpdateScrollBars();
	d->ScrollTo(d->scrollLeft, d->scrollTop);
	Invalidate();
}
