// Pressing a button as a click does, fitting controls to their labels, and
// keeping a window on the screen.
#ifndef KORVEL_INTERFACE_UTILS_H
#define KORVEL_INTERFACE_UTILS_H

#include <Rect.h>

class BButton;
class BCheckBox;
class BMenuField;
class BRadioButton;
class BStringView;
class BTextControl;
class BWindow;

namespace korvel
{

// Drawn pressed for 50 ms, then invoked with its own message.
void click_button(BButton* button);

// Each measures the label (or text) in the control's own font and keeps
// the height.
void adjust_mfield_width(BMenuField* field);
void adjust_txtctrl_width(BTextControl* control);
void adjust_strview_width(BStringView* view);
void adjust_rbutton_width(BRadioButton* button);
void adjust_cbox_width(BCheckBox* box);
void adjust_button_width(BButton* button);

// Right and bottom edges 5 inside the main screen; left at 5 or more, top
// at 24 or more. Returns the new left and top with the old right and bottom.
BRect move_window_into_screen(BWindow* window);

} // namespace korvel

#endif
