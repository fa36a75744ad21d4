/*
 * Shows a label and, beside it, a menu that the field owns. The state lives in Data on the
 * window's side; creating the widget sends all of it at once, and later setters pass on single
 * changes only while a widget exists. A choice made in the display returns as a message and is
 * matched to an item of the real menu.
 */
#include <MenuField.h>

#include <algorithm>
#include <math.h>
#include <string>

#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>

#include "FontPrivate.h"
#include "MenuPrivate.h"
#include "ServerMenuField.h"
#include "ServerProtocol.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BMenuField::Data {
	std::string label;
	// Tells a NULL label from an empty one, which the string alone cannot do; Label() returns NULL
	// for the first.
	bool hasLabel = false;
	BMenu* menu = nullptr;
	float divider = 0;
	bool enabled = true;
	alignment align = B_ALIGN_LEFT;
};

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fFieldData(new Data)
{
	_Init(label, menu);
}

// The unnamed bool is ignored, so both constructors build the same field.
BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, bool,
                       uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fFieldData(new Data)
{
	_Init(label, menu);
}

void BMenuField::_Init(const char* label, BMenu* menu)
{
	Data* d = fFieldData;
	d->hasLabel = label != NULL;
	d->label = label != NULL ? label : "";
	d->menu = menu;
	// Links the menu back to this field, as the menu is not a child view or a submenu that could
	// be traced to it.
	if (menu != NULL)
		MenuPrivate::SetField(menu, this);
	// Leaves a gap of 5 after the label: a width of 41.3 gives 42 + 5 = 47. Without label text the
	// divider stays at 0. This is done only here, so a later SetLabel() does not move the divider.
	if (!d->label.empty())
		d->divider = ceilf(StringWidth(d->label.c_str())) + 5;
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	float height;
	GetPreferredSize(NULL, &height);
	// The width of the given frame is kept, but its height is replaced by what the font needs.
	ResizeTo(Bounds().Width(), height);
}

BMenuField::~BMenuField()
{
	// The field deletes its menu, so a caller must not do so after handing it over.
	delete fFieldData->menu;
	delete fFieldData;
}

bool BMenuField::CreateNativeWidget(const server::ViewPlace& place)
{
	Data* d = fFieldData;
	server::MenuFieldState state;
	state.label = d->label;
	state.divider = d->divider;
	state.enabled = d->enabled;
	BFont font;
	GetFont(&font);
	state.font = font_spec(font);
	std::vector<server::MenuItemState> items;
	if (d->menu != NULL) {
		const char* shown = MenuPrivate::ShownLabel(d->menu);
		// The label may be NULL, which a std::string must not be given.
		state.menuLabel = shown != NULL ? shown : "";
		MenuPrivate::BuildItems(d->menu, &items);
	}
	server::CreateMenuField(Private(this).ServerId(), place, state, items);
	return true;
}

void BMenuField::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case server::kMsgMenuChosen:
		// Checked again on arrival, since the field may have been disabled after the choice was
		// sent.
		if (fFieldData->enabled && fFieldData->menu != NULL)
			MenuPrivate::Choose(MenuPrivate::ChosenItem(fFieldData->menu, message));
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}

void BMenuField::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
}

BMenu* BMenuField::Menu() const
{
	return fFieldData->menu;
}

BMenuBar* BMenuField::MenuBar() const
{
	// A field has neither a menu bar nor an item for its menu, so callers must expect NULL from
	// this and from MenuItem().
	return NULL;
}

BMenuItem* BMenuField::MenuItem() const
{
	return NULL;
}

void BMenuField::SetLabel(const char* label)
{
	fFieldData->hasLabel = label != NULL;
	fFieldData->label = label != NULL ? label : "";
	// Before the widget exists, storing the value is enough: CreateNativeWidget() reads it later.
	if (Private(this).HasWidget())
		server::SetMenuFieldLabel(Private(this).ServerId(), fFieldData->label);
}

const char* BMenuField::Label() const
{
	// Points into the stored string, so it is valid only until the next SetLabel() or the end of
	// the field.
	return fFieldData->hasLabel ? fFieldData->label.c_str() : NULL;
}

void BMenuField::SetEnabled(bool enabled)
{
	if (enabled == fFieldData->enabled)
		return;
	fFieldData->enabled = enabled;
	if (Private(this).HasWidget())
		server::SetViewEnabled(Private(this).ServerId(), enabled);
}

bool BMenuField::IsEnabled() const
{
	return fFieldData->enabled;
}

void BMenuField::SetAlignment(alignment label)
{
	fFieldData->align = label;
}

alignment BMenuField::Alignment() const
{
	return fFieldData->align;
}

void BMenuField::SetDivider(float position)
{
	// Negative positions become 0, and the display gets the corrected value.
	fFieldData->divider = std::max(0.0f, position);
	if (Private(this).HasWidget())
		server::SetMenuFieldDivider(Private(this).ServerId(), fFieldData->divider);
}

float BMenuField::Divider() const
{
	return fFieldData->divider;
}

void BMenuField::GetPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	// Makes room for the widest item, so that choosing another does not need a wider field: a
	// divider of 47 and a widest label of 60.2 give 47 + 61 + 30 = 138. With no menu or no items,
	// the divider plus 30 remains.
	if (width != NULL) {
		float widest = 0;
		BMenu* menu = fFieldData->menu;
		for (int32 i = 0; menu != NULL && menu->ItemAt(i) != NULL; i++)
			widest = std::max(widest, font.StringWidth(menu->ItemAt(i)->Label()));
		*width = fFieldData->divider + ceilf(widest) + 30;
	}
	if (height != NULL)
		*height = ceilf(fh.ascent + fh.descent + fh.leading) + 8;
}
