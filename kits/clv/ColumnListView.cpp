// Construction, columns, items, selection and sorting of a ColumnListView.
#include <ColumnListView.h>

#include <math.h>

#include <algorithm>

#include <Message.h>
#include <OS.h>
#include <ScrollBar.h>
#include <Window.h>

#include "CLVLabelView.h"
#include "CLVScrollBar.h"
#include "ColumnListViewData.h"

namespace
{

// Has to match the lines CLVContainerView::Draw strokes, one for a plain border and two for a
// fancy one, or the children would cover them.
float border_width(border_style border)
{
	return border == B_FANCY_BORDER ? 2 : border == B_PLAIN_BORDER ? 1 : 0;
}

float label_height(const BFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return ceilf(height.ascent + height.descent + height.leading) + 6;
}

} // namespace

// The view starts with a placeholder frame because its real place depends on the height of the
// label row, which needs the label font. The container is built first, then the label row, the
// list and the bars are put inside it.
ColumnListView::ColumnListView(BRect frame, CLVContainerView** containerView, const char* name,
                               uint32 resizingMode, uint32 flags, list_view_type type,
                               bool hierarchical, bool horizontal, bool vertical,
                               bool scrollViewCorner, border_style border, const BFont* labelFont)
    : BView(BRect(0, 0, 1, 1), name, B_FOLLOW_ALL_SIDES, flags | B_WILL_DRAW | B_FRAME_EVENTS),
      fData(new Data)
{
	Data* d = fData;
	d->list = this;
	d->type = type;
	d->hierarchical = hierarchical;
	d->labelFont = labelFont != NULL ? *labelFont : *be_plain_font;
	SetViewColor(255, 255, 255);

	// The container holds the given frame plus room for the bars and the border.
	float edge = border_width(border);
	float barWidth = vertical ? B_V_SCROLL_BAR_WIDTH : 0;
	float barHeight = horizontal ? B_H_SCROLL_BAR_HEIGHT : 0;
	// With the corner wanted but no horizontal bar, the container still gets a bar's height of
	// room at the bottom, which stays empty.
	if (scrollViewCorner && vertical && !horizontal)
		barHeight = B_H_SCROLL_BAR_HEIGHT;
	BRect outer(frame.left - edge, frame.top - edge, frame.right + barWidth + edge,
	            frame.bottom + barHeight + edge);
	d->container = new CLVContainerView(outer, this, resizingMode, border);

	float labels = std::min(label_height(d->labelFont), frame.Height());
	// Rectangle edges are inclusive. A frame 199 wide and 99 high with a plain border and an 18
	// pixel label row puts the labels at 1 to 18 and the list at 19 to 100, both from 1 to 200
	// across.
	BRect labelFrame(edge, edge, edge + frame.Width(), edge + labels - 1);
	auto* labelView = new CLVLabelView(labelFrame, this);
	d->container->fLabelView = labelView;
	d->container->AddChild(labelView);

	BRect listFrame(edge, edge + labels, edge + frame.Width(), edge + frame.Height());
	MoveTo(listFrame.LeftTop());
	ResizeTo(listFrame.Width(), listFrame.Height());
	d->container->AddChild(this);

	// The vertical bar starts at the border, so it runs beside the label row as well as the list;
	// the horizontal one spans only the list's width.
	if (vertical) {
		BRect bar(listFrame.right + 1, edge, listFrame.right + B_V_SCROLL_BAR_WIDTH,
		          listFrame.bottom);
		d->container->fVertical = new CLVScrollBar(bar, this, B_VERTICAL);
		d->container->AddChild(d->container->fVertical);
	}
	if (horizontal) {
		BRect bar(listFrame.left, listFrame.bottom + 1, listFrame.right,
		          listFrame.bottom + B_H_SCROLL_BAR_HEIGHT);
		d->container->fHorizontal = new CLVScrollBar(bar, this, B_HORIZONTAL);
		d->container->AddChild(d->container->fHorizontal);
	}
	if (containerView != NULL)
		*containerView = d->container;
	d->UpdateScrollBars();
}

// Columns still in the list and the three messages belong to it and go with it. This body deletes
// no items, and the invocation message is not among the three because BInvoker keeps it.
ColumnListView::~ColumnListView()
{
	for (CLVColumn* column : fData->columns)
		delete column;
	delete fData->selectionMessage;
	delete fData->dragMessage;
	delete fData->contextMessage;
	delete fData;
}

