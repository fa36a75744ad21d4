/*
 * Shows a long archive job in a window with its own thread, while the thread that made the
 * TProgressSession does the work. The session and the window share a TProgressShared: the job's
 * figures and the cancel request live in its progress object, and the flags about questions,
 * closing and ending are guarded by its lock. Pulses drive Tick(), which shows the window after a
 * delay and refreshes it. Cancelling only asks the job to stop; the window stays until the
 * session's Finish() sends MSG_PROGRESS_ENDED. Meanwhile the window stands in for the archive
 * window, taking requests such as close and quit.
 */
#include "TProgressWindow.h"

#include <string.h>

#include <map>

#include <Application.h>
#include <Button.h>
#include <Entry.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Roster.h>
#include <StatusBar.h>
#include <StringView.h>

#include "AlertUtils.h"
#include "Globals.h"
#include "MessageCodes.h"
#include "TNorpaArchiver.h"

namespace
{

const float kWidth = 440;
const float kHeight = 150;
const float kButtonWidth = 130;
// Four times a second at least; ten looks smooth.
const bigtime_t kPulse = 100000;
// How long the progress window waits, after a question of the call, before it shows again.
const bigtime_t kQuestionSettle = 300000;

// Guards sStandIns, which is written by the session's thread and may be read from another. The
// archive window's address serves as a key only and is not followed.
std::mutex sStandInsLock;
std::map<const void*, BMessenger> sStandIns;

std::string text(const char* name, const char* fallback)
{
	return gLLM.Text(name, fallback);
}

std::string with_count(std::string pattern, int64 count)
{
	size_t at = pattern.find("{count}");
	if (at != std::string::npos)
		pattern.replace(at, strlen("{count}"), std::to_string(count));
	return pattern;
}

std::string work_text(progress_work work)
{
	switch (work) {
	case PROGRESS_LISTING:
		return text("ProgressListing", "書庫を読み込んでいます…");
	case PROGRESS_EXTRACTING:
		return text("ProgressExtracting", "解凍しています…");
	case PROGRESS_SAVING:
		return text("ProgressSaving", "圧縮保存しています…");
	case PROGRESS_TESTING:
		return text(LLM_TEST_PROGRESS, "書庫をテストしています…");
	case PROGRESS_CONVERTING:
	default:
		return text("ProgressConverting", "別の形式で保存しています…");
	}
}

const uint32 kMsgKey = 'pkey';

// Escape, Ctrl+W and Ctrl+Q of the progress window itself, whatever view has the focus.
class KeyFilter : public BMessageFilter
{
public:
	KeyFilter() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 rawChar = 0, modifiers = 0;
		message->FindInt32("raw_char", &rawChar);
		message->FindInt32("modifiers", &modifiers);
		bool command = (modifiers & B_COMMAND_KEY) != 0;
		if (!command && (rawChar == B_ENTER || (rawChar >= 'a' && rawChar <= 'z'))) {
			// Enter, and the letters the buttons begin with, as in the alerts.
			BMessage key(kMsgKey);
			key.AddInt32("raw_char", rawChar);
			// Posted instead of handled here, because the answer may be Quit(), which deletes the
			// window and this filter with it while Filter is still running.
			Looper()->PostMessage(&key, Looper());
			return B_SKIP_MESSAGE;
		}
		if (rawChar != B_ESCAPE && !(command && (rawChar == 'w' || rawChar == 'q')))
			return B_DISPATCH_MESSAGE;
		BMessage request(B_STAND_IN_REQUESTED);
		request.AddMessage("message", message);
		// Marks the key as typed in the progress window itself; StandInRequested treats it
		// differently from a message meant for the archive window.
		request.AddBool("own", true);
		Looper()->PostMessage(&request, Looper());
		return B_SKIP_MESSAGE;
	}
};

BButton* add_button(BView* parent, float right, const char* name, const std::string& label,
                    uint32 what)
{
	BRect frame(right - kButtonWidth, kHeight - 34, right, kHeight - 10);
	BButton* button = new BButton(frame, name, label.c_str(), new BMessage(what));
	parent->AddChild(button);
	return button;
}

} // namespace

