/*
 * Holds the label row, the list and the scroll bars, and draws only the border around them. The
 * list's constructor creates this view and, as a friend, fills in the child pointers that start as
 * NULL.
 */
#include <CLVContainerView.h>

#include <ColumnListView.h>
#include <ScrollBar.h>

CLVContainerView::CLVContainerView(BRect frame, ColumnListView* list, uint32 resizingMode,
                                   border_style border)
    : BView(frame, NULL, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS), fList(list), fLabelView(NULL),
      fHorizontal(NULL), fVertical(NULL), fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

CLVContainerView::~CLVContainerView() {}

void CLVContainerView::Draw(BRect)
{
	if (fBorder == B_NO_BORDER)
		return;
	BRect bounds = Bounds();
	SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_3_TINT));
	StrokeRect(bounds);
	// The second line runs one pixel inside the first: bounds from 0 to 99 give an inner rectangle
	// from 1 to 98.
	if (fBorder == B_FANCY_BORDER) {
		SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_1_TINT));
		bounds.InsetBy(1, 1);
		StrokeRect(bounds);
	}
}

BScrollBar* CLVContainerView::ScrollBar(orientation direction) const
{
	// NULL when the list was made without a bar in that direction.
	return direction == B_HORIZONTAL ? fHorizontal : fVertical;
}
