/*
 * Asks, in a window of its own, whether an extraction may write over an existing file, and holds
 * the asking thread until the user has chosen. Ask first answers from what it remembers: an
 * earlier cancel, then an earlier "all" answer. Otherwise it makes a window, whose Go shows it and
 * waits on an answer object shared by both threads. Buttons, letters, Enter and Escape end in
 * Choose on the window's thread, which gives the answer and quits; the close box gives a cancel
 * through QuitRequested. Ask then turns the choice into the extraction's answer.
 */
#include "TOverwriteQuestion.h"

#include <ctype.h>
#include <math.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <AppDefs.h>
#include <Button.h>
#include <Message.h>
#include <MessageFilter.h>
#include <StringView.h>
#include <Utf8.h>

#include "Globals.h"
#include "TAwaitedAnswer.h"

namespace
{

const uint32 kMsgChoice = 'ovwc';
const float kMargin = 12;
const float kSpacing = 8;
const float kMinWidth = 520;
// Longer names are shortened in the middle, so the window stays on the screen.
const size_t kShownName = 64;

struct Label {
	const char* name;
	const char* fallback;
};
// In the order of TOverwriteQuestion::Choice.
const Label kButtons[TOverwriteQuestion::kChoices] = {
    {LLM_OVERWRITE_REPLACE, "R・置き換え"},         {LLM_OVERWRITE_REPLACE_ALL, "A・すべて置き換え"},
    {LLM_OVERWRITE_KEEP_BOTH, "B・両方残す"},       {LLM_OVERWRITE_SKIP, "S・スキップ"},
    {LLM_OVERWRITE_SKIP_ALL, "N・すべてスキップ"}, {LLM_OVERWRITE_CANCEL, "キャンセル"}};

// Puts value in place of the first token found; a text without the token stays as it is, so a
// translation may leave one out.
void replace_token(std::string* text, const char* token, const std::string& value)
{
	size_t at = text->find(token);
	if (at != std::string::npos)
		text->replace(at, strlen(token), value);
}

// The key of a label that begins with its letter ("R・置き換え", "R - Replace").
char shortcut_of(const char* label)
{
	// An empty label ends here too: its terminator is no letter.
	if (label == NULL || !isalpha(uint8(label[0])))
		return 0;
	// The letter counts only with one of the two separators behind it: "R - Replace" gives r,
	// plain "Replace" gives none.
	if (strncmp(label + 1, "・", strlen("・")) != 0 && strncmp(label + 1, " - ", 3) != 0)
		return 0;
	return char(tolower(uint8(label[0])));
}

std::string with_commas(int64 n)
{
	std::string digits = std::to_string(n < 0 ? -n : n);
	std::string out;
	for (size_t i = 0; i < digits.size(); i++) {
		// A comma goes in where the number of digits left is a multiple of three: for 1234567 that
		// is before index 1 and index 4, giving 1,234,567.
		if (i > 0 && (digits.size() - i) % 3 == 0)
			out += ',';
		out += digits[i];
	}
	return n < 0 ? "-" + out : out;
}

// wallClock: the time is already the wall clock (as listings give it), else the epoch's.
std::string date_of(int64 micros, bool wallClock)
{
	if (micros < 0)
		return gLLM.Text(LLM_OVERWRITE_UNKNOWN, "不明");
	time_t seconds = time_t(micros / 1000000);
	struct tm fields;
	// gmtime_r reads a wall-clock time out unshifted; an epoch time goes through the local zone.
	if ((wallClock ? gmtime_r(&seconds, &fields) : localtime_r(&seconds, &fields)) == NULL)
		return gLLM.Text(LLM_OVERWRITE_UNKNOWN, "不明");
	char text[64];
	strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &fields);
	return text;
}

std::string size_of(int64 size)
{
	if (size < 0)
		return gLLM.Text(LLM_OVERWRITE_UNKNOWN, "不明");
	return with_commas(size);
}