// #pragma mark - TProgressWindow

TProgressWindow::TProgressWindow(BRect over, progress_work work, bool followable,
                                 std::shared_ptr<TProgressShared> shared, bigtime_t start)
    : BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), gLLM.Msg(LLM_APP_NAME), B_TITLED_WINDOW_LOOK,
              B_FLOATING_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_AVOID_FOCUS),
      fWork(work), fFollowable(followable), fShared(std::move(shared)), fTracker(start),
      fState(kWorking), fShown(false), fHiddenForQuestion(false), fQuestionGoneAt(0), fAskingQuit(false)
{
	// Over the archive window, a little below its menu and fields.
	float left = over.left + (over.Width() - kWidth) / 2;
	// Half the spare height, held between 0 and 80: an archive window 250 high gives 50, one 399
	// high would give 124.5 and gets 80.
	float top = over.top + std::min(80.0f, std::max(0.0f, (over.Height() - kHeight) / 2));
	MoveTo(left < 0 ? 0 : left, top < 0 ? 0 : top);

	BView* panel = new BView(Bounds(), "ProgressPanel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(panel);
	float right = kWidth - 12;
	fWhat = new BStringView(BRect(12, 8, right, 25), "ProgressWhat", "");
	panel->AddChild(fWhat);
	Say(work_text(work));
	fEntry = new BStringView(BRect(12, 28, right, 45), "ProgressEntry", "");
	panel->AddChild(fEntry);
	fBar = new BStatusBar(BRect(12, 48, right, 84), "ProgressBar");
	fBar->SetBarHeight(14);
	// The bar counts in thousandths, so a fraction of 0.25 is set as 250.
	fBar->SetMaxValue(1000);
	fBar->SetIndefinite(!followable);
	panel->AddChild(fBar);
	fInfo = new BStringView(BRect(12, 88, right, 105), "ProgressInfo", "");
	panel->AddChild(fInfo);

	// Cancel, Stop and Close occupy the same place on the right, and GoOn and Open share the one
	// beside it. SetState must therefore show no more than one button of each group at a time.
	fCancel = add_button(panel, right, "ProgressCancel", text("ProgressCancel", "C・中止"),
	                     MSG_PROGRESS_CANCEL);
	fStop = add_button(panel, right, "ProgressStop", text("ProgressStop", "S・中止して閉じる"),
	                   MSG_PROGRESS_STOP);
	fGoOn = add_button(panel, right - kButtonWidth - 8, "ProgressGoOn",
	                   text("ProgressGoOn", "K・続ける"), MSG_PROGRESS_GO_ON);
	fClose = add_button(panel, right, "ProgressClose", text("ProgressClose", "C・閉じる"),
	                    MSG_PROGRESS_CLOSE);
	fOpen = add_button(panel, right - kButtonWidth - 8, "ProgressOpen",
	                   text("ProgressOpen", "O・フォルダを開く"), MSG_PROGRESS_OPEN);
	for (BButton* button : {fCancel, fStop, fGoOn, fClose, fOpen})
		button->SetTarget(this);
	for (BButton* button : {fStop, fGoOn, fClose, fOpen})
		button->Hide();

	AddCommonFilter(new KeyFilter);
	// The pulses arrive while the window is still hidden too, and Tick needs them then to decide
	// when to show it.
	SetPulseRate(kPulse);
}

void TProgressWindow::Say(const std::string& what)
{
	fWhat->SetText(what.c_str());
	// The title says it too, for the taskbar.
	std::string title = what + " - " + gLLM.Msg(LLM_APP_NAME);
	SetTitle(title.c_str());
}

void TProgressWindow::SetDestination(const std::string& folder)
{
	fDestination = folder;
}

void TProgressWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Caught before BWindow handles the pulse, which it passes on to views that want it and not to
	// MessageReceived.
	if (message->what == B_PULSE && handler == this)
		Tick(system_time());
	BWindow::DispatchMessage(message, handler);
}

void TProgressWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case MSG_PROGRESS_CANCEL:
		if (fState == kWorking || fState == kAsking) {
			// This only raises a flag that the job has to notice. The window stays in kCanceling,
			// with its button disabled, until MSG_PROGRESS_ENDED arrives.
			fShared->progress.Cancel();
			SetState(kCanceling);
		}
		break;
	case MSG_PROGRESS_STOP:
		Answer(true);
		break;
	case MSG_PROGRESS_GO_ON:
		Answer(false);
		break;
	case MSG_PROGRESS_ENDED:
		Ended(message);
		break;
	case MSG_PROGRESS_FOLLOW:
		message->FindBool("followable", &fFollowable);
		fBar->SetIndefinite(!fFollowable);
		break;
	case MSG_PROGRESS_OPEN: {
		entry_ref folder;
		status_t status = get_ref_for_path(fDestination.c_str(), &folder);
		if (status == B_OK)
			status = be_roster->Launch(&folder, (const BMessage*)NULL, NULL);
		// B_ALREADY_RUNNING is no failure: a folder is opened by Tracker, which is usually running
		// already and gets the folder handed to it.
		if (status != B_OK && status != B_ALREADY_RUNNING) {
			std::string failed = text("ProgressOpenFailed", "フォルダを開けません：\n");
			failed += fDestination;
			korvel::show_msg(gLLM.Msg(LLM_ALERT_TITLE), failed.c_str(), NULL, B_WARNING_ALERT);
		}
		break;
	}
	case MSG_PROGRESS_CLOSE:
		Quit();
		break;
	case B_STAND_IN_REQUESTED:
		StandInRequested(message);
		break;
	case kMsgKey: {
		int32 key = 0;
		message->FindInt32("raw_char", &key);
		KeyPressed(key);
		break;
	}
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

void TProgressWindow::KeyPressed(int32 key)
{
	// The same letter means different things by state: 'c' cancels a job at work but closes a
	// finished window. While cancelling, keys do nothing.
	switch (fState) {
	case kWorking:
		if (key == 'c')
			PostMessage(MSG_PROGRESS_CANCEL);
		break;
	case kAsking:
		if (key == B_ENTER || key == 's')
			Answer(true);
		else if (key == 'k')
			Answer(false);
		break;
	case kDone:
	case kNote:
		if (key == B_ENTER || key == 'c')
			Quit();
		else if (key == 'o' && !fOpen->IsHidden())
			PostMessage(MSG_PROGRESS_OPEN);
		break;
	case kCanceling:
		break;
	}
}

bool TProgressWindow::QuitRequested()
{
	// The close box of a window at work is its Cancel.
	if (fState == kWorking || fState == kAsking) {
		fShared->progress.Cancel();
		SetState(kCanceling);
		return false;
	}
	// During kCanceling the window refuses to go, since the ended message is still to come. Once
	// the job is done or its note is shown, it may close.
	return fState != kCanceling;
}

