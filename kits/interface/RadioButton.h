// A labelled choice; of the radio buttons that share a parent, at most one
// is on. A click turns it on and invokes it.
#ifndef _RADIO_BUTTON_H
#define _RADIO_BUTTON_H

#include <Control.h>

class BRadioButton : public BControl
{
public:
	BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
	             uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BRadioButton();

	// On turns the sibling radio buttons off.
	virtual void SetValue(int32 value);
	virtual void MessageReceived(BMessage* message);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void GetPreferredSize(float* width, float* height);

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);
};

#endif
