// One column of a ColumnListView: its label, width and behaviour flags.
// The list owns a column once it was added.
#ifndef _CLV_COLUMN_H
#define _CLV_COLUMN_H

#include <String.h>
#include <SupportDefs.h>

class ColumnListView;

// Column flags.
enum {
	// Clicking the label sorts by this column (when the list has a sort function).
	CLV_SORT_KEYABLE = 0x0001,
	// The column keeps its place among the others.
	CLV_NOT_MOVABLE = 0x0002,
	// The width cannot be dragged in the label row.
	CLV_NOT_RESIZABLE = 0x0004,
	// Shown before every column without this flag.
	CLV_LOCK_AT_BEGINNING = 0x0008,
	// Shown after every column without this flag.
	CLV_LOCK_AT_END = 0x0010,
	// The right edge follows the list's right edge: the column takes up the
	// room left over, never going below its own width.
	CLV_LOCK_WITH_RIGHT = 0x0020,
	// The label cell joins the next shown column's: one label, one click area.
	CLV_MERGE_WITH_RIGHT = 0x0040,
	// Created hidden.
	CLV_HIDDEN = 0x0080,
	// Items get ColumnWidthChanged when the width changes.
	CLV_TELL_ITEMS_WIDTH = 0x0800
};

class CLVColumn
{
public:
	// A width below the minimum is raised to it.
	CLVColumn(const char* label, float width = 20.0f, uint32 flags = 0, float minWidth = 20.0f);
	virtual ~CLVColumn();

	const char* Label() const { return fLabel.String(); }
	void SetLabel(const char* label);
	uint32 Flags() const { return fFlags; }
	float Width() const { return fWidth; }
	// Kept at or above MinWidth(); items are told when CLV_TELL_ITEMS_WIDTH is set.
	void SetWidth(float width);
	float MinWidth() const { return fMinWidth; }

	bool IsShown() const { return fShown; }
	void SetShown(bool shown);

	// The list it was added to, or NULL.
	ColumnListView* Parent() const { return fParent; }
	// Its left and right edge in the list's content, without scrolling; -1 when hidden.
	float ColumnBegin() const;
	float ColumnEnd() const;

private:
	friend class ColumnListView;

	CLVColumn(const CLVColumn&) = delete;
	CLVColumn& operator=(const CLVColumn&) = delete;

	BString fLabel;
	float fWidth;
	float fMinWidth;
	uint32 fFlags;
	bool fShown;
	ColumnListView* fParent;
	// Set by the list's layout.
	float fBegin;
	float fDrawnWidth;
};

#endif