void TProgressWindow::Tick(bigtime_t now)
{
	if (fState == kDone || fState == kNote)
		return;
	bool asking;
	{
		// The flag is set by the session's thread through SetAsking, so it is copied under the
		// lock and used after it.
		std::lock_guard<std::mutex> hold(fShared->lock);
		asking = fShared->asking;
	}
	if (asking) {
		// Hidden once for each question. BWindow counts nested Hide() calls, so a second one would
		// need a second Show().
		if (fShown && !fHiddenForQuestion) {
			fHiddenForQuestion = true;
			Hide();
		}
		fQuestionGoneAt = -1;
		return;
	}
	// fQuestionGoneAt is 0 until a first question, -1 while one is up, and then the time of the
	// first pulse after it. Gone at 5000000, the window comes back at the first pulse from 5300000
	// on, unless another question sets it to -1 again.
	if (fQuestionGoneAt < 0)
		fQuestionGoneAt = now;
	// Another question may follow at once (after a wrong password): no flash of progress
	// between the two.
	if (fQuestionGoneAt > 0 && now - fQuestionGoneAt < kQuestionSettle)
		return;
	if (fHiddenForQuestion) {
		fHiddenForQuestion = false;
		Show();
	}
	if (!fShown) {
		// A job that ends before the delay is over never shows a window, unless Ask() brings it up
		// earlier.
		if (!fTracker.ShouldShow(now))
			return;
		ShowNow();
	}
	// Without figures from the archiver there is only the time since the start to tell, and the
	// bar stays indefinite.
	if (!fFollowable) {
		std::string elapsed = text("ProgressElapsed", "経過 {time}");
		elapsed.replace(elapsed.find("{time}"), strlen("{time}"),
		                progress_figures::format_duration(now - fTracker.Start()));
		fInfo->SetText(elapsed.c_str());
		return;
	}
	// Each call also records a sample for the rate, so sampling begins with the first pulse that
	// finds the window shown, and it pauses during questions.
	progress_figures::Figures figures = fTracker.Take(fShared->progress.Take(), now);
	if (fState != kAsking)
		fEntry->SetText(figures.entry.c_str());
	bool unknown = figures.fraction < 0;
	fBar->SetIndefinite(unknown);
	fBar->SetTo(unknown ? 0 : float(figures.fraction * 1000), figures.counts.c_str(),
	            figures.bytes.c_str());
	std::string info = figures.rate;
	if (!figures.left.empty())
		info += (info.empty() ? "" : "　") + figures.left;
	fInfo->SetText(info.c_str());
}

void TProgressWindow::ShowNow()
{
	if (fShown)
		return;
	// Stays true while the window is hidden for a question; that case is kept apart in
	// fHiddenForQuestion.
	fShown = true;
	Show();
}

void TProgressWindow::SetState(State state)
{
	fState = state;
	bool working = state == kWorking || state == kCanceling;
	bool asking = state == kAsking;
	bool finished = state == kDone || state == kNote;
	// BView counts nested Hide() and Show() calls as well, so they are made only when IsHidden()
	// disagrees with what is wanted.
	auto show = [](BView* view, bool shown) {
		if (shown && view->IsHidden())
			view->Show();
		else if (!shown && !view->IsHidden())
			view->Hide();
	};
	show(fCancel, working);
	fCancel->SetEnabled(state == kWorking);
	show(fStop, asking);
	show(fGoOn, asking);
	show(fClose, finished);
	// Only an extraction leaves a folder to open, and only when SetDestination has named it.
	show(fOpen, finished && fWork == PROGRESS_EXTRACTING && !fDestination.empty());
	switch (state) {
	case kWorking:
		Say(work_text(fWork));
		SetDefaultButton(NULL);
		break;
	case kAsking:
		Say(text("ProgressAskClose", "作業を中止して閉じますか？"));
		SetDefaultButton(fStop);
		break;
	case kCanceling:
		Say(text("ProgressCanceling", "中止しています…"));
		SetDefaultButton(NULL);
		break;
	case kDone:
	// No text is set for these two: Ended() has said what happened before it changes the state.
	case kNote:
		SetDefaultButton(fClose);
		break;
	}
}

void TProgressWindow::Ask(bool quit)
{
	// The job is stopping already, so there is nothing left to ask.
	if (fState == kCanceling)
		return;
	// Kept for Answer(), which must know whether to close the archive window or quit the
	// application. A second request while the question is up replaces the first.
	fAskingQuit = quit;
	// The question may come before the usual delay has passed, so the window is shown at once.
	ShowNow();
	SetState(kAsking);
	Activate();
}

