// Kits-internal: the state behind a ColumnListView. Rows cost one pointer
// here; their tops are computed, unless items differ in height.
#ifndef _COLUMN_LIST_VIEW_DATA_H
#define _COLUMN_LIST_VIEW_DATA_H

#include <string>
#include <vector>

#include <Messenger.h>
#include <OS.h>

#include <ColumnListView.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Messenger.h>
#include <Point.h>

class BMessageFilter;
class BScrollBar;

struct ColumnListView::Data {
	ColumnListView* list = nullptr;
	CLVContainerView* container = nullptr;
	std::vector<CLVColumn*> columns; // in AddColumn order
	std::vector<int32> shown;        // indexes of shown columns, left to right
	float dataWidth = 0;             // of the shown columns at their own widths

	std::vector<CLVListItem*> items;
	float rowHeight = 0; // of every row while uniform
	bool uniform = true;
	mutable std::vector<double> tops; // only once heights differ; tops[n] = content height
	mutable size_t topsValid = 0;     // tops[0..topsValid] are right

	list_view_type type = B_SINGLE_SELECTION_LIST;
	bool hierarchical = false;
	int32 selectedCount = 0;
	int32 selectedFirst = -1; // every selected row lies in [selectedFirst, selectedLast]
	int32 selectedLast = -1;
	mutable int32 cacheN = -1; // CurrentSelection(cacheN) == cacheIndex
	mutable int32 cacheIndex = -1;
	int32 anchor = -1; // where Shift ranges start
	int32 caret = -1;  // the row the keys move from
	BMessage* selectionMessage = nullptr;
	rgb_color activeSelect = {165, 195, 240, 255};
	rgb_color inactiveSelect = {215, 215, 215, 255};

	CLVCompareFuncPtr compare = nullptr;
	int32 sortKey = -1;
	bool ascending = true;

	float scrollLeft = 0;
	double scrollTop = 0;
	BFont labelFont;

	// Context menu, typing ahead and cell tooltips (ColumnListViewActions.cpp).
	BMessage* contextMessage = nullptr;
	BMessenger contextTarget;
	bool hasContextTarget = false;
	BMessageFilter* menuKeys = nullptr; // takes the Menu key back from the window's filters
	int32 typeAheadColumn = -1;
	std::string typed;
	bigtime_t typedWhen = 0;
	int32 typedMatch = -1;
	std::string tipText; // shown by the tooltip now, over tipCell
	BRect tipCell;
	void AddMenuKeyFilter();
	void SendContextMenu(BPoint where);
	// A secondary press at where: true when it was one and is handled.
	bool ContextPress(BPoint where, int32 buttons);
	// True when the key is the Menu key or Shift+F10.
	static bool IsMenuKey(const BMessage* key);
	void ContextMenuAtCaret();
	// A typed character (UTF-8) or Backspace; true when it was taken.
	bool TypeAhead(const char* bytes, uint32 modifiers, bigtime_t when);
	void UpdateToolTip(BPoint where);

	bool selecting = false; // a press in the list is being dragged
	bool invokePending = false;

	// Dragging selected rows out (ColumnListViewDrag.cpp): a press on a selected row waits
	// to see whether it becomes a drag or a click.
	BMessage* dragMessage = nullptr;
	BMessenger dragTarget;
	bool dragArmed = false;
	BPoint dragFrom;
	int32 dragRow = -1;
	// Arms a drag for a plain press of the primary button on a selected row; false when the
	// press is an ordinary one.
	bool ArmDrag(BPoint where, int32 row, int32 buttons, int32 clicks, uint32 mods);
	// A move with the button held: true when it was taken by an armed drag.
	bool MoveArmedDrag(ColumnListView* list, BPoint where, int32 buttons);
	// The release of an armed press that never moved far: it selects its row alone.
	void ReleaseArmedDrag(ColumnListView* list);

	// Geometry of rows, in content coordinates.
	float RowHeightOf(const CLVListItem* item) const;
	double RowTop(int32 index) const;
	float RowHeight(int32 index) const;
	double ContentHeight() const;
	// The row at a content height, clamped to the rows; -1 when empty.
	int32 RowAt(double y) const;
	void EnsureTops() const;
	void NoteItemHeight(int32 index);
	void RecomputeHeights();

	// Columns.
	void Layout();
	float ViewWidth() const;
	float ViewHeight() const;

	// Scrolling.
	void ScrollTo(float left, double top);
	void UpdateScrollBars();
	BScrollBar* Bar(orientation direction) const;

	// Selection; return true when something changed.
	bool SetSelected(int32 index, bool selected);
	bool ClearSelection(int32 keepFirst = -1, int32 keepLast = -2);
	void SelectionDone();
	void ClampHints();
	bool AddIndexes(BMessage* message) const;
};

#endif
