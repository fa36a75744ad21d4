/*
 * Creates a check box widget from the state BControl keeps, and toggles and invokes the control
 * from the keyboard.
 */
#include <CheckBox.h>

#include <AppDefs.h>

#include "ServerCheckBox.h"
#include "ViewPrivate.h"

using namespace BPrivate;

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() {}

bool BCheckBox::CreateNativeWidget(const server::ViewPlace& place)
{
	server::ControlState state;
	GetControlState(&state);
	server::CreateCheckBox(WidgetId(), place, state);
	return true;
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
		if (IsEnabled()) {
			// The value changes before Invoke(), which copies it into the message, so the target
			// gets the new state. Any value other than B_CONTROL_OFF toggles to off.
			SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
			Invoke();
		}
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	// Room for the box left of the label.
	label_preferred_size(this, Label(), 22, 4, width, height);
}