// #pragma mark - columns

bool ColumnListView::AddColumn(CLVColumn* column)
{
	// A column can be in one list at a time. On false nothing was taken over and the caller still
	// owns the column.
	if (column == NULL || column->fParent != NULL)
		return false;
	column->fParent = this;
	fData->columns.push_back(column);
	fData->Layout();
	return true;
}

bool ColumnListView::RemoveColumn(CLVColumn* column)
{
	auto& columns = fData->columns;
	auto it = std::find(columns.begin(), columns.end(), column);
	if (it == columns.end())
		return false;
	columns.erase(it);
	// Without a parent the column belongs to the caller again and can be added to a list once
	// more.
	column->fParent = NULL;
	column->fBegin = -1;
	if (fData->sortKey >= int32(columns.size()))
		fData->sortKey = -1;
	fData->Layout();
	return true;
}

int32 ColumnListView::CountColumns() const
{
	return int32(fData->columns.size());
}

CLVColumn* ColumnListView::ColumnAt(int32 index) const
{
	if (index < 0 || index >= CountColumns())
		return NULL;
	return fData->columns[index];
}

int32 ColumnListView::IndexOfColumn(const CLVColumn* column) const
{
	auto& columns = fData->columns;
	auto it = std::find(columns.begin(), columns.end(), column);
	return it == columns.end() ? -1 : int32(it - columns.begin());
}

int32 ColumnListView::CountShownColumns() const
{
	return int32(fData->shown.size());
}

CLVColumn* ColumnListView::ShownColumnAt(int32 position) const
{
	if (position < 0 || position >= CountShownColumns())
		return NULL;
	// shown holds AddColumn indexes in display order: with shown as 2, 0 the position 0 gives
	// column 2.
	return fData->columns[fData->shown[position]];
}

// #pragma mark - items

bool ColumnListView::AddItem(CLVListItem* item)
{
	return AddItem(item, CountItems());
}

bool ColumnListView::AddItem(CLVListItem* item, int32 index)
{
	Data* d = fData;
	if (item == NULL || index < 0 || index > CountItems())
		return false;
	BFont font;
	GetFont(&font);
	// The item gets its height from the list's font before it goes in, because NoteItemHeight
	// below works with that height.
	item->Update(this, &font);
	d->items.insert(d->items.begin() + index, item);
	d->cacheN = -1;
	// Only an insertion above existing rows shifts indexes. Inserting at 2 with selection hints 1
	// and 4 leaves the first at 1 and moves the last to 5; a hint equal to the index moves too, as
	// its row went down.
	if (index < int32(d->items.size()) - 1) {
		// Rows below moved down by one.
		if (d->selectedCount > 0) {
			if (d->selectedFirst >= index)
				d->selectedFirst++;
			if (d->selectedLast >= index)
				d->selectedLast++;
		}
		if (d->anchor >= index)
			d->anchor++;
		if (d->caret >= index)
			d->caret++;
	}
	// An item may arrive already selected. Its flag is cleared first so that SetSelected meets an
	// unselected item and takes it into the list's own records.
	if (item->IsSelected()) {
		item->Deselect();
		d->SetSelected(index, true);
	}
	d->NoteItemHeight(index);
	d->UpdateScrollBars();
	Invalidate();
	return true;
}

bool ColumnListView::AddItems(CLVListItem* const* items, int32 count)
{
	Data* d = fData;
	if (items == NULL || count < 0)
		return false;
	BFont font;
	GetFont(&font);
	d->items.reserve(d->items.size() + size_t(count));
	for (int32 i = 0; i < count; i++) {
		CLVListItem* item = items[i];
		// NULL entries are skipped and the call still returns true, so rows are numbered from the
		// vector's size and not from i: A, NULL, B in an empty list become rows 0 and 1.
		if (item == NULL)
			continue;
		item->Update(this, &font);
		d->items.push_back(item);
		int32 index = int32(d->items.size()) - 1;
		if (item->IsSelected()) {
			item->Deselect();
			d->SetSelected(index, true);
		}
		d->NoteItemHeight(index);
	}
	// The cache, scroll bars and redraw are handled once after the loop, which keeps adding many
	// items cheap. Appending moves no existing row, so no hints need shifting.
	d->cacheN = -1;
	d->UpdateScrollBars();
	Invalidate();
	return true;
}

