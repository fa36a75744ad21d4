// Kits-internal: a scroll bar that scrolls a ColumnListView by its own
// content coordinates rather than by the view's origin.
#ifndef _CLV_SCROLL_BAR_H
#define _CLV_SCROLL_BAR_H

#include <ScrollBar.h>

class ColumnListView;

class CLVScrollBar : public BScrollBar
{
public:
	CLVScrollBar(BRect frame, ColumnListView* list, orientation direction);

	virtual void ValueChanged(float newValue);

private:
	ColumnListView* fList;
};

#endif