void TProgressWindow::Answer(bool stop)
{
	if (fState != kAsking)
		return;
	// Going on just restores the working state; the job was not paused by the question.
	if (!stop) {
		SetState(kWorking);
		return;
	}
	bool ended;
	{
		// Checking ended and leaving the wish happen under one lock, the same that Finish() takes
		// to set ended and read the wishes. So either Finish() finds the wish and sends the close,
		// or ended is seen here and it is sent below, but not both.
		std::lock_guard<std::mutex> hold(fShared->lock);
		ended = fShared->ended;
		if (!ended) {
			if (fAskingQuit)
				fShared->quitWanted = true;
			else
				fShared->closeWanted = true;
		}
	}
	// Comes after the wish is stored, so a job that stops at once still returns to a Finish() that
	// can see it.
	fShared->progress.Cancel();
	SetState(kCanceling);
	if (ended) {
		// The call returned while the user answered: the close is ours to send.
		if (fAskingQuit)
			be_app->PostMessage(MSG_QUIT);
		else
			fShared->archiveWindow.SendMessage(B_QUIT_REQUESTED);
	}
}

// Decides what remains to be said once the job is over. A finished extraction, and a cancelled
// extraction, listing or test, keep the window open with a closing text. Saving, converting,
// failures and a listing or test that simply succeeded close it without a word.
void TProgressWindow::Ended(BMessage* message)
{
	status_t status = B_OK;
	int64 kept = -1;
	bool leaving = false;
	message->FindInt32("status", &status);
	message->FindInt64("kept", &kept);
	message->FindBool("leaving", &leaving);
	// The flag counts as well as the status, because a job may return something else after the
	// user pressed Cancel.
	bool canceled = status == B_CANCELED || fShared->progress.IsCanceled();
	// Stepped aside for a question that the call has outlived: what follows is said in sight.
	if (fHiddenForQuestion && !leaving) {
		fHiddenForQuestion = false;
		Show();
	}
	// A window that was not shown is not brought up just to report the end, and one whose archive
	// window is closing has nobody to tell.
	if (!fShown || leaving) {
		Quit();
		return;
	}
	TNorpaProgress::Snapshot last = fShared->progress.Take();
	// A negative count means the session did not know it, and the last snapshot fills in. The
	// cancelled extraction below reads "kept" from the message again, to tell a count that was
	// given from one filled in here.
	if (kept < 0)
		kept = int64(last.entriesDone);
	if (fWork == PROGRESS_EXTRACTING && status == B_OK && !canceled) {
		Say(text("ProgressDone", "解凍しました。"));
		fEntry->SetText(fDestination.c_str());
		fBar->SetIndefinite(false);
		fBar->SetTo(1000, with_count(text("ProgressEntries", "{count} 個"), kept).c_str(), "");
		fInfo->SetText("");
		SetState(kDone);
	} else if (fWork == PROGRESS_EXTRACTING && canceled) {
		// An archiver that could not be followed says nothing of what it wrote.
		if (!fFollowable && message->FindInt64("kept", &kept) == B_OK && kept < 0)
			Say(text("ProgressExtractStopped", "解凍を中止しました。"));
		else
			Say(with_count(text("ProgressExtractCanceled",
			                    "解凍を中止しました。{count} 個のファイルを残しました。"),
			               kept));
		fEntry->SetText(fDestination.c_str());
		fInfo->SetText("");
		SetState(kNote);
	} else if ((fWork == PROGRESS_LISTING || fWork == PROGRESS_TESTING) && canceled) {
		Say(fWork == PROGRESS_TESTING ? text(LLM_TEST_CANCELED, "書庫のテストを中止しました。")
		                              : text("ProgressListingCanceled", "書庫の読み込みを中止しました。"));
		fEntry->SetText("");
		fInfo->SetText("");
		// An indefinite bar would go on moving after the end, so it is made definite and emptied.
		fBar->SetIndefinite(false);
		fBar->SetTo(0, "", "");
		SetState(kNote);
	} else
		Quit();
}

