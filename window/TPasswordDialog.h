// The password of an encrypted archive, asked in a window of its own over the archive window:
// the name that needs it, a field that hides what is typed, OK and Cancel. Enter confirms;
// Escape and the close box cancel. A new password (for a save that encrypts) is typed twice
// and answered only when both agree. The calling (window) thread waits, as for an alert.
#ifndef T_PASSWORD_DIALOG_H
#define T_PASSWORD_DIALOG_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Rect.h>
#include <Window.h>

#include "TNorpaPasswordAsker.h"

class BButton;
class BStringView;
class BTextControl;

class TPasswordDialog : public TNorpaPasswordAsker
{
public:
	// over: the archive window's frame at the time of asking; the dialog is centred on it.
	explicit TPasswordDialog(std::function<BRect()> over);

	norpa_password_answer Ask(const char* name, bool wasWrong, char* password,
	                          size_t size) override;
	norpa_password_answer AskNew(const char* archiveName, char* password, size_t size) override;

	// Called with true just before the dialog is shown and with false once it is answered.
	void SetAskingHook(std::function<void(bool asking)> hook) { fAskingHook = std::move(hook); }
	// The user cancelled a question since the last ClearCanceled().
	bool Canceled() const { return fCanceled; }
	void ClearCanceled() { fCanceled = false; }

private:
	norpa_password_answer Run(bool twice, const char* name, bool wasWrong, char* password,
	                          size_t size);

	std::function<BRect()> fOver;
	std::function<void(bool)> fAskingHook;
	bool fCanceled;
};

// The window itself; it deletes itself once answered.
class TPasswordDialogWindow : public BWindow
{
public:
	// twice: a new password, typed in two fields.
	TPasswordDialogWindow(BRect over, const char* name, bool wasWrong, bool twice);
	~TPasswordDialogWindow() override;

	// Shows the window and waits: true with the answer copied into password (NUL-terminated,
	// at most size - 1 bytes), false when cancelled.
	bool Go(char* password, size_t size);

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	void Confirm();
	void Cancel();

	BTextControl* Field(int32 index) const { return index == 0 ? fFields[0] : fFields[1]; }
	BButton* OKButton() const { return fOK; }
	BButton* CancelButton() const { return fCancel; }
	// The texts shown, one line each (the mismatch line once it shows), for tests.
	std::vector<std::string> Lines() const;

private:
	struct Typed;
	struct Answer;
	std::shared_ptr<Answer> fAnswer;
	BTextControl* fFields[2];
	BButton* fOK;
	BButton* fCancel;
	std::vector<BStringView*> fLines;
	BStringView* fMismatch;
	bool fTwice;
	bool fAnswered;
};

#endif
