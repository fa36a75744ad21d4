// A list of rows in labelled columns, drawn on a canvas: only the rows on
// screen are drawn and no row has a widget, so a million rows are fine.
// The constructor also builds the container with the label row and the
// scroll bars; add that container to the parent, not the list.
// Items are not owned by the list; columns are, once added.
#ifndef _COLUMN_LIST_VIEW_H
#define _COLUMN_LIST_VIEW_H

#include <vector>

#include <CLVColumn.h>
#include <CLVContainerView.h>
#include <CLVListItem.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Invoker.h>
#include <ListItem.h>
#include <Messenger.h>
#include <View.h>

class BMessage;

// Negative when item1 goes before item2 in ascending order of the column.
// What the Delete key posts while rows are selected; the list removes nothing itself.
enum { CLV_DELETE_SELECTION = 'dele' };

typedef int (*CLVCompareFuncPtr)(const CLVListItem* item1, const CLVListItem* item2, int32 sortKey);

class ColumnListView : public BView, public BInvoker
{
public:
	ColumnListView(BRect frame, CLVContainerView** containerView, const char* name = NULL,
	               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	               uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE,
	               list_view_type type = B_SINGLE_SELECTION_LIST, bool hierarchical = false,
	               bool horizontal = true, bool vertical = true, bool scrollViewCorner = true,
	               border_style border = B_NO_BORDER, const BFont* labelFont = be_plain_font);
	virtual ~ColumnListView();

	// Columns. The list owns a column from AddColumn on.
	virtual bool AddColumn(CLVColumn* column);
	// Hands the column back to the caller.
	virtual bool RemoveColumn(CLVColumn* column);
	int32 CountColumns() const;
	CLVColumn* ColumnAt(int32 index) const;
	int32 IndexOfColumn(const CLVColumn* column) const;
	// Shown columns, left to right (locked ones first and last).
	int32 CountShownColumns() const;
	CLVColumn* ShownColumnAt(int32 position) const;

	// Items, not owned. Each added item gets Update() with the list's font.
	virtual bool AddItem(CLVListItem* item);
	virtual bool AddItem(CLVListItem* item, int32 index);
	// Appends many at once; the display is updated once.
	bool AddItems(CLVListItem* const* items, int32 count);
	virtual CLVListItem* RemoveItem(int32 index);
	bool RemoveItem(CLVListItem* item);
	// Forgets every item without deleting it.
	void MakeEmpty();
	int32 CountItems() const;
	bool IsEmpty() const;
	CLVListItem* ItemAt(int32 index) const;
	CLVListItem* FirstItem() const;
	CLVListItem* LastItem() const;
	int32 IndexOf(const CLVListItem* item) const;
	// The row at a point of the list's coordinates, or -1.
	int32 IndexOf(BPoint point) const;
	// The row's rectangle in the list's coordinates (scrolling included).
	BRect ItemFrame(int32 index) const;
	void InvalidateItem(int32 index);

	// Selection. A range outside the list or with last < first selects nothing.
	void Select(int32 index, bool extend = false);
	void Select(int32 first, int32 last, bool extend = false);
	void Deselect(int32 index);
	void DeselectAll();
	void DeselectExcept(int32 first, int32 last);
	bool IsItemSelected(int32 index) const;
	// The index of the n-th selected item, or -1. Walking n upwards is fast.
	int32 CurrentSelection(int32 n = 0) const;
	int32 CountSelectedItems() const;
	list_view_type ListType() const;
	void SetListType(list_view_type type);
	// Called after every change of the selection made by the list or its user.
	virtual void SelectionChanged();

	// Sent (with "index" for each selected item, "when" and "source") when the
	// selection changes, and on a double click or Enter.
	void SetSelectionMessage(BMessage* message);
	BMessage* SelectionMessage() const;
	void SetInvocationMessage(BMessage* message);
	BMessage* InvocationMessage() const;
	virtual status_t Invoke(BMessage* message = NULL);

	// Colours of selected rows while the window is active and while it is not.
	void SetItemSelectColor(bool windowActive, rgb_color color);
	rgb_color ItemSelectColor(bool windowActive) const;
	// The colour of the selected rows now.
	rgb_color CurrentSelectColor() const;

	// A press of the secondary button (selecting the row under it first unless
	// it is selected), the Menu key and Shift+F10 (at the caret row) send a copy
	// of the message with "where" (list coordinates) and "screen_where" to the
	// target, or to the invoker's target when it is NULL. The list owns it.
	void SetContextMenuMessage(BMessage* message, BHandler* target = NULL);
	BMessage* ContextMenuMessage() const;
	// Typed characters select the first row whose text in the column (its
	// index) begins with them, ignoring case; a pause of a second starts
	// anew. -1 (the default) leaves typed keys alone.
	void SetTypeAheadColumn(int32 columnIndex);
	int32 TypeAheadColumn() const;

	// Sorting. Without a function, clicking a label never reorders the items.
	void SetSortFunction(CLVCompareFuncPtr compare);
	// Sorts by the column (its index), ascending or not; -1 stops sorting.
	void SetSortKey(int32 columnIndex, bool ascending = true);
	int32 SortKey() const;
	bool SortAscending() const;
	void SortItems();

	// Scrolling, in the list's content coordinates (row 0 at 0).
	void ScrollListTo(float left, double top);
	void GetScrollPosition(float* left, double* top) const;
	void ScrollToItem(int32 index);
	void ScrollToSelection();
	double ContentHeight() const;
	float ContentWidth() const;

	// Dragging selected rows out: a press of the primary button on a selected row that moves
	// a few pixels calls InitiateDrag instead of sweeping a range, and a press that does not
	// move selects its row alone on release. The default InitiateDrag sends a copy of the
	// drag message with "where" (the press, in the list's coordinates) and "index" to target
	// and answers true; without a drag message presses never start drags.
	void SetDragMessage(BMessage* message, const BMessenger& target);
	virtual bool InitiateDrag(BPoint where, int32 index, bool wasSelected);

	CLVContainerView* Container() const;
	const BFont* LabelFont() const;

	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void MessageReceived(BMessage* message);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void AttachedToWindow();
	virtual void DetachedFromWindow();
	virtual void MakeFocus(bool focus = true);
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);

	struct Data;

private:
	friend class CLVListItem;
	friend class CLVColumn;
	friend class CLVLabelView;
	friend class CLVScrollBar;

	ColumnListView(const ColumnListView&) = delete;
	ColumnListView& operator=(const ColumnListView&) = delete;

	Data* fData;
};

#endif