// Handles a message wrapped in a request, either a key typed here ("own") or one meant for the
// archive window. The inner message is reduced to escape, close or quit, and the state of the job
// decides the rest.
void TProgressWindow::StandInRequested(BMessage* message)
{
	BMessage inner;
	if (message->FindMessage("message", &inner) != B_OK)
		return;
	bool own = false;
	message->FindBool("own", &own);
	int32 rawChar = 0, modifiers = 0;
	inner.FindInt32("raw_char", &rawChar);
	inner.FindInt32("modifiers", &modifiers);
	bool command = (modifiers & B_COMMAND_KEY) != 0;
	bool escape = inner.what == B_KEY_DOWN && rawChar == B_ESCAPE;
	bool close =
	    inner.what == B_QUIT_REQUESTED || (inner.what == B_KEY_DOWN && command && rawChar == 'w');
	bool quit = inner.what == MSG_QUIT || (inner.what == B_KEY_DOWN && command && rawChar == 'q');

	if (fState == kDone || fState == kNote) {
		// Finished: the window's own keys close it; a quit goes on to the application.
		if (own && (escape || close || quit))
			Quit();
		if (quit)
			be_app->PostMessage(MSG_QUIT);
		return;
	}
	bool ended;
	{
		// The session may have ended while its ended message still waits in this window's queue,
		// so the shared flag is asked and not fState.
		std::lock_guard<std::mutex> hold(fShared->lock);
		ended = fShared->ended;
	}
	if (ended && !own) {
		// The archive window is free again: the request is its own.
		if (inner.what == MSG_QUIT)
			be_app->PostMessage(MSG_QUIT);
		else
			fShared->archiveWindow.SendMessage(&inner);
		return;
	}
	if (escape) {
		// Escape during the question means "go on"; otherwise it asks for the job to be cancelled.
		if (fState == kAsking)
			Answer(false);
		else
			PostMessage(MSG_PROGRESS_CANCEL);
	} else if (close || quit)
		Ask(quit);
	else if (!own)
		// Another shortcut waits for the archive window, as typed-ahead keys do.
		fShared->archiveWindow.SendMessage(&inner);
}

BMessenger TProgressWindow::StandInFor(const void* archiveWindow)
{
	std::lock_guard<std::mutex> hold(sStandInsLock);
	auto found = sStandIns.find(archiveWindow);
	// Without an entry the messenger returned is an invalid one, which callers can test with
	// IsValid().
	return found != sStandIns.end() ? found->second : BMessenger();
}

void TProgressWindow::SetStandInFor(const void* archiveWindow, const BMessenger& standIn)
{
	std::lock_guard<std::mutex> hold(sStandInsLock);
	// An invalid messenger removes the entry, so the map holds only windows with a session under
	// way.
	if (standIn.IsValid())
		sStandIns[archiveWindow] = standIn;
	else
		sStandIns.erase(archiveWindow);
}

// #pragma mark - TProgressSession

TProgressSession::TProgressSession(BWindow* window, TNorpaArchiver* archiver, progress_work work)
    : fWindow(window), fArchiver(NULL), fShared(std::make_shared<TProgressShared>()),
      fProgressWindow(NULL), fEnded(false)
{
	// Taken before the archiver is set up and the window built, so the show delay and the elapsed
	// time count from the real start.
	bigtime_t start = system_time();
	fShared->archiveWindow = BMessenger(window);
	bool followable = false;
	// B_OK means the archiver accepted the progress object. Otherwise fArchiver stays NULL, there
	// is nothing to detach later, and the window shows elapsed time only.
	if (archiver != NULL &&
	    archiver->Perform(NORPA_PERFORM_SET_PROGRESS, &fShared->progress) == B_OK) {
		fArchiver = archiver;
		followable = true;
	}
	BRect over = window != NULL ? window->Frame() : BRect(0, 0, 599, 399);
	fProgressWindow = new TProgressWindow(over, work, followable, fShared, start);
	// Starts the window's thread without showing the window; Tick() does that later. The window
	// holds its own reference to fShared, so the data outlives the session if the window does.
	fProgressWindow->Run();
	fProgressMessenger = BMessenger(fProgressWindow);
	if (fWindow != NULL) {
		fWindow->SetStandIn(fProgressMessenger);
		TProgressWindow::SetStandInFor(fWindow, fProgressMessenger);
	}
}

TProgressSession::~TProgressSession()
{
	// Covers a path that leaves without calling End(); after an earlier end it does nothing, as
	// fEnded is set.
	End(B_ERROR);
}