// Control characters of a name are shown as pictures, as the list shows them; long names are
// cut in the middle.
std::string shortened(const std::string& raw)
{
	std::string name;
	for (char c : raw) {
		if (uint8(c) < 0x20 || c == 0x7f) {
			// U+2400 and on: the control pictures; DEL is U+2421.
			uint32 picture = c == 0x7f ? 0x2421 : 0x2400 + uint8(c);
			// Three UTF-8 bytes put together by hand: a line feed, 0x0a, becomes U+240A, written
			// e2 90 8a.
			name += char(0xe0 | (picture >> 12));
			name += char(0x80 | ((picture >> 6) & 0x3f));
			name += char(0x80 | (picture & 0x3f));
		} else
			name += c;
	}
	size_t chars = 0;
	for (size_t i = 0; i < name.size(); i = BPrivate::utf8_next_char(name.data(), name.size(), i))
		chars++;
	if (chars <= kShownName)
		return name;
	// Half the limit stays at each end: of a name of 100 characters the first 32 and the last 32,
	// with the ellipsis between. Both cuts fall on character starts, so no character is split.
	size_t keep = kShownName / 2, head = 0, tail = name.size();
	for (size_t i = 0; i < keep; i++)
		head = BPrivate::utf8_next_char(name.data(), name.size(), head);
	for (size_t i = 0; i < keep && tail > 0; i++)
		tail = BPrivate::utf8_char_start(name.data(), name.size(), tail - 1);
	return name.substr(0, head) + "…" + name.substr(tail);
}

} // namespace

struct TOverwriteQuestionWindow::Answer : TAwaitedAnswer<int32> {
};

namespace
{

// Letters choose their buttons, Escape cancels, Enter takes the focused button (Skip, the
// safe answer, unless the user moved the focus).
class QuestionKeys : public BMessageFilter
{
public:
	explicit QuestionKeys(TOverwriteQuestionWindow* window)
	    : BMessageFilter(B_KEY_DOWN), fWindow(window)
	{
	}

	// Runs on the window's thread before a view gets the key. Choose ends in Quit, so after it the
	// filter touches nothing of the window and returns.
	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 rawChar = 0, modifiers = 0;
		message->FindInt32("raw_char", &rawChar);
		message->FindInt32("modifiers", &modifiers);
		// Escape and Enter come before the modifier test, so they work with modifiers held too.
		if (rawChar == B_ESCAPE) {
			fWindow->Choose(TOverwriteQuestion::kCancel);
			return B_SKIP_MESSAGE;
		}
		if (rawChar == B_ENTER) {
			for (int32 i = 0; i < TOverwriteQuestion::kChoices; i++) {
				if (fWindow->ButtonAt(i) == fWindow->CurrentFocus()) {
					fWindow->Choose(i);
					return B_SKIP_MESSAGE;
				}
			}
			fWindow->Choose(TOverwriteQuestion::kSkip);
			return B_SKIP_MESSAGE;
		}
		// Combinations with Command, Control or Option are passed on and do not choose a button by
		// its letter.
		if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) != 0)
			return B_DISPATCH_MESSAGE;
		for (int32 i = 0; i < TOverwriteQuestion::kChoices; i++) {
			// When two labels share a letter, the earlier button wins. A label without a letter
			// has 0 and is passed over.
			char key = fWindow->Shortcut(i);
			if (key != 0 && tolower(rawChar) == key) {
				fWindow->Choose(i);
				return B_SKIP_MESSAGE;
			}
		}
		return B_DISPATCH_MESSAGE;
	}

private:
	TOverwriteQuestionWindow* fWindow;
};

} // namespace