CLVListItem* ColumnListView::RemoveItem(int32 index)
{
	Data* d = fData;
	if (index < 0 || index >= CountItems())
		return NULL;
	CLVListItem* item = d->items[index];
	bool wasSelected = item->IsSelected();
	// Deselected while the index still points at this item, so that the list's records stay right;
	// the flag is then set again on the item alone.
	if (wasSelected) {
		d->SetSelected(index, false);
		item->Select(); // the item keeps its own state
	}
	d->items.erase(d->items.begin() + index);
	d->cacheN = -1;
	if (d->selectedCount > 0) {
		// A first hint equal to the index stays, because the next row slides into that place. A
		// last hint equal to it steps back, as the row it named is gone.
		if (d->selectedFirst > index)
			d->selectedFirst--;
		if (d->selectedLast >= index)
			d->selectedLast--;
		d->ClampHints();
	}
	// The index follows its row up, or stays to name the row that slid in. When the last row goes
	// it steps back: with 5 rows, removing row 4 moves an anchor of 4 to 3, and removing the only
	// row leaves -1.
	if (d->anchor > index || d->anchor >= CountItems())
		d->anchor--;
	if (d->caret > index || d->caret >= CountItems())
		d->caret--;
	// With one common height, removing a row changes nothing until the list is empty. Otherwise
	// the cached row tops past the index are stale and get cut off.
	if (d->uniform) {
		if (d->items.empty())
			d->RecomputeHeights();
	} else
		d->topsValid = std::min(d->topsValid, size_t(index));
	d->UpdateScrollBars();
	// The content may have become shorter, so the old position is applied again against the new
	// height.
	d->ScrollTo(d->scrollLeft, d->scrollTop);
	Invalidate();
	// Comes last so that whatever reacts to the change finds indexes, heights and scrolling
	// already settled.
	if (wasSelected)
		d->SelectionDone();
	return item;
}

bool ColumnListView::RemoveItem(CLVListItem* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) != NULL;
}

void ColumnListView::MakeEmpty()
{
	Data* d = fData;
	// Read before the count is reset, since it decides whether a change is reported at the end.
	bool hadSelection = d->selectedCount > 0;
	// Only the pointers are dropped: the items are not deleted and keep their selected flags, as
	// with RemoveItem.
	d->items.clear();
	d->items.shrink_to_fit();
	d->selectedCount = 0;
	d->selectedFirst = d->selectedLast = -1;
	d->anchor = d->caret = -1;
	d->cacheN = -1;
	d->RecomputeHeights();
	d->scrollTop = 0;
	d->UpdateScrollBars();
	Invalidate();
	if (hadSelection)
		d->SelectionDone();
}

int32 ColumnListView::CountItems() const
{
	return int32(fData->items.size());
}

bool ColumnListView::IsEmpty() const
{
	return fData->items.empty();
}

CLVListItem* ColumnListView::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return NULL;
	return fData->items[index];
}

CLVListItem* ColumnListView::FirstItem() const
{
	return ItemAt(0);
}

CLVListItem* ColumnListView::LastItem() const
{
	return ItemAt(CountItems() - 1);
}

int32 ColumnListView::IndexOf(const CLVListItem* item) const
{
	auto& items = fData->items;
	auto it = std::find(items.begin(), items.end(), item);
	return it == items.end() ? -1 : int32(it - items.begin());
}

int32 ColumnListView::IndexOf(BPoint point) const
{
	const Data* d = fData;
	// The point is in view coordinates and only its y counts. Scrolled down by 100, a point at 25
	// asks for the row at 125 of the content; a point below the last row gives -1.
	double y = d->scrollTop + point.y;
	if (d->items.empty() || y < 0 || y >= d->ContentHeight())
		return -1;
	return d->RowAt(y);
}

BRect ColumnListView::ItemFrame(int32 index) const
{
	const Data* d = fData;
	if (index < 0 || index >= CountItems())
		return BRect();
	// Subtracted as doubles and only then narrowed, because a float cannot hold every whole pixel
	// position in a very long list. Row 3 of 20 pixel rows, scrolled by 50, runs from 10 to 29.
	float top = float(d->RowTop(index) - d->scrollTop);
	// The frame reaches the view's right edge even when the columns end before it, so a redraw
	// covers the full row.
	float right = std::max(Bounds().right, d->dataWidth - 1 - d->scrollLeft);
	return BRect(-d->scrollLeft, top, right, top + d->RowHeight(index) - 1);
}

void ColumnListView::InvalidateItem(int32 index)
{
	if (index >= 0 && index < CountItems())
		Invalidate(ItemFrame(index));
}

