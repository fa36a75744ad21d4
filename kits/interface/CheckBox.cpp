#include <CheckBox.h>

#include <math.h>

#include <AppDefs.h>

#include "ServerCheckBox.h"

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
			SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
			Invoke();
		}
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	const char* label = Label();
	// Room for the box left of the label.
	if (width != NULL)
		*width = ceilf(font.StringWidth(label != NULL ? label : "")) + 22;
	if (height != NULL)
		*height = ceilf(fh.ascent + fh.descent + fh.leading) + 4;
}
