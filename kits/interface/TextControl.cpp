/*
 * Joins a label, drawn by the control's own widget, with a BTextView child that holds the text.
 * Text calls are forwarded to the child, and user edits come back from it through _TextEdited()
 * and Invoke(). The divider is the shared measure: it is sent to the control's widget and also
 * places the child, so both must change together.
 */
#include <TextControl.h>

#include <algorithm>
#include <math.h>

#include <Message.h>
#include <TextView.h>
#include <Window.h>

#include "ServerTextControl.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BTextControl::Data {
	BTextView* text = nullptr;
	BMessage* modification = nullptr;
	float divider = 0;
	alignment labelAlign = B_ALIGN_LEFT;
	alignment textAlign = B_ALIGN_LEFT;
};

// B_NAVIGABLE is taken off the control and given to the field if the caller asked for it, so Tab
// stops once, on the field.
BTextControl::BTextControl(BRect frame, const char* name, const char* label,
                           const char* initialText, BMessage* message, uint32 resizingMode,
                           uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags & ~B_NAVIGABLE),
      fTextControlData(new Data)
{
	Data* d = fTextControlData;
	// A label 60.3 wide puts the divider at 61 + 5 = 66; without a label it stays 0 and the field
	// fills the control.
	if (label != NULL && label[0] != '\0')
		d->divider = ceilf(StringWidth(label)) + 5;
	BRect bounds = Bounds();
	BRect field(d->divider, 0, std::max(d->divider, bounds.right), bounds.bottom);
	d->text = new BTextView(field, "_input_", field.OffsetToCopy(0, 0), B_FOLLOW_ALL_SIDES,
	                        B_WILL_DRAW | (flags & B_NAVIGABLE));
	// Must come before SetText(), since line breaks are turned into spaces only while this flag is
	// set.
	d->text->_SetSingleLine(true);
	d->text->SetText(initialText);
	// From here the view tree owns the field; BView's destructor deletes it, so ours does not.
	AddChild(d->text);
}

BTextControl::~BTextControl()
{
	delete fTextControlData->modification;
	delete fTextControlData;
}

bool BTextControl::CreateNativeWidget(const server::ViewPlace& place)
{
	server::ControlState state;
	GetControlState(&state);
	server::CreateTextControl(WidgetId(), place, state, fTextControlData->divider);
	return true;
}

void BTextControl::SetText(const char* text)
{
	fTextControlData->text->SetText(text);
}

const char* BTextControl::Text() const
{
	return fTextControlData->text->Text();
}

BTextView* BTextControl::TextView() const
{
	return fTextControlData->text;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	// Setting the same message again must not delete the one we are about to keep. Any other
	// message becomes ours, and the old one is freed.
	if (message == fTextControlData->modification)
		return;
	delete fTextControlData->modification;
	fTextControlData->modification = message;
}

BMessage* BTextControl::ModificationMessage() const
{
	return fTextControlData->modification;
}

void BTextControl::SetDivider(float position)
{
	fTextControlData->divider = std::max(0.0f, position);
	_LayoutTextView();
	if (HasWidget())
		server::SetTextControlDivider(WidgetId(), fTextControlData->divider);
}

float BTextControl::Divider() const
{
	return fTextControlData->divider;
}

void BTextControl::SetAlignment(alignment label, alignment text)
{
	fTextControlData->labelAlign = label;
	fTextControlData->textAlign = text;
	fTextControlData->text->SetAlignment(text);
}

void BTextControl::GetAlignment(alignment* label, alignment* text) const
{
	if (label != NULL)
		*label = fTextControlData->labelAlign;
	if (text != NULL)
		*text = fTextControlData->textAlign;
}

void BTextControl::SetEnabled(bool enabled)
{
	if (enabled == IsEnabled())
		return;
	BControl::SetEnabled(enabled);
	// The field has a widget of its own that must be told separately. If it has none yet, it asks
	// its parent control for the state when it is created.
	BTextView* text = fTextControlData->text;
	if (BView::Private(text).HasWidget())
		server::SetViewEnabled(BView::Private(text).ServerId(), enabled);
}

void BTextControl::MakeFocus(bool focus)
{
	// The field takes the keys, not the label.
	fTextControlData->text->MakeFocus(focus);
}

void BTextControl::FrameResized(float width, float height)
{
	BControl::FrameResized(width, height);
	_LayoutTextView();
}

void BTextControl::GetPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	if (width != NULL) {
		// The field is given at least 40: a control 90 wide with its divider at 66 has 24 left, so
		// it asks for 66 + 40 = 106.
		float field = std::max(Bounds().Width() - fTextControlData->divider, 40.0f);
		*width = fTextControlData->divider + field;
	}
	if (height != NULL)
		*height = ceilf(fh.ascent + fh.descent + fh.leading) + 8;
}

// Called by BTextView after an edit reported by the display. _Replace() does not call it, so
// SetText() alone sends no modification message.
void BTextControl::_TextEdited()
{
	if (fTextControlData->modification != NULL)
		Invoke(fTextControlData->modification);
}

void BTextControl::_LayoutTextView()
{
	BRect bounds = Bounds();
	BTextView* text = fTextControlData->text;
	// A divider beyond the right edge is held at that edge, so the field's width drops to 0 rather
	// than below.
	float left = std::min(fTextControlData->divider, bounds.right);
	text->MoveTo(left, 0);
	text->ResizeTo(bounds.right - left, bounds.Height());
}
