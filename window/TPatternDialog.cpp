/*
 * Builds a fixed-size modal window that asks for one line of text, and reports the answer by
 * message. Keys go through a window-wide filter and button clicks through MessageReceived, and
 * both end in Confirm() or Cancel(). Those two share fAnswered, so one window gives at most one
 * answer. A confirmed pattern travels to fTarget as MSG_SELECT_PATTERN, while a cancel sends
 * nothing.
 */
#include "TPatternDialog.h"

#include <math.h>

#include <algorithm>

#include <AppDefs.h>
#include <Button.h>
#include <Message.h>
#include <MessageFilter.h>
#include <StringView.h>
#include <TextControl.h>

#include "Globals.h"
#include "MessageCodes.h"

namespace
{

const uint32 kMsgOK = 'ptok';
const uint32 kMsgCancel = 'ptcn';
const float kMargin = 12;
const float kSpacing = 8;
const float kWidth = 420;

// Enter confirms wherever the focus is (but on Cancel), Escape cancels.
class PatternKeys : public BMessageFilter
{
public:
	explicit PatternKeys(TPatternDialog* window) : BMessageFilter(B_KEY_DOWN), fWindow(window) {}

	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 rawChar = 0;
		message->FindInt32("raw_char", &rawChar);
		if (rawChar == B_ESCAPE) {
			fWindow->Cancel();
			return B_SKIP_MESSAGE;
		}
		if (rawChar == B_ENTER) {
			// With the focus on Cancel, Enter has to mean that button, although OK is the default
			// one.
			if (fWindow->CurrentFocus() == fWindow->CancelButton())
				fWindow->Cancel();
			else
				fWindow->Confirm();
			return B_SKIP_MESSAGE;
		}
		return B_DISPATCH_MESSAGE;
	}

private:
	TPatternDialog* fWindow;
};

} // namespace

TPatternDialog::TPatternDialog(BRect over, const BMessenger& target, const char* initial)
    : BWindow(BRect(0, 0, kWidth - 1, 99), gLLM.Text(LLM_PATTERN_TITLE, "パターンで選択"),
              B_TITLED_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fTarget(target), fField(NULL), fOK(NULL), fCancel(NULL), fAnswered(false)
{
	// A common filter sees key presses before the focused view does, so the text field cannot
	// swallow Enter or Escape.
	AddCommonFilter(new PatternKeys(this));
	BView* back = new BView(Bounds(), "back", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	back->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(back);

	float y = kMargin;
	BStringView* line = new BStringView(
	    BRect(0, 0, 10, 10), "ask",
	    gLLM.Text(LLM_PATTERN_ASK, "パスが合うファイルを選択します（*.txt、docs/** など）。"));
	// The heights are summed in y as the views are placed, since the font decides them; the window
	// gets its real height at the end, in place of the 99 given above.
	float w, h;
	line->GetPreferredSize(&w, &h);
	line->MoveTo(kMargin, y);
	line->ResizeTo(kWidth - 2 * kMargin - 1, h - 1);
	back->AddChild(line);
	y += h + kSpacing;

	const char* label = gLLM.Text(LLM_PATTERN_FIELD, "パターン：");
	fField = new BTextControl(BRect(kMargin, y, kWidth - kMargin - 1, y + 10), "pattern", label,
	                          initial != NULL ? initial : "", NULL);
	fField->GetPreferredSize(&w, &h);
	fField->ResizeTo(kWidth - 2 * kMargin - 1, h - 1);
	fField->SetDivider(ceilf(back->StringWidth(label)) + 10);
	back->AddChild(fField);
	y += h + kSpacing;

	fCancel = new BButton(BRect(0, 0, 10, 10), "cancel",
	                      gLLM.Text(LLM_PATTERN_CANCEL, "キャンセル"), new BMessage(kMsgCancel));
	fOK = new BButton(BRect(0, 0, 10, 10), "ok", gLLM.Text(LLM_PATTERN_OK, "OK"),
	                  new BMessage(kMsgOK));
	// Both buttons take the larger preferred size, and at least 90 in width, so a longer
	// translated label widens the two alike.
	float buttonWidth = 90, buttonHeight = 0;
	for (BButton* button : {fCancel, fOK}) {
		button->GetPreferredSize(&w, &h);
		buttonWidth = std::max(buttonWidth, w);
		buttonHeight = std::max(buttonHeight, h);
	}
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
	fField->MakeFocus(true);
	// Centred across, but a third of the way down. With over.left 100 and a width of 799, left is
	// 100 + 379 / 2 = 289.5, rounded to 290. An archive window lower than the dialog gives a
	// negative rest, which counts as 0.
	MoveTo(roundf(over.left + (over.Width() - kWidth) / 2),
	       roundf(over.top + std::max(0.0f, (over.Height() - height) / 3)));
}

void TPatternDialog::MessageReceived(BMessage* message)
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

void TPatternDialog::Confirm()
{
	if (fAnswered)
		return;
	const char* pattern = fField->Text();
	// Nothing typed: the question stays.
	if (pattern == NULL || pattern[0] == '\0')
		return;
	fAnswered = true;
	// AddString copies the text, so the message no longer needs the field once Quit() has deleted
	// the window.
	BMessage select(MSG_SELECT_PATTERN);
	select.AddString(FIELD_PATTERN, pattern);
	fTarget.SendMessage(&select);
	Quit();
}

void TPatternDialog::Cancel()
{
	if (fAnswered)
		return;
	fAnswered = true;
	Quit();
}
