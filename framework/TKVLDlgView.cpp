/*
 * Turns keys handed over by the dialog window into actions on controls. ShortCutDown divides them:
 * Enter presses a button, and other keys go to ApplyCharShortCut, which searches the view tree by
 * label letter. A subclass can handle its own keys first and pass the rest on.
 */
#include "TKVLDlgView.h"

#include <ctype.h>

#include <AppDefs.h>
#include <Button.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <RadioButton.h>
#include <Window.h>

#include "InterfaceUtils.h"

namespace korvel
{

namespace
{

// The first byte of the label, lowered; -1 for a control without a label.
long shortcut_letter(const BControl* control)
{
	const char* label = control->Label();
	if (label == NULL || label[0] == '\0')
		return -1;
	// The cast keeps bytes above 127 from turning negative, which tolower does not accept. "Save"
	// gives 's'.
	return tolower(uint8(label[0]));
}

} // namespace

TKVLDlgView::TKVLDlgView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : TKVLView(frame, name, resizingMode, flags)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

TKVLDlgView::TKVLDlgView(BMessage* archive) : TKVLView(archive) {}

bool TKVLDlgView::SetLanguage(TLang)
{
	return true;
}

void TKVLDlgView::ShortCutDown(long raw_char, long key)
{
	if (raw_char != B_ENTER) {
		ApplyCharShortCut(this, raw_char, key);
		return;
	}
	BWindow* window = Window();
	if (window == NULL)
		return;
	// A focused button wins over the default one; when focus is on another kind of view, Enter
	// goes to the default button.
	if (BButton* focus = dynamic_cast<BButton*>(window->CurrentFocus()))
		click_button(focus);
	else
		click_button(window->DefaultButton());
}

bool TKVLDlgView::ApplyCharShortCut(BView* parent, long ch, long key)
{
	if (parent == NULL)
		return false;
	for (int32 i = 0; i < parent->CountChildren(); i++) {
		BView* child = parent->ChildAt(i);
		BControl* control = dynamic_cast<BControl*>(child);
		// Only the label is lowered, so ch must arrive in lower case.
		if (control != NULL && shortcut_letter(control) == ch) {
			if (BButton* button = dynamic_cast<BButton*>(control)) {
				click_button(button);
			} else if (dynamic_cast<BCheckBox*>(control) != NULL) {
				control->MakeFocus(true);
				// SetValue changes the state without sending the control's message, unlike the
				// button case above.
				control->SetValue(control->Value() == 0 ? 1 : 0);
			} else if (dynamic_cast<BRadioButton*>(control) != NULL) {
				control->MakeFocus(true);
				control->SetValue(1);
			} else {
				control->MakeFocus(true);
			}
			return true;
		}
		// Descending into every child that did not match reaches controls nested in boxes and
		// other containers.
		if (ApplyCharShortCut(child, ch, key))
			return true;
	}
	return false;
}

} // namespace korvel
