/*
 * Keeps what the bar shows in one state struct and passes the whole struct to the display after a
 * change. The setters edit the struct and end in _Send(), which does nothing until a widget
 * exists; CreateNativeWidget() then hands over whatever was stored by that time. Colours and font
 * live in the view, not in the struct, so both paths read them anew into a copy.
 */
#include <StatusBar.h>

#include <math.h>
#include <string>

#include "FontPrivate.h"
#include "ServerStatusBar.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BStatusBar::Data {
	server::StatusBarState state;
};

BStatusBar::BStatusBar(BRect frame, const char* name, const char* label, const char* trailingLabel)
    : BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW), fStatusData(new Data)
{
	fStatusData->state.label = label != NULL ? label : "";
	fStatusData->state.trailingLabel = trailingLabel != NULL ? trailingLabel : "";
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}

BStatusBar::~BStatusBar()
{
	delete fStatusData;
}

bool BStatusBar::CreateNativeWidget(const server::ViewPlace& place)
{
	server::StatusBarState state = fStatusData->state;
	state.high = HighColor();
	state.view = ViewColor();
	BFont font;
	GetFont(&font);
	state.font = font_spec(font);
	server::CreateStatusBar(Private(this).ServerId(), place, state);
	return true;
}

void BStatusBar::_Send()
{
	if (!Private(this).HasWidget())
		return;
	server::StatusBarState state = fStatusData->state;
	state.high = HighColor();
	state.view = ViewColor();
	BFont font;
	GetFont(&font);
	state.font = font_spec(font);
	server::SetStatusBarState(Private(this).ServerId(), state);
}

// Starts a new run: NULL labels become empty, both texts are cleared and the range returns to 0 to
// 100. Bar colour, bar height and the indefinite flag stay as they were.
void BStatusBar::Reset(const char* label, const char* trailingLabel)
{
	server::StatusBarState& s = fStatusData->state;
	s.label = label != NULL ? label : "";
	s.trailingLabel = trailingLabel != NULL ? trailingLabel : "";
	s.text.clear();
	s.trailingText.clear();
	s.value = 0;
	s.maxValue = 100;
	_Send();
}

void BStatusBar::SetTo(float value, const char* text, const char* trailingText)
{
	server::StatusBarState& s = fStatusData->state;
	// Clamped to 0 and the maximum: with a maximum of 100, 130 is kept as 100 and -5 as 0.
	s.value = value < 0 ? 0 : (value > s.maxValue ? s.maxValue : value);
	// NULL keeps the old text here, while in SetText() it clears it.
	if (text != NULL)
		s.text = text;
	if (trailingText != NULL)
		s.trailingText = trailingText;
	_Send();
}

void BStatusBar::Update(float delta, const char* text, const char* trailingText)
{
	// Adds to the clamped value, so overshoot is lost: at 95 of 100, +10 gives 100 and a following
	// -10 gives 90. SetTo() is virtual, so an override of it sees updates too.
	SetTo(fStatusData->state.value + delta, text, trailingText);
}

void BStatusBar::SetText(const char* text)
{
	fStatusData->state.text = text != NULL ? text : "";
	_Send();
}

void BStatusBar::SetTrailingText(const char* text)
{
	fStatusData->state.trailingText = text != NULL ? text : "";
	_Send();
}

void BStatusBar::SetMaxValue(float max)
{
	server::StatusBarState& s = fStatusData->state;
	s.maxValue = max > 0 ? max : 0;
	// Lowering the maximum from 100 to 50 pulls a value of 80 down to 50; raising it again does
	// not bring the 80 back.
	if (s.value > s.maxValue)
		s.value = s.maxValue;
	_Send();
}

void BStatusBar::SetBarColor(rgb_color color)
{
	fStatusData->state.barColor = color;
	_Send();
}

rgb_color BStatusBar::BarColor() const
{
	return fStatusData->state.barColor;
}

void BStatusBar::SetBarHeight(float height)
{
	fStatusData->state.barHeight = height > 4 ? height : 4;
	_Send();
}

float BStatusBar::BarHeight() const
{
	return fStatusData->state.barHeight;
}

float BStatusBar::CurrentValue() const
{
	return fStatusData->state.value;
}

float BStatusBar::MaxValue() const
{
	return fStatusData->state.maxValue;
}

const char* BStatusBar::Text() const
{
	// Points into the stored string, so it holds only until that text is next changed.
	return fStatusData->state.text.c_str();
}

const char* BStatusBar::TrailingText() const
{
	return fStatusData->state.trailingText.c_str();
}

const char* BStatusBar::Label() const
{
	return fStatusData->state.label.c_str();
}

const char* BStatusBar::TrailingLabel() const
{
	return fStatusData->state.trailingLabel.c_str();
}

void BStatusBar::SetIndefinite(bool indefinite)
{
	if (fStatusData->state.indefinite == indefinite)
		return;
	fStatusData->state.indefinite = indefinite;
	_Send();
}

bool BStatusBar::IsIndefinite() const
{
	return fStatusData->state.indefinite;
}

void BStatusBar::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	if (width != NULL)
		*width = Bounds().Width();
	// One text line rounded up, a gap of 2 and the bar: a line of 12.6 with a bar of 16 gives 13 +
	// 2 + 16 = 31.
	if (height != NULL)
		*height = ceilf(fh.ascent + fh.descent + fh.leading) + 2 + BarHeight();
}
