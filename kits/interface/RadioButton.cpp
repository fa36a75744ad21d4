/*
 * Keeps at most one radio button on among those sharing a parent. Clicks, Enter and Space all end
 * in SetValue, which turns the siblings off, followed by Invoke. The group is simply the parent's
 * direct children, so no separate list is kept.
 */
#include <RadioButton.h>

#include <AppDefs.h>

#include <Message.h>

#include "ServerProtocol.h"
#include "ServerRadioButton.h"
#include "ViewPrivate.h"

using namespace BPrivate;

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() {}

bool BRadioButton::CreateNativeWidget(const server::ViewPlace& place)
{
	server::ControlState state;
	GetControlState(&state);
	server::CreateRadioButton(WidgetId(), place, state);
	return true;
}

void BRadioButton::SetValue(int32 value)
{
	// Any value but B_CONTROL_OFF counts as on, so 5 is stored as B_CONTROL_ON.
	value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	BControl::SetValue(value);
	// Turning off stops here, which ends the recursion: the siblings' SetValue calls below never
	// loop over the children themselves.
	if (value != B_CONTROL_ON || Parent() == NULL)
		return;
	for (int32 i = 0; BView* sibling = Parent()->ChildAt(i); i++) {
		if (sibling == this)
			continue;
		if (auto* radio = dynamic_cast<BRadioButton*>(sibling))
			radio->SetValue(B_CONTROL_OFF);
	}
}

void BRadioButton::MessageReceived(BMessage* message)
{
	if (message->what == server::kMsgControlInvoked) {
		if (!IsEnabled())
			return;
		// The widget turned itself on; a value already on invokes again.
		SetValueNoUpdate(B_CONTROL_OFF);
		// SetValue is still needed after a click, since it turns the siblings off.
		SetValue(B_CONTROL_ON);
		Invoke();
		return;
	}
	BControl::MessageReceived(message);
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
		if (IsEnabled()) {
			SetValue(B_CONTROL_ON);
			Invoke();
		}
		// A disabled button swallows Enter and Space rather than passing them to BControl.
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	label_preferred_size(this, Label(), 22, 4, width, height);
}
