// The question before an extraction writes over an existing file: a window of its own over
// the archive window, with the name, both sizes and dates, and Replace, Replace all, Skip,
// Skip all, Keep both and Cancel. The calling (window) thread waits for the answer, as for an
// alert; "all" answers hold for the rest of the extraction this asker is made for.
#ifndef T_OVERWRITE_QUESTION_H
#define T_OVERWRITE_QUESTION_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Rect.h>
#include <Window.h>

#include "TNorpaOverwriteAsker.h"

class BButton;
class BStringView;

class TOverwriteQuestion : public TNorpaOverwriteAsker
{
public:
	// over: the archive window's frame, the question's window is centred on it.
	explicit TOverwriteQuestion(BRect over);

	norpa_overwrite_answer Ask(const norpa_overwrite_question& question) override;
	// Called with true just before a question is shown and with false once it is answered,
	// on the asking thread: a progress window steps aside and stops its clock meanwhile.
	void SetAskingHook(std::function<void(bool asking)> hook) { fAskingHook = std::move(hook); }
	// The user answered Cancel (or closed the question): the extraction was stopped.
	bool Canceled() const { return fCanceled; }

	// The buttons in their order, each the answer it gives.
	enum Choice { kReplace = 0, kReplaceAll, kKeepBoth, kSkip, kSkipAll, kCancel, kChoices };

private:
	BRect fOver;
	bool fCanceled;
	// An "all" answer given: every later question gets it without being shown.
	bool fHaveAll;
	norpa_overwrite_answer fAll;
	std::function<void(bool)> fAskingHook;
};

// The window itself; it deletes itself once answered.
class TOverwriteQuestionWindow : public BWindow
{
public:
	TOverwriteQuestionWindow(BRect over, const norpa_overwrite_question& question);
	~TOverwriteQuestionWindow() override;

	// Shows the window and waits for the answer: a TOverwriteQuestion::Choice.
	int32 Go();

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	BButton* ButtonAt(int32 choice) const;
	// The texts shown, one line each, for tests.
	std::vector<std::string> Lines() const;

	void Choose(int32 choice);
	char Shortcut(int32 choice) const { return fShortcuts[choice]; }

private:
	struct Answer;
	std::shared_ptr<Answer> fAnswer;
	BButton* fButtons[TOverwriteQuestion::kChoices];
	char fShortcuts[TOverwriteQuestion::kChoices];
	std::vector<BStringView*> fLines;
	bool fAnswered;
};

#endif
