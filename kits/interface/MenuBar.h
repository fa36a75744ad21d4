// The menus of a window in a row along its top. Its items' command-key
// shortcuts are matched by the window before any filter.
#ifndef _MENU_BAR_H
#define _MENU_BAR_H

#include <Menu.h>

enum menu_bar_border { B_BORDER_FRAME, B_BORDER_CONTENTS, B_BORDER_EACH_ITEM };

class BMenuBar : public BMenu
{
public:
	// With resizeToFit the bar takes the window's width and the height its
	// font needs as soon as it joins a window.
	BMenuBar(BRect frame, const char* name,
	         uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	         menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	virtual ~BMenuBar();

	virtual void AttachedToWindow();
	virtual void DetachedFromWindow();
	virtual void MessageReceived(BMessage* message);
	virtual void GetPreferredSize(float* width, float* height);

	virtual void SetBorder(menu_bar_border border);
	menu_bar_border Border() const;

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	bool fResizeToFit;
	menu_bar_border fBorder;
};

#endif
