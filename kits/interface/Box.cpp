/*
 * Keeps a box's border and label and mirrors them to a widget in the display. Values set before
 * the widget exists are only stored, and CreateNativeWidget() hands them over together. After
 * that, SetBorder() and SetLabel() update the stored copy first and then send the change.
 */
#include <Box.h>

#include <string>

#include "FontPrivate.h"
#include "ServerBox.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BBox::Data {
	border_style border = B_FANCY_BORDER;
	std::string label;
	bool hasLabel = false;
};

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fBoxData(new Data)
{
	fBoxData->border = border;
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BBox::~BBox()
{
	delete fBoxData;
}

bool BBox::CreateNativeWidget(const server::ViewPlace& place)
{
	server::BoxState state;
	state.label = fBoxData->label;
	state.border = fBoxData->border;
	state.view = ViewColor();
	BFont font;
	GetFont(&font);
	state.font = font_spec(font);
	server::CreateBox(Private(this).ServerId(), place, state);
	return true;
}

void BBox::SetBorder(border_style border)
{
	if (border == fBoxData->border)
		return;
	fBoxData->border = border;
	if (Private(this).HasWidget())
		server::SetBoxBorder(Private(this).ServerId(), border);
}

border_style BBox::Border() const
{
	return fBoxData->border;
}

void BBox::SetLabel(const char* label)
{
	// The display gets an empty text in both cases; this flag lets Label() tell a missing label
	// from an empty one.
	fBoxData->hasLabel = label != NULL;
	fBoxData->label = label != NULL ? label : "";
	if (Private(this).HasWidget())
		server::SetBoxLabel(Private(this).ServerId(), fBoxData->label);
}

const char* BBox::Label() const
{
	return fBoxData->hasLabel ? fBoxData->label.c_str() : NULL;
}
