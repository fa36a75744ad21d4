/*
 * Draws the row of column labels and turns presses on it into sorting or column resizing. Column
 * state is read from the list's Data on each call and not kept here; label_groups gives Draw and
 * LabelAt the same view of which columns share a cell. Column positions are content coordinates,
 * so Draw subtracts scrollLeft and the mouse methods add it. MouseDown starts a drag by setting
 * fResizing, MouseMoved acts only while it is set, and MouseUp clears it.
 */
#include "CLVLabelView.h"

#include <math.h>

#include <algorithm>

#include <ColumnListView.h>
#include <String.h>
#include <Window.h>

#include "ColumnListViewData.h"

namespace
{

// Counts to both sides of an edge; a distance of exactly 3 still grabs it.
const float kEdgeReach = 3;

// A run of shown columns whose labels merge: [first, last] positions in d->shown.
struct LabelGroup {
	int32 first;
	int32 last;
};

// Puts each shown position in exactly one group. With three shown columns, the middle one having
// CLV_MERGE_WITH_RIGHT, the result is [0, 0] and [1, 2]. On the last shown column the flag has no
// effect.
std::vector<LabelGroup> label_groups(const ColumnListView::Data* d)
{
	std::vector<LabelGroup> groups;
	int32 count = int32(d->shown.size());
	for (int32 p = 0; p < count; p++) {
		LabelGroup group = {p, p};
		while (group.last + 1 < count &&
		       (d->columns[d->shown[group.last]]->Flags() & CLV_MERGE_WITH_RIGHT))
			group.last++;
		groups.push_back(group);
		p = group.last;
	}
	return groups;
}

} // namespace

CLVLabelView::CLVLabelView(BRect frame, ColumnListView* list)
    : BView(frame, "labels", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW), fList(list),
      fResizing(-1), fGrabOffset(0)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetFont(list->LabelFont());
}

void CLVLabelView::Draw(BRect)
{
	const ColumnListView::Data* d = fList->fData;
	BRect bounds = Bounds();
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	rgb_color light = tint_color(panel, B_LIGHTEN_MAX_TINT);
	rgb_color dark = tint_color(panel, B_DARKEN_2_TINT);
	font_height height;
	GetFontHeight(&height);
	float baseline = floorf(
	    bounds.top + (bounds.Height() + 1 - height.ascent - height.descent) / 2 + height.ascent);

	for (const LabelGroup& group : label_groups(d)) {
		const CLVColumn* left = d->columns[d->shown[group.first]];
		const CLVColumn* right = d->columns[d->shown[group.last]];
		BRect cell(left->ColumnBegin() - d->scrollLeft, bounds.top,
		           right->ColumnEnd() - d->scrollLeft, bounds.bottom);
		if (cell.right < bounds.left || cell.left > bounds.right)
			continue;
		SetHighColor(light);
		StrokeLine(cell.LeftTop(), BPoint(cell.right, cell.top));
		StrokeLine(cell.LeftTop(), BPoint(cell.left, cell.bottom));
		SetHighColor(dark);
		StrokeLine(BPoint(cell.left, cell.bottom), cell.RightBottom());
		StrokeLine(BPoint(cell.right, cell.top), cell.RightBottom());

		const char* label = "";
		bool sorted = false;
		for (int32 p = group.first; p <= group.last; p++) {
			const CLVColumn* column = d->columns[d->shown[p]];
			// The first label in the group that is not empty stands for the whole cell.
			if (label[0] == '\0')
				label = column->Label();
			sorted |= d->compare != nullptr && d->sortKey == d->shown[p];
		}
		// Leaves 4 at either side of the text, and 10 more where the triangle goes.
		float room = cell.Width() - 8 - (sorted ? 10 : 0);
		if (label[0] != '\0' && room > 0) {
			BString text(label);
			BFont font;
			GetFont(&font);
			font.TruncateString(&text, B_TRUNCATE_END, room);
			SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
			DrawString(text.String(), BPoint(cell.left + 4, baseline));
		}
		if (sorted && cell.Width() > 12) {
			// A small triangle: up while ascending, down while descending.
			SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
			float x = cell.right - 10;
			float mid = floorf((cell.top + cell.bottom) / 2);
			// Four strokes 1, 3, 5 and 7 pixels wide; running y downwards puts the point on top,
			// running it upwards puts it below.
			for (int32 i = 0; i < 4; i++) {
				float y = d->ascending ? mid - 2 + i : mid + 1 - i;
				StrokeLine(BPoint(x + 3 - i, y), BPoint(x + 3 + i, y));
			}
		}
	}
}

int32 CLVLabelView::ResizableEdgeAt(float x) const
{
	const ColumnListView::Data* d = fList->fData;
	int32 best = -1;
	// Starts beyond the reach so that a first edge at distance 3 can win. On a tie the strict
	// comparison keeps the column further left.
	float bestDistance = kEdgeReach + 1;
	for (int32 index : d->shown) {
		const CLVColumn* column = d->columns[index];
		uint32 flags = column->Flags();
		if (flags & (CLV_NOT_RESIZABLE | CLV_LOCK_WITH_RIGHT | CLV_MERGE_WITH_RIGHT))
			continue;
		float distance = fabsf(x - column->ColumnEnd());
		if (distance <= kEdgeReach && distance < bestDistance) {
			best = index;
			bestDistance = distance;
		}
	}
	return best;
}

int32 CLVLabelView::LabelAt(float x) const
{
	const ColumnListView::Data* d = fList->fData;
	for (const LabelGroup& group : label_groups(d)) {
		const CLVColumn* left = d->columns[d->shown[group.first]];
		const CLVColumn* right = d->columns[d->shown[group.last]];
		if (x < left->ColumnBegin() || x > right->ColumnEnd())
			continue;
		// The sort key of a merged label is its last sortable column.
		for (int32 p = group.last; p >= group.first; p--) {
			if (d->columns[d->shown[p]]->Flags() & CLV_SORT_KEYABLE)
				return d->shown[p];
		}
		return -1;
	}
	return -1;
}

void CLVLabelView::MouseDown(BPoint where)
{
	ColumnListView::Data* d = fList->fData;
	float x = where.x + d->scrollLeft;
	// Edges go first: a point near an edge also lies on a label, and would otherwise sort instead
	// of starting a drag.
	int32 edge = ResizableEdgeAt(x);
	if (edge >= 0) {
		fResizing = edge;
		// Keeps the edge from jumping to the pointer. Grabbed 2 past the edge of a column
		// beginning at 100, a pointer at content x 162 gives a width of 60.
		fGrabOffset = x - d->columns[edge]->ColumnEnd();
		return;
	}
	int32 column = LabelAt(x);
	if (column < 0 || d->compare == nullptr)
		return;
	// A second click on the sorting column turns the order round.
	bool ascending = d->sortKey == column ? !d->ascending : true;
	fList->SetSortKey(column, ascending);
}

void CLVLabelView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fResizing < 0)
		return;
	ColumnListView::Data* d = fList->fData;
	CLVColumn* column = d->columns[fResizing];
	float x = where.x + d->scrollLeft - fGrabOffset;
	column->SetWidth(floorf(x - column->ColumnBegin()));
}

void CLVLabelView::MouseUp(BPoint where)
{
	if (fResizing >= 0)
		MouseMoved(where, B_INSIDE_VIEW, NULL);
	fResizing = -1;
}
