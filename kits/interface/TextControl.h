// A label and a one-line text field. The field is a BTextView child; its
// text on the window's thread is always the one the user sees.
#ifndef _TEXT_CONTROL_H
#define _TEXT_CONTROL_H

#include <Control.h>

class BTextView;

class BTextControl : public BControl
{
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
	             BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BTextControl();

	virtual void SetText(const char* text);
	const char* Text() const;
	BTextView* TextView() const;

	// Sent, like the control's message, after every edit by the user.
	virtual void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const;

	// The x where the field starts, in the control's coordinates.
	virtual void SetDivider(float position);
	float Divider() const;

	virtual void SetAlignment(alignment label, alignment text);
	void GetAlignment(alignment* label, alignment* text) const;

	virtual void SetEnabled(bool enabled);
	virtual void MakeFocus(bool focus = true);
	virtual void FrameResized(float width, float height);
	virtual void GetPreferredSize(float* width, float* height);

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	friend class BTextView;

	void _TextEdited();
	void _LayoutTextView();

	struct Data;
	Data* fTextControlData;
};

#endif
