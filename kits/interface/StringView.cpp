/*
 * Holds a text and its alignment and mirrors them to a label widget. Setters store first and tell
 * the display only if the value changed and a widget exists; otherwise CreateNativeWidget()
 * delivers the stored state when the view is attached.
 */
#include <StringView.h>

#include <math.h>
#include <string>

#include "FontPrivate.h"
#include "ServerStringView.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BStringView::Data {
	std::string text;
	alignment align = B_ALIGN_LEFT;
};

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fStringData(new Data)
{
	if (text != NULL)
		fStringData->text = text;
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}

BStringView::~BStringView()
{
	delete fStringData;
}

bool BStringView::CreateNativeWidget(const server::ViewPlace& place)
{
	server::StringViewState state;
	state.text = fStringData->text;
	state.alignment = fStringData->align;
	state.high = HighColor();
	state.view = ViewColor();
	// The view colour doubles as the switch for a see-through background.
	state.transparent = ViewColor() == B_TRANSPARENT_COLOR;
	BFont font;
	GetFont(&font);
	state.font = font_spec(font);
	server::CreateStringView(Private(this).ServerId(), place, state);
	return true;
}

void BStringView::SetText(const char* text)
{
	// Copied before anything is changed, so the caller may pass a pointer got from Text().
	std::string now = text != NULL ? text : "";
	if (now == fStringData->text)
		return;
	fStringData->text = now;
	if (Private(this).HasWidget())
		server::SetStringViewText(Private(this).ServerId(), now);
}

const char* BStringView::Text() const
{
	return fStringData->text.c_str();
}

void BStringView::SetAlignment(alignment flag)
{
	if (flag == fStringData->align)
		return;
	fStringData->align = flag;
	if (Private(this).HasWidget())
		server::SetStringViewAlignment(Private(this).ServerId(), flag);
}

alignment BStringView::Alignment() const
{
	return fStringData->align;
}

void BStringView::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	// Rounded up so that the last glyph keeps its full width: 57.2 becomes 58.
	if (width != NULL)
		*width = ceilf(StringWidth(fStringData->text.c_str()));
	if (height != NULL)
		*height = ceilf(fh.ascent + fh.descent + fh.leading);
}
