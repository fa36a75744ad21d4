// The view base: sorts every mouse press in the view into press, click,
// double click and drag hooks.
#ifndef KORVEL_TKVL_VIEW_H
#define KORVEL_TKVL_VIEW_H

#include <View.h>

namespace korvel
{

class TKVLView : public BView
{
public:
	TKVLView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	TKVLView(BMessage* archive);

	virtual void MouseDown(BPoint where);

	virtual void MouseClickLeftDouble(BPoint where);
	virtual void MouseClickLeftSingle(BPoint where);
	virtual void MouseClickRightDouble(BPoint where);
	virtual void MouseClickRightSingle(BPoint where);
	virtual void MouseDownLeft(BPoint where);
	virtual void MouseDownRight(BPoint where);
	virtual void MouseDragLeft(BPoint where);
	virtual void MouseDragRight(BPoint where);
};

} // namespace korvel

#endif