// #pragma mark - selection

void ColumnListView::Select(int32 index, bool extend)
{
	Select(index, index, extend);
}

void ColumnListView::Select(int32 first, int32 last, bool extend)
{
	Data* d = fData;
	int32 count = CountItems();
	if (first < 0 || last < first || first >= count)
		return;
	// A range may run past the end and is cut there, but one that starts past the end was ignored
	// above.
	last = std::min(last, count - 1);
	// A single selection list takes just the first row of the range and always replaces the old
	// selection.
	if (d->type == B_SINGLE_SELECTION_LIST) {
		first = last = first;
		extend = false;
	}
	bool changed = false;
	// Rows inside the new range are left selected, so selecting the same range again counts as no
	// change and reports nothing.
	if (!extend)
		changed = d->ClearSelection(first, last);
	for (int32 i = first; i <= last; i++)
		changed |= d->SetSelected(i, true);
	d->anchor = d->caret = first;
	if (changed)
		d->SelectionDone();
}

void ColumnListView::Deselect(int32 index)
{
	if (index < 0 || index >= CountItems())
		return;
	if (fData->SetSelected(index, false))
		fData->SelectionDone();
}

void ColumnListView::DeselectAll()
{
	if (fData->ClearSelection())
		fData->SelectionDone();
}

void ColumnListView::DeselectExcept(int32 first, int32 last)
{
	if (first < 0 || last < first)
		return;
	if (fData->ClearSelection(first, last))
		fData->SelectionDone();
}

bool ColumnListView::IsItemSelected(int32 index) const
{
	CLVListItem* item = ItemAt(index);
	return item != NULL && item->IsSelected();
}

int32 ColumnListView::CurrentSelection(int32 n) const
{
	const Data* d = fData;
	if (n < 0 || n >= d->selectedCount)
		return -1;
	int32 found = 0;
	int32 from = d->selectedFirst;
	// Continues from the last answer, which makes a loop over n = 0, 1, 2 one pass through the
	// rows. With rows 2, 5 and 9 selected, n = 1 stores row 5, and n = 2 goes on from there to 9.
	// A smaller n starts over at the first hint.
	if (d->cacheN >= 0 && d->cacheN <= n) {
		found = d->cacheN;
		from = d->cacheIndex;
	}
	int32 count = CountItems();
	for (int32 i = std::max(from, 0); i < count; i++) {
		if (!d->items[i]->IsSelected())
			continue;
		if (found == n) {
			d->cacheN = n;
			d->cacheIndex = i;
			return i;
		}
		found++;
	}
	return -1;
}

int32 ColumnListView::CountSelectedItems() const
{
	return fData->selectedCount;
}

list_view_type ColumnListView::ListType() const
{
	return fData->type;
}

void ColumnListView::SetListType(list_view_type type)
{
	Data* d = fData;
	d->type = type;
	if (type == B_SINGLE_SELECTION_LIST && d->selectedCount > 1) {
		// The topmost selected row is the one that survives the change to single selection.
		int32 keep = CurrentSelection(0);
		if (d->ClearSelection(keep, keep))
			d->SelectionDone();
	}
}

void ColumnListView::SelectionChanged() {}

void ColumnListView::SetSelectionMessage(BMessage* message)
{
	// The list owns the message: the previous one is deleted here and the last one in the
	// destructor.
	delete fData->selectionMessage;
	fData->selectionMessage = message;
}

BMessage* ColumnListView::SelectionMessage() const
{
	return fData->selectionMessage;
}

void ColumnListView::SetInvocationMessage(BMessage* message)
{
	SetMessage(message);
}

BMessage* ColumnListView::InvocationMessage() const
{
	return Message();
}

status_t ColumnListView::Invoke(BMessage* message)
{
	if (message == NULL)
		message = Message();
	if (message == NULL)
		return B_BAD_VALUE;
	// The fields go into a copy; added to the stored message, they would pile up with each
	// invocation.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (!fData->AddIndexes(&copy))
		return B_NO_MEMORY;
	return BInvoker::Invoke(&copy);
}

void ColumnListView::SetItemSelectColor(bool windowActive, rgb_color color)
{
	(windowActive ? fData->activeSelect : fData->inactiveSelect) = color;
	Invalidate();
}

rgb_color ColumnListView::ItemSelectColor(bool windowActive) const
{
	return windowActive ? fData->activeSelect : fData->inactiveSelect;
}

