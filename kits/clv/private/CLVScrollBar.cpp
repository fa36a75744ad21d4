/*
 * Passes a scroll bar's movement on to the list's ScrollTo, which scrolls by content offsets.
 */
#include "CLVScrollBar.h"

#include <ColumnListView.h>

#include "ColumnListViewData.h"

CLVScrollBar::CLVScrollBar(BRect frame, ColumnListView* list, orientation direction)
    : BScrollBar(frame, direction == B_HORIZONTAL ? "horizontal" : "vertical", NULL, 0, 0,
                 direction),
      fList(list)
{
	SetResizingMode(direction == B_HORIZONTAL ? B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM
	                                          : B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM);
}

// Each direction changes its own offset and hands back the other as it stands. Skipping equal
// values ends the round trip from ScrollTo through SetValue.
void CLVScrollBar::ValueChanged(float newValue)
{
	ColumnListView::Data* d = fList->fData;
	// A value the list set itself comes back here rounded to a float.
	if (Orientation() == B_HORIZONTAL) {
		if (newValue != d->scrollLeft)
			d->ScrollTo(newValue, d->scrollTop);
	} else if (newValue != float(d->scrollTop))
		d->ScrollTo(d->scrollLeft, newValue);
}
