// The view a ColumnListView comes in: the label row, the list and its
// scroll bars. Add the container, not the list, to a parent view.
#ifndef _CLV_CONTAINER_VIEW_H
#define _CLV_CONTAINER_VIEW_H

#include <InterfaceDefs.h>
#include <View.h>

class BScrollBar;
class ColumnListView;

class CLVContainerView : public BView
{
public:
	virtual ~CLVContainerView();

	virtual void Draw(BRect updateRect);

	ColumnListView* List() const { return fList; }
	BView* LabelView() const { return fLabelView; }
	BScrollBar* ScrollBar(orientation direction) const;

private:
	friend class ColumnListView;

	CLVContainerView(BRect frame, ColumnListView* list, uint32 resizingMode, border_style border);

	ColumnListView* fList;
	BView* fLabelView;
	BScrollBar* fHorizontal;
	BScrollBar* fVertical;
	border_style fBorder;
};

#endif
