// Kits-internal: the row of column labels above a ColumnListView. Clicks
// sort, dragging a label's right edge changes the column's width.
#ifndef _CLV_LABEL_VIEW_H
#define _CLV_LABEL_VIEW_H

#include <View.h>

class ColumnListView;

class CLVLabelView : public BView
{
public:
	CLVLabelView(BRect frame, ColumnListView* list);

	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);

	// The column whose right edge is within reach of x (content coordinates), or -1.
	int32 ResizableEdgeAt(float x) const;
	// The column a click at x sorts by: the right end of a merged group; -1 for none.
	int32 LabelAt(float x) const;

private:
	ColumnListView* fList;
	int32 fResizing;   // column index, or -1
	float fGrabOffset; // pointer minus the edge when the drag began
};

#endif
