/*
 * Fits controls to their labels, imitates a button press and moves a window into view. The width
 * helpers measure text in the view's own font, so they must run after the font and label are set,
 * and again when either changes. Apart from move_window_into_screen, which moves its window, and
 * click_button, they change only a width or a divider.
 */
#include "InterfaceUtils.h"

#include <math.h>

#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <OS.h>
#include <RadioButton.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <Window.h>

namespace korvel
{

namespace
{

// In microseconds, so the button looks pressed for a twentieth of a second.
const bigtime_t kPressedTime = 50000;
const float kLabelAllowance = 2;
// Room for the radio mark or the check box.
const float kMarkAllowance = 20;

float label_width(const BView* view, const char* text)
{
	// Rounded up so that a fraction of a pixel does not cut off the last letter.
	return ceilf(view->StringWidth(text != NULL ? text : ""));
}

} // namespace

void click_button(BButton* button)
{
	if (button == NULL)
		return;
	button->SetValue(1);
	// Blocks the calling thread; the button is released before its message is sent.
	snooze(kPressedTime);
	button->SetValue(0);
	button->Invoke();
}

void adjust_mfield_width(BMenuField* field)
{
	// The divider is where the label ends and the menu begins: a label 40.3 wide puts it at 41 + 2
	// = 43.
	if (field != NULL)
		field->SetDivider(label_width(field, field->Label()) + kLabelAllowance);
}

void adjust_txtctrl_width(BTextControl* control)
{
	if (control != NULL)
		control->SetDivider(label_width(control, control->Label()) + kLabelAllowance);
}

void adjust_strview_width(BStringView* view)
{
	if (view != NULL)
		view->ResizeTo(label_width(view, view->Text()) + kLabelAllowance, view->Bounds().Height());
}

void adjust_rbutton_width(BRadioButton* button)
{
	// The same label needs 41 + 20 + 2 = 63 here, as the mark stands beside it.
	if (button != NULL)
		button->ResizeTo(label_width(button, button->Label()) + kMarkAllowance + kLabelAllowance,
		                 button->Bounds().Height());
}

void adjust_cbox_width(BCheckBox* box)
{
	if (box != NULL)
		box->ResizeTo(label_width(box, box->Label()) + kMarkAllowance + kLabelAllowance,
		              box->Bounds().Height());
}

void adjust_button_width(BButton* button)
{
	if (button == NULL)
		return;
	float width = 0, height = 0;
	// Only the preferred width is used; the height stays as laid out.
	button->GetPreferredSize(&width, &height);
	button->ResizeTo(ceilf(width), button->Bounds().Height());
}

BRect move_window_into_screen(BWindow* window)
{
	if (window == NULL)
		return BRect();
	const float margin = 5;
	const float topMargin = 24;
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	BRect frame = window->Frame();
	float left = frame.left;
	float top = frame.top;
	// The right edge is handled first so that the left one has the last word: a window too wide
	// for the screen still shows its left side. With the screen ending at 1023, a frame from 900
	// to 1100 moves left by 82 to 818.
	if (frame.right > screen.right - margin)
		left -= frame.right - (screen.right - margin);
	if (left < margin)
		left = margin;
	// Same order for the height, so the top with the window's title tab stays reachable.
	if (frame.bottom > screen.bottom - margin)
		top -= frame.bottom - (screen.bottom - margin);
	if (top < topMargin)
		top = topMargin;
	window->MoveTo(left, top);
	return BRect(left, top, frame.right, frame.bottom);
}

} // namespace korvel