rgb_color ColumnListView::CurrentSelectColor() const
{
	// A list outside a window uses the inactive colour.
	bool active = Window() != NULL && Window()->IsActive();
	return ItemSelectColor(active);
}

// #pragma mark - sorting

void ColumnListView::SetSortFunction(CLVCompareFuncPtr compare)
{
	fData->compare = compare;
	if (fData->container != NULL)
		fData->container->LabelView()->Invalidate();
}

void ColumnListView::SetSortKey(int32 columnIndex, bool ascending)
{
	Data* d = fData;
	// An index out of range means no sort key; SortItems then returns at once and the rows keep
	// their present order.
	d->sortKey = columnIndex >= 0 && columnIndex < CountColumns() ? columnIndex : -1;
	d->ascending = ascending;
	if (d->container != NULL)
		d->container->LabelView()->Invalidate();
	SortItems();
}

int32 ColumnListView::SortKey() const
{
	return fData->sortKey;
}

bool ColumnListView::SortAscending() const
{
	return fData->ascending;
}

void ColumnListView::SortItems()
{
	Data* d = fData;
	if (d->compare == NULL || d->sortKey < 0 || d->items.size() < 2)
		return;
	// Sorting changes the indexes, so the anchor and caret are remembered as items and looked up
	// again afterwards. An index of -1 gives NULL and ends as -1 again.
	CLVListItem* anchor = ItemAt(d->anchor);
	CLVListItem* caret = ItemAt(d->caret);
	CLVCompareFuncPtr compare = d->compare;
	int32 key = d->sortKey;
	// Descending order flips the comparison instead of reversing the result, so equal rows keep
	// their order both ways. The compare function has to be consistent, as std::stable_sort
	// requires.
	if (d->ascending)
		std::stable_sort(
		    d->items.begin(), d->items.end(),
		    [=](const CLVListItem* a, const CLVListItem* b) { return compare(a, b, key) < 0; });
	else
		std::stable_sort(
		    d->items.begin(), d->items.end(),
		    [=](const CLVListItem* a, const CLVListItem* b) { return compare(a, b, key) > 0; });
	// The selection stays with its items; only the hints need recounting.
	d->cacheN = -1;
	d->selectedFirst = d->selectedLast = -1;
	for (int32 i = 0; i < CountItems() && d->selectedCount > 0; i++) {
		if (d->items[i]->IsSelected()) {
			if (d->selectedFirst < 0)
				d->selectedFirst = i;
			d->selectedLast = i;
		}
	}
	d->anchor = anchor != NULL ? IndexOf(anchor) : -1;
	d->caret = caret != NULL ? IndexOf(caret) : -1;
	// Heights moved along with their rows, so no cached top holds any more; rows of one common
	// height need no update.
	if (!d->uniform)
		d->topsValid = 0;
	Invalidate();
}

// #pragma mark - scrolling

void ColumnListView::ScrollListTo(float left, double top)
{
	fData->ScrollTo(left, top);
}

void ColumnListView::GetScrollPosition(float* left, double* top) const
{
	if (left != NULL)
		*left = fData->scrollLeft;
	if (top != NULL)
		*top = fData->scrollTop;
}

void ColumnListView::ScrollToItem(int32 index)
{
	Data* d = fData;
	if (index < 0 || index >= CountItems())
		return;
	double top = d->RowTop(index);
	double bottom = top + d->RowHeight(index);
	double view = d->ViewHeight();
	// Scrolls by the least that shows the row, and not at all when it is in view. With a view of
	// 100 and a row from 200 to 220, a position of 300 becomes 200, and one of 50 becomes 120.
	if (top < d->scrollTop)
		d->ScrollTo(d->scrollLeft, top);
	else if (bottom > d->scrollTop + view)
		d->ScrollTo(d->scrollLeft, bottom - view);
}

void ColumnListView::ScrollToSelection()
{
	// Without a selection the index is -1, which ScrollToItem ignores.
	ScrollToItem(CurrentSelection(0));
}

double ColumnListView::ContentHeight() const
{
	return fData->ContentHeight();
}

float ColumnListView::ContentWidth() const
{
	return fData->dataWidth;
}

CLVContainerView* ColumnListView::Container() const
{
	return fData->container;
}

const BFont* ColumnListView::LabelFont() const
{
	// Points into the list's own data, so it must not be used after the list is gone.
	return &fData->labelFont;
}
