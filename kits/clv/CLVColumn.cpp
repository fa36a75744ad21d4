/*
 * Keeps one column's label, width and visibility and passes changes on to the list it belongs to.
 * A new label only redraws the label row, while a new width or visibility runs the list's Layout
 * again.
 */
#include <CLVColumn.h>

#include <algorithm>

#include <ColumnListView.h>

#include "ColumnListViewData.h"

CLVColumn::CLVColumn(const char* label, float width, uint32 flags, float minWidth)
    : fLabel(label != NULL ? label : ""), fWidth(std::max(width, minWidth)),
      fMinWidth(std::max(0.0f, minWidth)), fFlags(flags), fShown((flags & CLV_HIDDEN) == 0),
      fParent(NULL), fBegin(-1), fDrawnWidth(0)
{
	// Needed for a negative minimum, which is stored as 0: width -5 with minimum -10 gives -5
	// above and 0 here.
	fWidth = std::max(fWidth, fMinWidth);
}

CLVColumn::~CLVColumn() {}

void CLVColumn::SetLabel(const char* label)
{
	fLabel = label != NULL ? label : "";
	if (fParent != NULL && fParent->Container() != NULL)
		fParent->Container()->LabelView()->Invalidate();
}

void CLVColumn::SetWidth(float width)
{
	width = std::max(width, fMinWidth);
	if (width == fWidth)
		return;
	fWidth = width;
	if (fParent == NULL)
		return;
	ColumnListView::Data* d = fParent->fData;
	if (fFlags & CLV_TELL_ITEMS_WIDTH) {
		int32 index = fParent->IndexOfColumn(this);
		// Items are told before Layout runs, so the column's edges are still the old ones during
		// this call.
		for (CLVListItem* item : d->items)
			item->ColumnWidthChanged(index, width, fParent);
	}
	d->Layout();
}

void CLVColumn::SetShown(bool shown)
{
	if (shown == fShown)
		return;
	fShown = shown;
	if (fParent != NULL)
		fParent->fData->Layout();
}

float CLVColumn::ColumnBegin() const
{
	return fParent != NULL && fShown ? fBegin : -1;
}

float CLVColumn::ColumnEnd() const
{
	// Uses the width given by the layout, which can differ from Width().
	return fParent != NULL && fShown ? fBegin + fDrawnWidth : -1;
}
