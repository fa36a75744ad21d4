// Row geometry, column layout, scrolling and selection bookkeeping of a
// ColumnListView.
#include "ColumnListViewData.h"

#include <math.h>

#include <algorithm>

#include <Message.h>
#include <OS.h>
#include <ScrollBar.h>

// #pragma mark - rows

float ColumnListView::Data::RowHeightOf(const CLVListItem* item) const
{
	// Whole heights of at least 1 keep rows on pixel boundaries and keep RowAt from dividing by
	// zero.
	return std::max(1.0f, ceilf(item->Height()));
}

// Extends the prefix sums only from the first stale entry. Heights 10, 20 and 15 give tops 0, 10,
// 30, 45, the extra last entry being the content height.
void ColumnListView::Data::EnsureTops() const
{
	if (uniform)
		return;
	size_t count = items.size();
	tops.resize(count + 1);
	// After rows were removed, the valid mark may lie past the shorter list.
	if (topsValid > count)
		topsValid = count;
	if (topsValid == 0)
		tops[0] = 0;
	for (size_t i = topsValid; i < count; i++)
		tops[i + 1] = tops[i] + RowHeightOf(items[i]);
	topsValid = count;
}

// The index may equal the number of items, which gives the bottom of the last row; ContentHeight
// relies on that.
double ColumnListView::Data::RowTop(int32 index) const
{
	if (uniform)
		return double(index) * rowHeight;
	EnsureTops();
	return tops[index];
}

float ColumnListView::Data::RowHeight(int32 index) const
{
	return uniform ? rowHeight : RowHeightOf(items[index]);
}

double ColumnListView::Data::ContentHeight() const
{
	if (items.empty())
		return 0;
	return RowTop(int32(items.size()));
}

int32 ColumnListView::Data::RowAt(double y) const
{
	int32 count = int32(items.size());
	if (count == 0)
		return -1;
	int32 row;
	if (uniform)
		row = int32(std::min(double(count - 1), floor(std::max(0.0, y) / rowHeight)));
	else {
		EnsureTops();
		// Finds the first top beyond y and steps back one row. With tops 0, 10, 30, a y of 10
		// gives row 1; a negative y gives -1, which the clamp below turns into row 0.
		auto it = std::upper_bound(tops.begin(), tops.begin() + count, y);
		row = int32(it - tops.begin()) - 1;
	}
	return std::clamp(row, 0, count - 1);
}

// Keeps the uniform case while every row has the first row's height.
void ColumnListView::Data::NoteItemHeight(int32 index)
{
	// The item must already be in the list when this is called.
	float height = RowHeightOf(items[index]);
	if (items.size() == 1) {
		uniform = true;
		rowHeight = height;
		topsValid = 0;
		tops.clear();
		return;
	}
	if (uniform && height == rowHeight)
		return;
	// No tops are kept while rows are uniform, so the first odd height needs them from the start.
	// Later changes leave tops up to this index right, since they depend only on the rows above
	// it.
	if (uniform) {
		uniform = false;
		topsValid = 0;
	} else
		topsValid = std::min(topsValid, size_t(index));
}

// Looks at the rows afresh, so a list whose odd rows are gone can become uniform again;
// NoteItemHeight does that only for a single item.
void ColumnListView::Data::RecomputeHeights()
{
	uniform = true;
	tops.clear();
	topsValid = 0;
	if (items.empty())
		return;
	rowHeight = RowHeightOf(items[0]);
	for (const CLVListItem* item : items) {
		if (RowHeightOf(item) != rowHeight) {
			uniform = false;
			break;
		}
	}
}

// #pragma mark - columns

float ColumnListView::Data::ViewWidth() const
{
	// A BRect's width is right minus left, one less than the pixels it covers.
	return list->Bounds().Width() + 1;
}

float ColumnListView::Data::ViewHeight() const
{
	return list->Bounds().Height() + 1;
}

void ColumnListView::Data::Layout()
{
	// Keeps the previous cell edges by column index, to tell further down which cells moved.
	std::vector<BRect> old;
	for (CLVColumn* column : columns)
		old.push_back(BRect(column->fBegin, 0, column->fBegin + column->fDrawnWidth, 0));

	shown.clear();
	// One pass each for columns locked at the beginning, unlocked ones and those locked at the
	// end; within a pass AddColumn order holds.
	for (int pass = 0; pass < 3; pass++) {
		for (size_t i = 0; i < columns.size(); i++) {
			uint32 flags = columns[i]->fFlags;
			int group = (flags & CLV_LOCK_AT_BEGINNING) ? 0 : (flags & CLV_LOCK_AT_END) ? 2 : 1;
			if (group == pass && columns[i]->fShown)
				shown.push_back(int32(i));
		}
	}
	// Columns lie one pixel apart: widths 50 and 80 begin at 0 and 51 and make dataWidth 132. That
	// total is taken before any stretching, so a stretched column does not add to the scroll
	// range.
	float x = 0;
	for (int32 index : shown) {
		CLVColumn* column = columns[index];
		column->fBegin = x;
		column->fDrawnWidth = column->fWidth;
		x += column->fWidth + 1;
	}
	dataWidth = x;
	// The first right-locked column takes up what is left of the view.
	float extra = ViewWidth() - x;
	if (extra > 0) {
		bool grown = false;
		for (int32 index : shown) {
			CLVColumn* column = columns[index];
			if (grown)
				column->fBegin += extra;
			else if (column->fFlags & CLV_LOCK_WITH_RIGHT) {
				column->fDrawnWidth += extra;
				grown = true;
			}
		}
	}
	for (CLVColumn* column : columns) {
		if (!column->fShown) {
			column->fBegin = -1;
			column->fDrawnWidth = 0;
		}
	}

	// Rows on screen hear of cells that moved.
	if (!items.empty()) {
		int32 first = RowAt(scrollTop);
		int32 last = RowAt(scrollTop + ViewHeight());
		for (int32 index : shown) {
			CLVColumn* column = columns[index];
			BRect was = old[index];
			if (was.left == column->fBegin && was.right == column->fBegin + column->fDrawnWidth)
				continue;
			for (int32 row = first; row <= last; row++) {
				BRect frame = list->ItemFrame(row);
				BRect cell(frame.left + column->fBegin, frame.top,
				           frame.left + column->fBegin + column->fDrawnWidth, frame.bottom);
				items[row]->FrameChanged(index, cell, list);
			}
		}
	}
	// The bars get their new range first, then ScrollTo pulls the offsets back if the content
	// shrank. ScrollTo returns early when the offsets stay put, hence the separate Invalidate
	// calls.
	UpdateScrollBars();
	ScrollTo(scrollLeft, scrollTop);
	list->Invalidate();
	if (container != nullptr && container->LabelView() != nullptr)
		container->LabelView()->Invalidate();
}

