// A border around other views, with an optional label at its top left.
#ifndef _BOX_H
#define _BOX_H

#include <View.h>

class BBox : public BView
{
public:
	BBox(BRect frame, const char* name = NULL, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	     uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
	     border_style border = B_FANCY_BORDER);
	virtual ~BBox();

	virtual void SetBorder(border_style border);
	border_style Border() const;

	void SetLabel(const char* label);
	const char* Label() const;

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	struct Data;
	Data* fBoxData;
};

#endif
