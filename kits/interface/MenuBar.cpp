/*
 * Connects a menu to a window: the display gets a copy of the items, and a choice comes back as a
 * message that is resolved to the real item and carried out. Joining a window sizes the bar,
 * offers it as the key menu bar and registers its shortcuts; leaving undoes the last two.
 */
#include <MenuBar.h>

#include <algorithm>
#include <math.h>

#include <Message.h>
#include <Window.h>

#include "FontPrivate.h"
#include "MenuPrivate.h"
#include "ServerMenu.h"
#include "ServerProtocol.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

using namespace BPrivate;

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(name, layout), fResizeToFit(resizeToFit), fBorder(B_BORDER_FRAME)
{
	// BMenu starts with an empty frame and its own resizing mode, so both are set here.
	SetResizingMode(resizingMode);
	MoveTo(frame.LeftTop());
	ResizeTo(frame.Width(), frame.Height());
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenuBar::~BMenuBar() {}

bool BMenuBar::CreateNativeWidget(const server::ViewPlace& place)
{
	std::vector<server::MenuItemState> items;
	MenuPrivate::BuildItems(this, &items);
	BFont font;
	GetFont(&font);
	server::CreateMenuBar(Private(this).ServerId(), place, items, font_spec(font), IsEnabled());
	return true;
}

void BMenuBar::AttachedToWindow()
{
	BMenu::AttachedToWindow();
	BWindow* window = Window();
	if (fResizeToFit) {
		float width, height;
		GetPreferredSize(&width, &height);
		// In a row the bar spans the window; in a column it fits its items.
		if (Layout() == B_ITEMS_IN_ROW)
			width = window->Bounds().Width() - Frame().left;
		ResizeTo(width, height);
	}
	// The first bar to join stays the key menu bar; later ones do not replace it.
	if (window->KeyMenuBar() == NULL)
		window->SetKeyMenuBar(this);
	// The matcher holds a bare pointer to this bar, so it has to be removed before the bar goes
	// away; DetachedFromWindow() does that.
	BWindow::Private(window).AddShortcutMatcher(this, [this](uint32 rawChar, uint32 modifiers) {
		return MenuPrivate::MatchShortcut(this, rawChar, modifiers);
	});
}

void BMenuBar::DetachedFromWindow()
{
	BWindow* window = Window();
	if (window != NULL) {
		BWindow::Private(window).RemoveShortcutMatcher(this);
		// Another bar may have become the key menu bar since, and it must keep that role.
		if (window->KeyMenuBar() == this)
			window->SetKeyMenuBar(NULL);
	}
	BMenu::DetachedFromWindow();
}

void BMenuBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case server::kMsgMenuChosen:
		MenuPrivate::Choose(MenuPrivate::ChosenItem(this, message));
		break;
	default:
		BMenu::MessageReceived(message);
		break;
	}
}

void BMenuBar::GetPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	float lineHeight = ceilf(fh.ascent + fh.descent + fh.leading);
	if (width != NULL) {
		float total = 0;
		// ItemAt() returns NULL past the end, which stops the loop. Labels 24.2 and 30 wide take
		// 41 and 46: a row needs their sum, 87, a column the wider one, 46.
		for (int32 i = 0; BMenuItem* item = ItemAt(i); i++) {
			float label = ceilf(font.StringWidth(item->Label())) + 16;
			total = Layout() == B_ITEMS_IN_ROW ? total + label : std::max(total, label);
		}
		*width = total;
	}
	if (height != NULL) {
		// An empty column still gets the height of one row. One is subtracted because a view's
		// height is its bottom minus its top, one less than the pixels covered: a line height of
		// 15 gives 22 for one row and 68 for three.
		int32 rows = Layout() == B_ITEMS_IN_ROW ? 1 : std::max<int32>(1, CountItems());
		*height = rows * (lineHeight + 8) - 1;
	}
}

void BMenuBar::SetBorder(menu_bar_border border)
{
	fBorder = border;
}

menu_bar_border BMenuBar::Border() const
{
	return fBorder;
}
