/*
 * Holds the state shared by controls and links it to the display in both directions. Setters store
 * a value and pass it on once a widget exists; subclasses read the whole state with
 * GetControlState() when they create that widget. Activity comes back as a message to
 * MessageReceived(), which stores the new value and calls Invoke() to notify the target.
 */
#include <Control.h>

#include <string>

#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "FontPrivate.h"
#include "ServerControl.h"
#include "ServerProtocol.h"
#include "ServerView.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BControl::Data {
	std::string label;
	bool hasLabel = false;
	int32 value = B_CONTROL_OFF;
	bool enabled = true;
};

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, NULL), fControlData(new Data)
{
	if (label != NULL) {
		fControlData->label = label;
		fControlData->hasLabel = true;
	}
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BControl::~BControl()
{
	delete fControlData;
}

void BControl::AttachedToWindow()
{
	BView::AttachedToWindow();
}

void BControl::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case server::kMsgControlInvoked: {
		// Drops an invocation that arrives while the control is disabled, for example one queued
		// before SetEnabled(false).
		if (!IsEnabled())
			break;
		int32 value;
		// The value comes from the display, so it is stored without being sent back. Overrides of
		// SetValue() are not called on this path.
		if (message->FindInt32("be:value", &value) == B_OK)
			SetValueNoUpdate(value);
		Invoke();
		break;
	}
	default:
		BView::MessageReceived(message);
		break;
	}
}

void BControl::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
}

void BControl::SetLabel(const char* label)
{
	std::string now = label != NULL ? label : "";
	bool hadLabel = fControlData->hasLabel;
	fControlData->hasLabel = label != NULL;
	// Going from NULL to an empty label leaves the text equal, so the flag is compared too.
	if (now == fControlData->label && hadLabel == fControlData->hasLabel)
		return;
	fControlData->label = now;
	if (HasWidget())
		server::SetControlLabel(WidgetId(), now);
}

const char* BControl::Label() const
{
	return fControlData->hasLabel ? fControlData->label.c_str() : NULL;
}

void BControl::SetValue(int32 value)
{
	if (value == fControlData->value)
		return;
	fControlData->value = value;
	if (HasWidget())
		server::SetControlValue(WidgetId(), value);
}

int32 BControl::Value() const
{
	return fControlData->value;
}

void BControl::SetValueNoUpdate(int32 value)
{
	fControlData->value = value;
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == fControlData->enabled)
		return;
	fControlData->enabled = enabled;
	if (HasWidget())
		server::SetViewEnabled(WidgetId(), enabled);
}

bool BControl::IsEnabled() const
{
	return fControlData->enabled;
}

void BControl::GetPreferredSize(float* width, float* height)
{
	label_preferred_size(this, fControlData->label.c_str(), 20, 8, width, height);
}

status_t BControl::Invoke(BMessage* message)
{
	if (message == NULL)
		message = Message();
	if (message == NULL)
		return B_BAD_VALUE;
	// The fields go into a copy; added to the stored message, they would pile up with each
	// invocation.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	// A value the caller put into the message takes precedence over the control's own.
	if (!copy.HasData("be:value", B_INT32_TYPE))
		copy.AddInt32("be:value", Value());
	// Without a valid target the message goes to the window, as its own handler. A control that
	// has no window either can't deliver it and fails.
	if (!Messenger().IsValid()) {
		BWindow* window = Window();
		if (window == NULL)
			return B_BAD_PORT_ID;
		return window->PostMessage(&copy, window);
	}
	return BInvoker::Invoke(&copy);
}

void BControl::GetWidgetFont(server::FontSpec* fontSpec) const
{
	BFont font;
	GetFont(&font);
	*fontSpec = font_spec(font);
}

void BControl::GetControlState(server::ControlState* state) const
{
	state->label = fControlData->label;
	state->value = fControlData->value;
	state->enabled = fControlData->enabled;
	GetWidgetFont(&state->font);
}

bool BControl::HasWidget() const
{
	return BView::Private(this).HasWidget();
}

int32 BControl::WidgetId() const
{
	return BView::Private(this).ServerId();
}
