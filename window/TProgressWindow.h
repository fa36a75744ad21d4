// The progress of a long call of an archiver (listing, extraction, save,
// conversion), in a small window of its own over the archive window.
//
// The archive window's thread makes a TProgressSession before the call and
// ends it after: the session hands the archiver a TNorpaProgress, starts the
// progress window (its own looper thread, hidden), and names it the archive
// window's stand-in, so that the close box, Ctrl+W, Ctrl+Q and Escape are
// answered while the archive window's thread is busy. The progress window
// reads the record on its pulse and shows itself once the call has lasted
// 0.3 s; Cancel and Escape cancel it. A close or quit the user confirmed
// during the call happens as soon as the call returns.
#ifndef T_PROGRESS_WINDOW_H
#define T_PROGRESS_WINDOW_H

#include <memory>
#include <mutex>
#include <string>

#include <Messenger.h>
#include <Window.h>

#include "TNorpaProgress.h"
#include "TProgressFigures.h"

class BButton;
class BStatusBar;
class BStringView;
class TNorpaArchiver;

enum progress_work {
	PROGRESS_LISTING,
	PROGRESS_EXTRACTING,
	PROGRESS_SAVING,
	PROGRESS_CONVERTING,
	PROGRESS_TESTING
};

// What the session and the progress window share; either may outlive the other.
struct TProgressShared {
	std::mutex lock;
	bool ended = false; // the call has returned
	bool closeWanted = false;
	bool quitWanted = false;
	bool asking = false; // a question of the call is up: the progress window steps aside
	BMessenger archiveWindow;
	TNorpaProgress progress;
};

class TProgressWindow : public BWindow
{
public:
	// Messages, for the session and for tests.
	enum : uint32 {
		MSG_PROGRESS_CANCEL = 'pcnc', // the Cancel button, Escape
		MSG_PROGRESS_ENDED = 'pend',  // the call returned: "status", "kept" (whole files)
		MSG_PROGRESS_STOP = 'pstp',   // "stop the work and close?": yes
		MSG_PROGRESS_GO_ON = 'pgon',  // ... no
		MSG_PROGRESS_OPEN = 'popn',   // the done state's "open the folder"
		MSG_PROGRESS_CLOSE = 'pcls',  // the done state's "close"
		MSG_PROGRESS_FOLLOW = 'pflw'  // another archiver's call: "followable"
	};

	enum State { kWorking, kAsking, kCanceling, kDone, kNote };

	TProgressWindow(BRect over, progress_work work, bool followable,
	                std::shared_ptr<TProgressShared> shared, bigtime_t start);

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// The extraction's folder, for the done state's button.
	void SetDestination(const std::string& folder);

	// One turn of the pulse at the given time (the pulse passes system_time()).
	void Tick(bigtime_t now);

	// For tests, with the window locked.
	State CurrentState() const { return fState; }
	BStatusBar* Bar() const { return fBar; }
	BStringView* WhatView() const { return fWhat; }
	BStringView* EntryView() const { return fEntry; }
	BStringView* InfoView() const { return fInfo; }
	BButton* CancelButton() const { return fCancel; }
	BButton* OpenButton() const { return fOpen; }
	BButton* StopButton() const { return fStop; }

	// The stand-in that answers for a busy archive window (invalid when it is not busy);
	// the window is only a key, never used.
	static BMessenger StandInFor(const void* archiveWindow);
	static void SetStandInFor(const void* archiveWindow, const BMessenger& standIn);

private:
	void Ask(bool quit);
	void KeyPressed(int32 key);
	void Answer(bool stop);
	void Ended(BMessage* message);
	void StandInRequested(BMessage* message);
	void SetState(State state);
	void Say(const std::string& what);
	void ShowNow();

	progress_work fWork;
	bool fFollowable;
	std::shared_ptr<TProgressShared> fShared;
	progress_figures::Tracker fTracker;
	State fState;
	bool fShown;
	bool fHiddenForQuestion;
	// When the last question went (0: none was asked, -1: one is up).
	bigtime_t fQuestionGoneAt;
	bool fAskingQuit;
	std::string fDestination;
	BStatusBar* fBar;
	BStringView* fWhat;
	BStringView* fEntry;
	BStringView* fInfo;
	BButton* fCancel;
	BButton* fGoOn;
	BButton* fStop;
	BButton* fOpen;
	BButton* fClose;
};

// One long call's progress, on the archive window's thread.
class TProgressSession
{
public:
	// window: the archive window (its thread is the caller); archiver: the one called
	// (may be null: no record to hand, an indefinite bar).
	TProgressSession(BWindow* window, TNorpaArchiver* archiver, progress_work work);
	~TProgressSession();

	TNorpaProgress* Progress() { return &fShared->progress; }
	bool IsCanceled() const { return fShared->progress.IsCanceled(); }
	void SetDestination(const std::string& folder);
	// Another archiver's call in the same session (the plain files after an archive).
	void Follow(TNorpaArchiver* archiver);
	// The call returned with status; kept: the whole files an extraction left (-1: unknown).
	// A close or quit asked for meanwhile is sent now. Later calls of End do nothing.
	void End(status_t status, int64 kept = -1);
	// The user stopped the call in a question of its own: nothing more to say.
	void EndAnswered();
	// A question of the call is up (or gone): the progress window must not cover it.
	void SetAsking(bool asking);

	TProgressWindow* Window() const { return fProgressWindow; }

private:
	void Unfollow();
	void Finish(status_t status, int64 kept, bool quiet);

	BWindow* fWindow;
	TNorpaArchiver* fArchiver;
	std::shared_ptr<TProgressShared> fShared;
	TProgressWindow* fProgressWindow;
	BMessenger fProgressMessenger;
	bool fEnded;
};

// Ends an extraction's session with the statuses of its calls; true when it was cancelled
// (the progress window says so, with the whole files the archiver says it kept).
bool progress_end(TProgressSession* session, TNorpaArchiver* archiver, status_t archiveStatus,
                  status_t plainStatus);

#endif
