// One line of text that the user cannot change.
#ifndef _STRING_VIEW_H
#define _STRING_VIEW_H

#include <View.h>

class BStringView : public BView
{
public:
	BStringView(BRect frame, const char* name, const char* text,
	            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	virtual ~BStringView();

	void SetText(const char* text);
	// Points into the view's own string; it goes stale when SetText() stores a different text.
	const char* Text() const;
	void SetAlignment(alignment flag);
	alignment Alignment() const;

	virtual void GetPreferredSize(float* width, float* height);

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	struct Data;
	// Owned by the view and freed in its destructor; the struct is defined in the source file.
	Data* fStringData;
};

#endif
