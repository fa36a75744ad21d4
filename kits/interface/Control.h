// A view that the user operates: a label, a value, a message sent to a
// target. The display's widget for it reports activity on the window's
// thread, where it becomes SetValue() and Invoke().
#ifndef _CONTROL_H
#define _CONTROL_H

#include <Invoker.h>
#include <View.h>

namespace BPrivate
{
namespace server
{
struct ControlState;
struct FontSpec;
} // namespace server
} // namespace BPrivate

enum { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };

class BControl : public BView, public BInvoker
{
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
	         uint32 resizingMode, uint32 flags);
	virtual ~BControl();

	virtual void AttachedToWindow();
	virtual void MessageReceived(BMessage* message);
	virtual void MakeFocus(bool focus = true);

	virtual void SetLabel(const char* label);
	const char* Label() const;

	virtual void SetValue(int32 value);
	int32 Value() const;
	// Changes the value without telling the display.
	void SetValueNoUpdate(int32 value);

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	virtual void GetPreferredSize(float* width, float* height);

	// Sends a copy of the message with "when", "source" and "be:value"; a
	// control without a target sends to its window.
	virtual status_t Invoke(BMessage* message = NULL);

protected:
	// The font the display draws the control in.
	void GetWidgetFont(BPrivate::server::FontSpec* fontSpec) const;
	// Label, value, enabled and font, as sent when the widget is created.
	void GetControlState(BPrivate::server::ControlState* state) const;
	// True once the control's widget exists.
	bool HasWidget() const;
	int32 WidgetId() const;

private:
	struct Data;
	Data* fControlData;
};

#endif
