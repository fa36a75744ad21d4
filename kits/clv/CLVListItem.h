// A row of a ColumnListView that draws itself one cell at a time. The list
// draws only the rows on screen, so an item holds only what it needs to draw.
#ifndef _CLV_LIST_ITEM_H
#define _CLV_LIST_ITEM_H

#include <ListItem.h>

class BString;
class ColumnListView;

class CLVListItem : public BListItem
{
public:
	CLVListItem(uint32 level = 0, bool superItem = false, bool expanded = false,
	            float minHeight = 0.0f);
	virtual ~CLVListItem();

	// Calls DrawItemColumn for each shown column whose cell is on screen;
	// owner must be the ColumnListView.
	virtual void DrawItem(BView* owner, BRect itemRect, bool complete = false);
	// Row height from the font, at least the minimum height.
	virtual void Update(BView* owner, const BFont* font);
	// cell is in the list's coordinates; columnIndex is the column's index in
	// the list (AddColumn order), whatever order it is shown in.
	virtual void DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool complete) = 0;
	// For columns with CLV_TELL_ITEMS_WIDTH, with the new width.
	virtual void ColumnWidthChanged(int32 columnIndex, float columnWidth, ColumnListView* list);
	// The cell of a shown column moved or changed size while the row was on screen.
	virtual void FrameChanged(int32 columnIndex, BRect cell, ColumnListView* list);

	// The whole text of a cell, for typing ahead; false for a column without text.
	virtual bool GetColumnText(int32 columnIndex, BString* text) const;
	// The text a tooltip over the cell shows when the cell does not show all of
	// it (cell as drawn, in the list's coordinates); false when it fits.
	virtual bool GetToolTipText(BView* owner, BRect cell, int32 columnIndex, BString* text) const;

	bool IsSuperItem() const { return fSuperItem; }
	float MinHeight() const { return fMinHeight; }

private:
	// In this order they fit in the base's tail: a row costs 24 bytes.
	bool fSuperItem;
	float fMinHeight;
};

#endif