// The window is built at a provisional height, its views are measured, then everything is placed
// and the window sized to fit. question is read here and not kept.
TOverwriteQuestionWindow::TOverwriteQuestionWindow(BRect over,
                                                   const norpa_overwrite_question& question)
    : BWindow(BRect(0, 0, kMinWidth - 1, 99), gLLM.Text(LLM_OVERWRITE_TITLE, "上書きの確認"),
              B_TITLED_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fAnswer(std::make_shared<Answer>()), fButtons{}, fShortcuts{}, fAnswered(false)
{
	AddCommonFilter(new QuestionKeys(this));
	BView* back = new BView(Bounds(), "back", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	back->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(back);

	std::string target = question.targetPath != NULL ? question.targetPath : "";
	// Without a slash find_last_of gives npos, and npos + 1 wraps to 0: the whole target is the
	// name.
	std::string name = target.substr(target.find_last_of('/') + 1);
	std::string exists = gLLM.Text(LLM_OVERWRITE_EXISTS, "「{name}」は解凍先にすでにあります。");
	replace_token(&exists, "{name}", shortened(name));
	std::string entry =
	    gLLM.Text(LLM_OVERWRITE_ENTRY, "書庫のファイル：　{size} バイト　　{time}");
	replace_token(&entry, "{size}", size_of(question.entrySize));
	replace_token(&entry, "{time}", date_of(question.entryTime, true));
	std::string file = gLLM.Text(LLM_OVERWRITE_FILE, "今あるファイル：　{size} バイト　　{time}");
	replace_token(&file, "{size}", size_of(question.fileSize));
	replace_token(&file, "{time}", date_of(question.fileTime, false));
	std::vector<std::string> lines = {exists};
	// Where it lies, when below the destination's top.
	if (target.find('/') != std::string::npos)
		lines.push_back(shortened(target));
	lines.push_back(entry);
	lines.push_back(file);
	lines.push_back(gLLM.Text(LLM_OVERWRITE_ASK, "置き換えますか？"));

	// Buttons: two rows of three, each at least as wide as the widest label.
	float buttonWidth = 0, buttonHeight = 0;
	for (int32 i = 0; i < TOverwriteQuestion::kChoices; i++) {
		const char* label = gLLM.Text(kButtons[i].name, kButtons[i].fallback);
		BMessage* message = new BMessage(kMsgChoice);
		message->AddInt32("which", i);
		fButtons[i] = new BButton(BRect(0, 0, 10, 10), kButtons[i].name, label, message);
		fShortcuts[i] = shortcut_of(label);
		float w, h;
		fButtons[i]->GetPreferredSize(&w, &h);
		buttonWidth = std::max(buttonWidth, w);
		buttonHeight = std::max(buttonHeight, h);
	}
	float textWidth = 0, lineHeight = 0;
	for (const std::string& line : lines) {
		BStringView* view = new BStringView(BRect(0, 0, 10, 10), "line", line.c_str());
		float w, h;
		view->GetPreferredSize(&w, &h);
		textWidth = std::max(textWidth, w);
		lineHeight = std::max(lineHeight, h);
		fLines.push_back(view);
	}
	// A label 150 wide asks for 3 * 150 + 16 + 24 = 490 and the window stays at 520; one 180 wide
	// makes it 580.
	float width = std::max({kMinWidth, textWidth + 2 * kMargin,
	                        3 * buttonWidth + 2 * kSpacing + 2 * kMargin});
	float y = kMargin;
	for (size_t i = 0; i < fLines.size(); i++) {
		BStringView* view = fLines[i];
		// The name, the two files, the question: a little room between them.
		if (i == fLines.size() - 3 || i == fLines.size() - 1)
			y += kSpacing / 2;
		view->MoveTo(kMargin, y);
		view->ResizeTo(width - 2 * kMargin - 1, lineHeight - 1);
		back->AddChild(view);
		y += lineHeight + 2;
	}
	y += kSpacing;
	// The rows span the window, their buttons sharing its width alike.
	buttonWidth = floorf((width - 2 * kMargin - 2 * kSpacing) / 3);
	for (int32 i = 0; i < TOverwriteQuestion::kChoices; i++) {
		// Choice 4 lands in row 1, column 1: the middle of the lower row.
		int32 row = i / 3, column = i % 3;
		fButtons[i]->MoveTo(kMargin + column * (buttonWidth + kSpacing),
		                    y + row * (buttonHeight + kSpacing));
		fButtons[i]->ResizeTo(buttonWidth - 1, buttonHeight - 1);
		back->AddChild(fButtons[i]);
	}
	float height = y + 2 * buttonHeight + kSpacing + kMargin;
	ResizeTo(width - 1, height - 1);
	back->ResizeTo(width - 1, height - 1);
	// Enter without moving the focus thus leaves the existing file alone. The focus is set after
	// AddChild, since a view outside a window cannot take it.
	fButtons[TOverwriteQuestion::kSkip]->MakeDefault(true);
	fButtons[TOverwriteQuestion::kSkip]->MakeFocus(true);
	// Centred across the frame, with a third of the free height above it; a window taller than the
	// frame starts at the frame's top.
	MoveTo(roundf(over.left + (over.Width() - width) / 2),
	       roundf(over.top + std::max(0.0f, (over.Height() - height) / 3)));
}

TOverwriteQuestionWindow::~TOverwriteQuestionWindow()
{
	// Whoever waits is let go, answered or not (then as a cancel).
	fAnswer->Release();
}

int32 TOverwriteQuestionWindow::Go()
{
	// The window may be deleted as soon as the answer is given, so the wait goes through a copy of
	// the pointer and not through the member.
	std::shared_ptr<Answer> answer = fAnswer;
	Show();
	int32 choice = TOverwriteQuestion::kCancel;
	answer->Wait([&](int32 which) { choice = which; });
	return choice;
}

void TOverwriteQuestionWindow::Choose(int32 choice)
{
	// A second click or key before the window is gone is dropped here, as is a number outside the
	// choices.
	if (fAnswered || choice < 0 || choice >= TOverwriteQuestion::kChoices)
		return;
	fAnswered = true;
	// Given before Quit: the Release in the destructor then finds the answer taken and changes
	// nothing.
	fAnswer->Give([choice](int32& which) { which = choice; });
	Quit();
}

void TOverwriteQuestionWindow::MessageReceived(BMessage* message)
{
	int32 which;
	if (message->what == kMsgChoice && message->FindInt32("which", &which) == B_OK)
		Choose(which);
	else
		BWindow::MessageReceived(message);
}

bool TOverwriteQuestionWindow::QuitRequested()
{
	// The close box: the user wants none of it, so the extraction stops.
	fAnswered = true;
	fAnswer->Give([](int32& which) { which = TOverwriteQuestion::kCancel; });
	// No call of Quit here: returning true lets the window's own loop do it.
	return true;
}

BButton* TOverwriteQuestionWindow::ButtonAt(int32 choice) const
{
	return choice >= 0 && choice < TOverwriteQuestion::kChoices ? fButtons[choice] : NULL;
}

std::vector<std::string> TOverwriteQuestionWindow::Lines() const
{
	std::vector<std::string> lines;
	for (BStringView* view : fLines)
		lines.push_back(view->Text());
	return lines;
}

TOverwriteQuestion::TOverwriteQuestion(BRect over)
    : fOver(over), fCanceled(false), fHaveAll(false), fAll(NORPA_OVERWRITE_SKIP)
{
}

norpa_overwrite_answer TOverwriteQuestion::Ask(const norpa_overwrite_question& question)
{
	if (fCanceled)
		return NORPA_OVERWRITE_CANCEL;
	if (fHaveAll)
		return fAll;
	// The display's own thread cannot wait for a window it draws: nothing is replaced.
	if (syscall(SYS_gettid) == getpid())
		return NORPA_OVERWRITE_SKIP;
	// The window deletes itself after the answer, so the pointer is not used once Go has returned.
	TOverwriteQuestionWindow* window = new TOverwriteQuestionWindow(fOver, question);
	if (fAskingHook)
		fAskingHook(true);
	int32 choice = window->Go();
	if (fAskingHook)
		fAskingHook(false);
	switch (choice) {
	case kReplace:
		return NORPA_OVERWRITE_REPLACE;
	case kReplaceAll:
		fHaveAll = true;
		fAll = NORPA_OVERWRITE_REPLACE;
		return fAll;
	case kKeepBoth:
		return NORPA_OVERWRITE_KEEP_BOTH;
	case kSkip:
		return NORPA_OVERWRITE_SKIP;
	case kSkipAll:
		fHaveAll = true;
		fAll = NORPA_OVERWRITE_SKIP;
		return fAll;
	default:
		// Remembered, so later files get the cancel without a question.
		fCanceled = true;
		return NORPA_OVERWRITE_CANCEL;
	}
}
