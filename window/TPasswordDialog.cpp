/*
 * Asks for a password in a modal window and holds the asking thread until one is typed or refused.
 * Ask wants one field, AskNew two that must agree, and both go through Run, which makes the window
 * and calls Go. Confirm and Cancel, reached by button or key, run on the window's thread: Confirm
 * hands over a copy through the shared answer, Cancel releases it with ok still false. The fields
 * are emptied before the window quits, and the shared copy is wiped once Go has read it.
 */
#include "TPasswordDialog.h"

#include <math.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include <AppDefs.h>
#include <Button.h>
#include <Message.h>
#include <MessageFilter.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <Utf8.h>

#include "Globals.h"
#include "TAwaitedAnswer.h"

namespace
{

const uint32 kMsgOK = 'pwok';
const uint32 kMsgCancel = 'pwcn';
const float kMargin = 12;
const float kSpacing = 8;
const float kWidth = 440;
// Longer names are shortened in the middle, so the window stays on the screen.
const size_t kShownName = 56;

std::string shortened(const char* raw)
{
	// The archive itself comes as its path: its name is enough. Entries keep their folders.
	if (raw != NULL && raw[0] == '/' && strrchr(raw, '/')[1] != '\0')
		raw = strrchr(raw, '/') + 1;
	std::string name;
	// Each control byte becomes one '?', so a line break in a name cannot break up the line shown.
	for (const char* c = raw != NULL ? raw : ""; *c != '\0'; c++)
		name += (uint8(*c) < 0x20 || *c == 0x7f) ? '?' : *c;
	size_t chars = 0;
	for (size_t i = 0; i < name.size(); i = BPrivate::utf8_next_char(name.data(), name.size(), i))
		chars++;
	if (chars <= kShownName)
		return name;
	// Of a longer name, 28 characters stay at each end, cut at character starts.
	size_t keep = kShownName / 2, head = 0, tail = name.size();
	for (size_t i = 0; i < keep; i++)
		head = BPrivate::utf8_next_char(name.data(), name.size(), head);
	for (size_t i = 0; i < keep && tail > 0; i++)
		tail = BPrivate::utf8_char_start(name.data(), name.size(), tail - 1);
	return name.substr(0, head) + "…" + name.substr(tail);
}

// Enter confirms wherever the focus is, Escape cancels.
class DialogKeys : public BMessageFilter
{
public:
	explicit DialogKeys(TPasswordDialogWindow* window) : BMessageFilter(B_KEY_DOWN), fWindow(window)
	{
	}

	// Confirm and Cancel may quit the window, so nothing of it is used after them. Eating the key
	// keeps Enter from pressing the default button as well.
	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 rawChar = 0;
		message->FindInt32("raw_char", &rawChar);
		if (rawChar == B_ESCAPE) {
			fWindow->Cancel();
			return B_SKIP_MESSAGE;
		}
		if (rawChar == B_ENTER) {
			// Cancel focused and Enter pressed: the user meant that button.
			if (fWindow->CurrentFocus() == fWindow->CancelButton())
				fWindow->Cancel();
			else
				fWindow->Confirm();
			return B_SKIP_MESSAGE;
		}
		return B_DISPATCH_MESSAGE;
	}

private:
	TPasswordDialogWindow* fWindow;
};

} // namespace

// What the window hands over. ok stays false unless Confirm sets it, so a bare Release reads as a
// cancel. The text is overwritten when the last holder lets go, even if nobody read it.
struct TPasswordDialogWindow::Typed {
	bool ok = false;
	char password[NORPA_PASSWORD_MAX] = {};

	~Typed() { explicit_bzero(password, sizeof(password)); }
};

struct TPasswordDialogWindow::Answer : TAwaitedAnswer<Typed> {
};

