/*
 * Draws a row cell by cell and supplies defaults for the hooks an item class can override. The
 * list's shown order decides the order of the cells, and the columns' edges decide where they lie.
 */
#include <CLVListItem.h>

#include <math.h>

#include <algorithm>

#include <ColumnListView.h>

#include "ColumnListViewData.h"

CLVListItem::CLVListItem(uint32 level, bool superItem, bool expanded, float minHeight)
    : BListItem(level, expanded), fSuperItem(superItem), fMinHeight(minHeight)
{
}

CLVListItem::~CLVListItem() {}

void CLVListItem::DrawItem(BView* owner, BRect itemRect, bool complete)
{
	auto* list = dynamic_cast<ColumnListView*>(owner);
	if (list == NULL)
		return;
	const ColumnListView::Data* d = list->fData;
	float right = list->Bounds().right;
	for (int32 index : d->shown) {
		const CLVColumn* column = d->columns[index];
		// The row's left edge carries the horizontal scrolling: with itemRect.left at -50, a
		// column from 120 to 200 gets a cell from 70 to 150.
		BRect cell(itemRect.left + column->ColumnBegin(), itemRect.top,
		           itemRect.left + column->ColumnEnd(), itemRect.bottom);
		if (cell.right < 0 || cell.left > right)
			continue;
		DrawItemColumn(owner, cell, index, complete);
	}
}

void CLVListItem::Update(BView* owner, const BFont* font)
{
	BListItem::Update(owner, font);
	// Rounded up to whole pixels: a font height of 14 with a minimum of 17.2 gives 18.
	if (Height() < fMinHeight)
		SetHeight(ceilf(fMinHeight));
}

void CLVListItem::ColumnWidthChanged(int32, float, ColumnListView*) {}

void CLVListItem::FrameChanged(int32, BRect, ColumnListView*) {}

bool CLVListItem::GetColumnText(int32, BString*) const
{
	return false;
}

bool CLVListItem::GetToolTipText(BView*, BRect, int32, BString*) const
{
	return false;
}
