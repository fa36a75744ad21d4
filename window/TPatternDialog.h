// Asks for a shell pattern in a small window of its own over the archive
// window: a text field, OK and Cancel; Enter confirms, Escape and the close
// box cancel. Nobody waits for it: OK sends MSG_SELECT_PATTERN with
// "Pattern" to the target, and the window goes.
#ifndef T_PATTERN_DIALOG_H
#define T_PATTERN_DIALOG_H

#include <Messenger.h>
#include <Window.h>

class BButton;
class BTextControl;

class TPatternDialog : public BWindow
{
public:
	// over: the archive window's frame; the dialog is centred on it.
	TPatternDialog(BRect over, const BMessenger& target, const char* initial);

	void MessageReceived(BMessage* message) override;

	void Confirm();
	void Cancel();

	BTextControl* Field() const { return fField; }
	BButton* OKButton() const { return fOK; }
	BButton* CancelButton() const { return fCancel; }

private:
	BMessenger fTarget;
	BTextControl* fField;
	BButton* fOK;
	BButton* fCancel;
	bool fAnswered;
};

#endif