void TProgressSession::SetDestination(const std::string& folder)
{
	// The folder name is read in the window's thread, so it is changed only with the window
	// locked.
	if (fProgressWindow->Lock()) {
		fProgressWindow->SetDestination(folder);
		fProgressWindow->Unlock();
	}
}

void TProgressSession::Follow(TNorpaArchiver* archiver)
{
	if (archiver == fArchiver)
		return;
	// The old archiver lets go of the shared progress object before the next one gets it, so that
	// two do not report into it.
	Unfollow();
	bool followable = archiver != NULL &&
	                  archiver->Perform(NORPA_PERFORM_SET_PROGRESS, &fShared->progress) == B_OK;
	if (followable)
		fArchiver = archiver;
	// Sent even when the new archiver cannot be followed, so that the bar turns indefinite.
	BMessage follow(TProgressWindow::MSG_PROGRESS_FOLLOW);
	follow.AddBool("followable", followable);
	fProgressMessenger.SendMessage(&follow);
}

void TProgressSession::Unfollow()
{
	// The archiver holds a plain pointer into fShared, so it must be cleared before this session
	// gives up its reference.
	if (fArchiver != NULL)
		fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, NULL);
	fArchiver = NULL;
}

void TProgressSession::End(status_t status, int64 kept)
{
	Finish(status, kept, false);
}

void TProgressSession::EndAnswered()
{
	// The quiet flag makes the window leave without a closing text, although the status says
	// cancelled.
	Finish(B_CANCELED, -1, true);
}

void TProgressSession::SetAsking(bool asking)
{
	std::lock_guard<std::mutex> hold(fShared->lock);
	// The window notices at its next pulse, so up to about a tenth of a second may pass before it
	// hides.
	fShared->asking = asking;
}

void TProgressSession::Finish(status_t status, int64 kept, bool quiet)
{
	if (fEnded)
		return;
	// Set first, so the destructor or a second End() cannot send the ended message twice.
	fEnded = true;
	Unfollow();
	if (fWindow != NULL) {
		fWindow->SetStandIn(BMessenger());
		TProgressWindow::SetStandInFor(fWindow, BMessenger());
	}
	bool close, quit;
	{
		// Pairs with the lock in Answer(): a wish stored before this is carried out below, and one
		// that comes later finds ended set and is carried out there.
		std::lock_guard<std::mutex> hold(fShared->lock);
		fShared->ended = true;
		close = fShared->closeWanted;
		quit = fShared->quitWanted;
	}
	BMessage ended(TProgressWindow::MSG_PROGRESS_ENDED);
	ended.AddInt32("status", status);
	ended.AddInt64("kept", kept);
	ended.AddBool("leaving", close || quit || quiet);
	fProgressMessenger.SendMessage(&ended);
	// A quit takes precedence over a close of the one window, and is posted even when there is no
	// archive window.
	if (quit)
		be_app->PostMessage(MSG_QUIT);
	else if (close && fWindow != NULL)
		fWindow->PostMessage(B_QUIT_REQUESTED);
}

bool progress_end(TProgressSession* session, TNorpaArchiver* archiver, status_t archiveStatus,
                  status_t plainStatus)
{
	// One job may have an archive part and a plain-file part, and cancelling either makes the
	// whole cancelled. With B_OK for the archive and B_CANCELED for the plain files, the result is
	// true and the session ends with B_CANCELED.
	bool canceled =
	    session->IsCanceled() || archiveStatus == B_CANCELED || plainStatus == B_CANCELED;
	// When both parts failed, the archive's error is the one reported.
	status_t status = archiveStatus != B_OK ? archiveStatus : plainStatus;
	int64 kept = -1;
	norpa_failure failure;
	// The archiver is asked for its count only when it reported the cancel itself; in other cases
	// kept stays -1 and the window falls back on its last snapshot.
	if (canceled && archiver != NULL && archiveStatus == B_CANCELED &&
	    archiver->Perform(NORPA_PERFORM_FAILURE, &failure) == B_OK)
		kept = int64(failure.entriesWritten);
	session->End(canceled ? B_CANCELED : status, kept);
	return canceled;
}