// #pragma mark - scrolling

BScrollBar* ColumnListView::Data::Bar(orientation direction) const
{
	return container != nullptr ? container->ScrollBar(direction) : nullptr;
}

void ColumnListView::Data::UpdateScrollBars()
{
	if (BScrollBar* bar = Bar(B_VERTICAL)) {
		double total = ContentHeight();
		float view = ViewHeight();
		float step = items.empty() ? 16 : RowHeight(0);
		bar->SetRange(0, float(std::max(0.0, total - view)));
		bar->SetProportion(total > 0 ? float(std::min(1.0, view / total)) : 1.0f);
		// A page step leaves one row of overlap, but is never smaller than a single step.
		bar->SetSteps(step, std::max(step, view - step));
		bar->SetValue(float(scrollTop));
	}
	if (BScrollBar* bar = Bar(B_HORIZONTAL)) {
		float view = ViewWidth();
		bar->SetRange(0, std::max(0.0f, dataWidth - view));
		bar->SetProportion(dataWidth > 0 ? std::min(1.0f, view / dataWidth) : 1.0f);
		bar->SetSteps(16, std::max(16.0f, view - 16));
		bar->SetValue(scrollLeft);
	}
}

void ColumnListView::Data::ScrollTo(float left, double top)
{
	double maxTop = std::max(0.0, ContentHeight() - ViewHeight());
	float maxLeft = std::max(0.0f, dataWidth - ViewWidth());
	top = std::clamp(top, 0.0, maxTop);
	left = std::clamp(left, 0.0f, maxLeft);
	if (top == scrollTop && left == scrollLeft)
		return;
	bool horizontal = left != scrollLeft;
	// The offsets are stored before the bars are set: SetValue leads back through ValueChanged,
	// which must find its value already in place.
	scrollTop = top;
	scrollLeft = left;
	list->Invalidate();
	if (horizontal && container != nullptr && container->LabelView() != nullptr)
		container->LabelView()->Invalidate();
	if (BScrollBar* bar = Bar(B_VERTICAL))
		bar->SetValue(float(scrollTop));
	if (BScrollBar* bar = Bar(B_HORIZONTAL))
		bar->SetValue(scrollLeft);
}

// #pragma mark - selection

bool ColumnListView::Data::SetSelected(int32 index, bool selected)
{
	CLVListItem* item = items[index];
	if (item->IsSelected() == selected)
		return false;
	cacheN = -1;
	if (selected) {
		item->Select();
		selectedCount++;
		if (selectedFirst < 0 || index < selectedFirst)
			selectedFirst = index;
		if (index > selectedLast)
			selectedLast = index;
	} else {
		item->Deselect();
		selectedCount--;
		if (selectedCount == 0)
			selectedFirst = selectedLast = -1;
	}
	return true;
}

// Deselects every row outside [keepFirst, keepLast].
bool ColumnListView::Data::ClearSelection(int32 keepFirst, int32 keepLast)
{
	if (selectedCount == 0)
		return false;
	bool changed = false;
	ClampHints();
	for (int32 i = selectedFirst; i >= 0 && i <= selectedLast && selectedCount > 0; i++) {
		if (i >= keepFirst && i <= keepLast)
			continue;
		changed |= SetSelected(i, false);
	}
	if (selectedCount > 0) {
		// Tighten the hints to what is left.
		int32 first = std::max(selectedFirst, keepFirst);
		int32 last = std::min(selectedLast, keepLast);
		selectedFirst = first;
		selectedLast = last;
	}
	return changed;
}

// Brings the hints back inside the list after its length changed, so that walking them cannot
// index past the end.
void ColumnListView::Data::ClampHints()
{
	int32 count = int32(items.size());
	if (selectedCount <= 0 || count == 0) {
		selectedCount = 0;
		selectedFirst = selectedLast = -1;
		return;
	}
	selectedFirst = std::clamp(selectedFirst, 0, count - 1);
	selectedLast = std::clamp(selectedLast, selectedFirst, count - 1);
}

// On failure the indexes added so far stay in the message.
bool ColumnListView::Data::AddIndexes(BMessage* message) const
{
	for (int32 n = 0;; n++) {
		int32 index = list->CurrentSelection(n);
		if (index < 0)
			break;
		if (message->AddInt32("index", index) != B_OK)
			return false;
	}
	return true;
}

// Call once after a batch of SetSelected or ClearSelection calls. The SelectionChanged hook runs
// before the selection message is sent.
void ColumnListView::Data::SelectionDone()
{
	cacheN = -1;
	list->Invalidate();
	list->SelectionChanged();
	if (selectionMessage != nullptr)
		list->Invoke(selectionMessage);
}
