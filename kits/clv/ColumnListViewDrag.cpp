// Dragging selected rows out of a ColumnListView.
#include <ColumnListView.h>

#include <math.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include "ColumnListViewData.h"

namespace
{
// How far the pointer moves from the press before the press becomes a drag.
const float kDragThreshold = 5;
} // namespace

// The list keeps this pointer and deletes the message it held before. Disarming stops a press made
// under the old message from turning into a drag.
void ColumnListView::SetDragMessage(BMessage* message, const BMessenger& target)
{
	delete fData->dragMessage;
	fData->dragMessage = message;
	fData->dragTarget = target;
	fData->dragArmed = false;
}

bool ColumnListView::InitiateDrag(BPoint where, int32 index, bool)
{
	if (fData->dragMessage == nullptr || !fData->dragTarget.IsValid())
		return false;
	BMessage copy(*fData->dragMessage);
	copy.AddPoint("where", where);
	copy.AddInt32("index", index);
	return fData->dragTarget.SendMessage(&copy) == B_OK;
}

bool ColumnListView::Data::ArmDrag(BPoint where, int32 row, int32 buttons, int32 clicks,
                                   uint32 mods)
{
	// The position and row below are stored either way, but the other drag methods read them only
	// while armed.
	dragArmed = dragMessage != nullptr && clicks == 1 && (buttons & B_PRIMARY_MOUSE_BUTTON) &&
	            !(mods & (B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY));
	dragFrom = where;
	dragRow = row;
	return dragArmed;
}

bool ColumnListView::Data::MoveArmedDrag(ColumnListView* list, BPoint where, int32 buttons)
{
	if (!dragArmed)
		return false;
	// A move with no button held means the release went unseen, so it is finished here.
	if (buttons == 0) {
		ReleaseArmedDrag(list);
		return true;
	}
	// Moving 3 across and 3 down is about 4.2, still a press; 3 and 4 make exactly 5 and start the
	// drag.
	if (hypotf(where.x - dragFrom.x, where.y - dragFrom.y) < kDragThreshold)
		return true;
	// Disarmed first, so the later release does not cut the selection down to this row.
	dragArmed = false;
	if (dragRow < int32(items.size()) && list->IsItemSelected(dragRow))
		list->InitiateDrag(dragFrom, dragRow, true);
	return true;
}

void ColumnListView::Data::ReleaseArmedDrag(ColumnListView* list)
{
	if (!dragArmed)
		return;
	dragArmed = false;
	if (dragRow >= 0 && dragRow < int32(items.size())) {
		list->Select(dragRow);
		anchor = caret = dragRow;
	}
}