// over places the window; twice adds the second field and the mismatch line. Without it fFields[1]
// and fMismatch stay NULL.
TPasswordDialogWindow::TPasswordDialogWindow(BRect over, const char* name, bool wasWrong,
                                             bool twice)
    : BWindow(BRect(0, 0, kWidth - 1, 99), gLLM.Text(LLM_PASSWORD_TITLE, "パスワード"),
              B_TITLED_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fAnswer(std::make_shared<Answer>()), fFields{}, fOK(NULL), fCancel(NULL), fMismatch(NULL),
      fTwice(twice), fAnswered(false)
{
	AddCommonFilter(new DialogKeys(this));
	BView* back = new BView(Bounds(), "back", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	back->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(back);

	std::vector<std::string> lines;
	// twice is tested first, so wasWrong makes no difference when a new password is asked for.
	if (twice)
		lines.push_back(gLLM.Text(LLM_PASSWORD_ASK_NEW, "新しいパスワードを2回入力して下さい。"));
	else if (wasWrong)
		lines.push_back(
		    gLLM.Text(LLM_PASSWORD_WRONG, "パスワードが違います。もう一度入力して下さい。"));
	else
		lines.push_back(gLLM.Text(LLM_PASSWORD_ASK, "パスワードを入力して下さい。"));
	std::string named = gLLM.Text(LLM_PASSWORD_NAME, "「{name}」");
	size_t at = named.find("{name}");
	if (at != std::string::npos)
		named.replace(at, strlen("{name}"), shortened(name));
	lines.push_back(named);

	float y = kMargin;
	for (const std::string& line : lines) {
		BStringView* view = new BStringView(BRect(0, 0, 10, 10), "line", line.c_str());
		float w, h;
		view->GetPreferredSize(&w, &h);
		view->MoveTo(kMargin, y);
		view->ResizeTo(kWidth - 2 * kMargin - 1, h - 1);
		back->AddChild(view);
		fLines.push_back(view);
		y += h + 2;
	}
	y += kSpacing;

	const char* labels[2] = {gLLM.Text(LLM_PASSWORD_FIELD, "パスワード："),
	                         gLLM.Text(LLM_PASSWORD_AGAIN, "もう一度：")};
	// One divider for both fields, taken from the wider label, so their boxes begin at the same
	// place.
	float divider = 0;
	for (int32 i = 0; i < (twice ? 2 : 1); i++)
		divider = std::max(divider, ceilf(back->StringWidth(labels[i])) + 10);
	for (int32 i = 0; i < (twice ? 2 : 1); i++) {
		BTextControl* field = new BTextControl(BRect(kMargin, y, kWidth - kMargin - 1, y + 10),
		                                       i == 0 ? "password" : "again", labels[i], "", NULL);
		field->TextView()->HideTyping(true);
		// One byte less than the array in Typed, which has to hold the terminator too.
		field->TextView()->SetMaxBytes(NORPA_PASSWORD_MAX - 1);
		float w, h;
		field->GetPreferredSize(&w, &h);
		field->ResizeTo(kWidth - 2 * kMargin - 1, h - 1);
		field->SetDivider(divider);
		back->AddChild(field);
		fFields[i] = field;
		y += h + kSpacing;
	}

	// Where a mismatch of the two new passwords is told.
	if (twice) {
		fMismatch = new BStringView(BRect(0, 0, 10, 10), "mismatch", "");
		float w, h;
		fMismatch->GetPreferredSize(&w, &h);
		// The text is still empty, so its own height may be too small; it gets at least that of
		// the first line, the + 1 undoing the - 1 of that line's ResizeTo.
		h = std::max(h, fLines[0]->Frame().Height() + 1);
		fMismatch->MoveTo(kMargin, y);
		fMismatch->ResizeTo(kWidth - 2 * kMargin - 1, h - 1);
		back->AddChild(fMismatch);
		y += h + kSpacing;
	}

	fCancel = new BButton(BRect(0, 0, 10, 10), "cancel",
	                      gLLM.Text(LLM_PASSWORD_CANCEL, "キャンセル"), new BMessage(kMsgCancel));
	fOK = new BButton(BRect(0, 0, 10, 10), "ok", gLLM.Text(LLM_PASSWORD_OK, "OK"),
	                  new BMessage(kMsgOK));
	float buttonWidth = 90, buttonHeight = 0;
	for (BButton* button : {fCancel, fOK}) {
		float w, h;
		button->GetPreferredSize(&w, &h);
		buttonWidth = std::max(buttonWidth, w);
		buttonHeight = std::max(buttonHeight, h);
	}
	// Placed from the right edge: with buttons 90 wide, OK starts at 440 - 12 - 90 = 338 and
	// Cancel at 240, which leaves the gap of 8.
	fOK->MoveTo(kWidth - kMargin - buttonWidth, y);
	fCancel->MoveTo(kWidth - kMargin - 2 * buttonWidth - kSpacing, y);
	for (BButton* button : {fCancel, fOK}) {
		button->ResizeTo(buttonWidth - 1, buttonHeight - 1);
		back->AddChild(button);
	}
	fOK->MakeDefault(true);
	float height = y + buttonHeight + kMargin;
	ResizeTo(kWidth - 1, height - 1);
	back->ResizeTo(kWidth - 1, height - 1);
	fFields[0]->MakeFocus(true);
	MoveTo(roundf(over.left + (over.Width() - kWidth) / 2),
	       roundf(over.top + std::max(0.0f, (over.Height() - height) / 3)));
}

TPasswordDialogWindow::~TPasswordDialogWindow()
{
	// Whoever waits is let go, answered or not (then as a cancel).
	fAnswer->Release();
}

// password is written when the result is true and left untouched otherwise.
bool TPasswordDialogWindow::Go(char* password, size_t size)
{
	// Keeps the answer alive when the window is deleted before this thread wakes.
	std::shared_ptr<Answer> answer = fAnswer;
	Show();
	bool ok = false;
	answer->Wait([&](Typed& typed) {
		ok = typed.ok && password != NULL && size > 0;
		if (ok) {
			// A longer password is cut to leave room for the terminator: a size of 8 takes 7
			// bytes.
			size_t length = std::min(strnlen(typed.password, sizeof(typed.password)), size - 1);
			memcpy(password, typed.password, length);
			password[length] = '\0';
		}
		// Wiped whether it was taken or not, still under the answer's lock.
		explicit_bzero(typed.password, sizeof(typed.password));
	});
	return ok;
}

void TPasswordDialogWindow::Confirm()
{
	if (fAnswered)
		return;
	const char* typed = fFields[0]->Text();
	if (fTwice) {
		const char* again = fFields[1]->Text();
		// An empty password is refused only where a new one is set; with a single field it goes
		// through as typed.
		bool empty = typed[0] == '\0';
		if (empty || strcmp(typed, again) != 0) {
			fMismatch->SetText(
			    empty ? gLLM.Text(LLM_PASSWORD_ASK, "パスワードを入力して下さい。")
			          : gLLM.Text(LLM_PASSWORD_MISMATCH,
			                      "2つのパスワードが一致しません。もう一度入力して下さい。"));
			fFields[0]->SetText("");
			fFields[1]->SetText("");
			fFields[0]->MakeFocus(true);
			// fAnswered is still false here, so the window stays open for another try.
			return;
		}
	}
	fAnswered = true;
	// typed points into the field's own text, so the copy is made before the fields are emptied
	// below.
	fAnswer->Give([typed](Typed& answer) {
		size_t length = std::min(strlen(typed), sizeof(answer.password) - 1);
		memcpy(answer.password, typed, length);
		answer.password[length] = '\0';
		answer.ok = true;
	});
	for (BTextControl* field : fFields) {
		if (field != NULL)
			field->SetText("");
	}
	Quit();
}

void TPasswordDialogWindow::Cancel()
{
	if (fAnswered)
		return;
	fAnswered = true;
	for (BTextControl* field : fFields) {
		if (field != NULL)
			field->SetText("");
	}
	// Wakes the waiter with ok false; the Release in the destructor then changes nothing.
	fAnswer->Release();
	Quit();
}

void TPasswordDialogWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kMsgOK:
		Confirm();
		break;
	case kMsgCancel:
		Cancel();
		break;
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

bool TPasswordDialogWindow::QuitRequested()
{
	// The close box: no password, so the operation stops.
	if (!fAnswered) {
		fAnswered = true;
		for (BTextControl* field : fFields) {
			if (field != NULL)
				field->SetText("");
		}
		fAnswer->Release();
	}
	// After Confirm or Cancel the answer stands, and the window is simply let go.
	return true;
}

std::vector<std::string> TPasswordDialogWindow::Lines() const
{
	std::vector<std::string> lines;
	for (BStringView* view : fLines)
		lines.push_back(view->Text());
	if (fMismatch != NULL && fMismatch->Text()[0] != '\0')
		lines.push_back(fMismatch->Text());
	return lines;
}

TPasswordDialog::TPasswordDialog(std::function<BRect()> over)
    : fOver(std::move(over)), fCanceled(false)
{
}

norpa_password_answer TPasswordDialog::Ask(const char* name, bool wasWrong, char* password,
                                           size_t size)
{
	return Run(false, name, wasWrong, password, size);
}

norpa_password_answer TPasswordDialog::AskNew(const char* archiveName, char* password, size_t size)
{
	return Run(true, archiveName, false, password, size);
}

norpa_password_answer TPasswordDialog::Run(bool twice, const char* name, bool wasWrong,
                                           char* password, size_t size)
{
	// The display's own thread cannot wait for a window it draws.
	if (syscall(SYS_gettid) == getpid() || password == NULL || size == 0) {
		// A call that cannot be put to the user counts as a cancel, and nothing in Run clears
		// fCanceled again.
		fCanceled = true;
		return NORPA_PASSWORD_CANCELED;
	}
	// The function is called anew for each question; without one, a frame of 600 by 400 at the
	// origin stands in.
	BRect over = fOver ? fOver() : BRect(0, 0, 599, 399);
	TPasswordDialogWindow* window = new TPasswordDialogWindow(over, name, wasWrong, twice);
	if (fAskingHook)
		fAskingHook(true);
	// Blocks until the answer is there; the window may be deleted by then and is not used again.
	bool ok = window->Go(password, size);
	if (fAskingHook)
		fAskingHook(false);
	if (!ok) {
		fCanceled = true;
		return NORPA_PASSWORD_CANCELED;
	}
	return NORPA_PASSWORD_ANSWERED;
}
