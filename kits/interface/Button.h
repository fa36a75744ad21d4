// A push button. Clicking it, or Enter and Space while it has the focus,
// invokes it on the window's thread.
#ifndef _BUTTON_H
#define _BUTTON_H

#include <Control.h>

class BButton : public BControl
{
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
	        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BButton();

	virtual void AttachedToWindow();
	virtual void KeyDown(const char* bytes, int32 numBytes);

	// Makes the button its window's default button (Enter presses it); kept
	// until the button joins a window when it has none yet.
	virtual void MakeDefault(bool flag);
	bool IsDefault() const;

	virtual void GetPreferredSize(float* width, float* height);

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	bool fWantsDefault;
};

#endif
