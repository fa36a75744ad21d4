// The progress window: what it says of a TNorpaProgress, when it shows, its
// Cancel and Escape, a busy archive window's close that it answers, and its
// done and cancelled states; the pulse is the window's own, the 0.3 s rule
// is driven with given times.
#include <gtest/gtest.h>

#include <condition_variable>
#include <random>

#include <filesystem>

#include <QPushButton>

#include <Button.h>
#include <StatusBar.h>
#include <StringView.h>
#include <TextControl.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "TProgressFigures.h"
#include "TProgressWindow.h"
#include "TempFolder.h"

using namespace arc_test;
using progress_figures::Figures;
using progress_figures::Tracker;

namespace
{

const bigtime_t kSecond = 1000000;

TNorpaProgress::Snapshot snapshot(uint64 entries, uint64 entriesTotal, uint64 bytes,
                                  uint64 bytesTotal, uint64 read = 0, uint64 size = 0)
{
	TNorpaProgress::Snapshot now;
	now.entriesDone = entries;
	now.entriesTotal = entriesTotal;
	now.bytesDone = bytes;
	now.bytesTotal = bytesTotal;
	now.archiveRead = read;
	now.archiveSize = size;
	return now;
}

// Each window is locked while it is looked at: one that quits by itself meanwhile is freed
// on its own thread, and a pointer taken without the lock may already be gone.
template <class T> T* find_window()
{
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		if (messenger.LockTargetWithTimeout(20000) != B_OK)
			continue;
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		T* found = dynamic_cast<T*>(looper);
		looper->Unlock();
		if (found != nullptr)
			return found;
	}
	return nullptr;
}

// A finished progress window stays until the user closes it: closed here between tests.
void close_progress_windows()
{
	for (bool closed = true; closed;) {
		closed = false;
		for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
			if (messenger.LockTargetWithTimeout(20000) != B_OK)
				continue;
			BLooper* looper = nullptr;
			messenger.Target(&looper);
			if (dynamic_cast<TProgressWindow*>(looper) != nullptr) {
				looper->Quit();
				closed = true;
				break;
			}
			looper->Unlock();
		}
	}
}

bool shown(BWindow* window)
{
	QWidget* widget = window_widget(window);
	return widget != nullptr && widget->isVisible();
}

// Clicks the button's widget as a user would.
void click(BButton* button)
{
	QPushButton* widget = nullptr;
	ASSERT_TRUE(wait_for([&] {
		widget = dynamic_cast<QPushButton*>(view_widget(button));
		return widget != nullptr && widget->isVisible() && widget->isEnabled();
	}));
	QTest::mouseClick(widget, Qt::LeftButton);
}

// A progress window made as a session makes it, its start given.
struct Progress {
	std::shared_ptr<TProgressShared> shared = std::make_shared<TProgressShared>();
	TProgressWindow* window;
	Progress(progress_work work, bool followable, bigtime_t start)
	{
		window = new TProgressWindow(BRect(100, 100, 699, 499), work, followable, shared, start);
		window->Run();
	}
	~Progress()
	{
		BMessenger messenger(window);
		if (messenger.LockTarget())
			window->Quit();
	}
	TProgressWindow::State State()
	{
		TProgressWindow::State state = TProgressWindow::kWorking;
		locked(window, [&] { state = window->CurrentState(); });
		return state;
	}
	std::string What()
	{
		std::string text;
		locked(window, [&] { text = window->WhatView()->Text(); });
		return text;
	}
};

} // namespace

TEST(ProgressFigures, BytesOfTheOutputElseOfTheArchiveElseEntries)
{
	struct Case {
		TNorpaProgress::Snapshot now;
		double fraction;
		const char* bytes;
		const char* counts;
	} cases[] = {
	    {snapshot(5, 10, 512 * 1024, 2048 * 1024), 0.25, "512 KB / 2.0 MB", "5 / 10 個"},
	    {snapshot(3, 0, 0, 0, 30 * 1024 * 1024, 120 * 1024 * 1024), 0.25, "30 MB / 120 MB", "3 個"},
	    {snapshot(2, 8, 0, 0), 0.25, "", "2 / 8 個"},
	    {snapshot(7, 0, 100, 0), -1, "100 B", "7 個"},
	    {snapshot(9, 9, 4096, 1000), 1.0, "4.0 KB / 1000 B", "9 / 9 個"},
	};
	for (const Case& c : cases) {
		Tracker tracker(0);
		Figures figures = tracker.Take(c.now, 10);
		EXPECT_DOUBLE_EQ(figures.fraction, c.fraction) << c.counts;
		EXPECT_EQ(figures.bytes, c.bytes);
		EXPECT_EQ(figures.counts, c.counts);
		EXPECT_TRUE(figures.rate.empty()) << "no rate in the first second";
	}
}

TEST(ProgressFigures, RateAndTimeLeftOverTheLastSeconds)
{
	Tracker tracker(0);
	const uint64 total = 100 * 1024 * 1024;
	Figures figures;
	// 10 MB a second for four seconds.
	for (int tenth = 0; tenth <= 40; tenth++)
		figures =
		    tracker.Take(snapshot(0, 0, uint64(tenth) * total / 100, total), tenth * kSecond / 10);
	EXPECT_EQ(figures.rate, "10 MB/秒");
	EXPECT_EQ(figures.left, "残り 0:06");
	EXPECT_EQ(progress_figures::format_duration(3723 * kSecond), "1:02:03");
	EXPECT_FALSE(tracker.ShouldShow(299999));
	EXPECT_TRUE(tracker.ShouldShow(300000));
}

TEST(ProgressWindow, ShowsOnlyOnceTheCallHasLastedThreeTenths)
{
	test_app();
	// Far ahead of the clock, so only the given times count, not the pulse's.
	bigtime_t start = system_time() + 3600 * kSecond;
	Progress progress(PROGRESS_EXTRACTING, true, start);
	locked(progress.window, [&] { progress.window->Tick(start + 299999); });
	pump(50000);
	EXPECT_FALSE(shown(progress.window));
	locked(progress.window, [&] { progress.window->Tick(start + 300000); });
	EXPECT_TRUE(wait_for([&] { return shown(progress.window); }));
	// Shown without taking the focus from the program the user is in.
	EXPECT_TRUE(window_widget(progress.window)->testAttribute(Qt::WA_ShowWithoutActivating));
}

// A question of the call hides the window; after the question it waits 0.3 s before it shows
// again (a wrong password is asked again at once), and a call that ends while it is still
// aside says so in sight rather than leaving a hidden window behind.
TEST(ProgressWindow, StepsAsideForAQuestionAndComesBackForTheEnd)
{
	test_app();
	bigtime_t start = system_time() + 3600 * kSecond;
	Progress progress(PROGRESS_EXTRACTING, true, start);
	auto set_asking = [&](bool asking) {
		std::lock_guard<std::mutex> hold(progress.shared->lock);
		progress.shared->asking = asking;
	};
	locked(progress.window, [&] { progress.window->Tick(start + 400000); });
	ASSERT_TRUE(wait_for([&] { return shown(progress.window); }));
	set_asking(true);
	locked(progress.window, [&] { progress.window->Tick(start + 500000); });
	EXPECT_TRUE(wait_for([&] { return !shown(progress.window); })) << "it covers the question";
	set_asking(false);
	locked(progress.window, [&] { progress.window->Tick(start + 600000); });
	locked(progress.window, [&] { progress.window->Tick(start + 700000); });
	pump(50000);
	EXPECT_FALSE(shown(progress.window)) << "back between two questions";
	BMessage ended(TProgressWindow::MSG_PROGRESS_ENDED);
	ended.AddInt32("status", B_OK);
	ended.AddInt64("kept", 3);
	ended.AddBool("leaving", false);
	progress.window->PostMessage(&ended);
	EXPECT_TRUE(wait_for([&] { return progress.State() == TProgressWindow::kDone; }));
	EXPECT_TRUE(wait_for([&] { return shown(progress.window); })) << "done, but hidden";
}

TEST(ProgressWindow, ThePulseReadsTheRecord)
{
	test_app();
	Progress progress(PROGRESS_EXTRACTING, true, system_time() - kSecond);
	TNorpaProgress& record = progress.shared->progress;
	record.SetTotals(10, 1000);
	record.SetDone(5, 250);
	record.SetEntry("docs/guide.txt");
	EXPECT_TRUE(wait_for([&] { return shown(progress.window); }));
	std::string entry, counts;
	float value = 0;
	ASSERT_TRUE(wait_for([&] {
		locked(progress.window, [&] {
			entry = progress.window->EntryView()->Text();
			counts = progress.window->Bar()->Text();
			value = progress.window->Bar()->CurrentValue();
		});
		return entry == "docs/guide.txt";
	}));
	EXPECT_EQ(counts, "5 / 10 個");
	EXPECT_FLOAT_EQ(value, 250);
	record.SetDone(6, 750);
	EXPECT_TRUE(wait_for([&] {
		locked(progress.window, [&] { value = progress.window->Bar()->CurrentValue(); });
		return value == 750;
	}));
}

TEST(ProgressWindow, AnArchiverThatCannotReportGetsAMovingBar)
{
	test_app();
	Progress progress(PROGRESS_SAVING, false, system_time() - kSecond);
	EXPECT_TRUE(wait_for([&] { return shown(progress.window); }));
	bool indefinite = false;
	locked(progress.window, [&] { indefinite = progress.window->Bar()->IsIndefinite(); });
	EXPECT_TRUE(indefinite);
	EXPECT_EQ(progress.What(), "圧縮保存しています…");
}

TEST(ProgressWindow, CancelAndEscapeCancel)
{
	test_app();
	for (bool escape : {false, true}) {
		Progress progress(PROGRESS_EXTRACTING, true, system_time() - kSecond);
		ASSERT_TRUE(wait_for([&] { return shown(progress.window); }));
		if (escape)
			press_key(progress.window, Qt::Key_Escape);
		else {
			BButton* cancel = nullptr;
			locked(progress.window, [&] { cancel = progress.window->CancelButton(); });
			click(cancel);
		}
		EXPECT_TRUE(wait_for([&] { return progress.shared->progress.IsCanceled(); }))
		    << (escape ? "Escape" : "Cancel");
		EXPECT_EQ(progress.State(), TProgressWindow::kCanceling);
		EXPECT_EQ(progress.What(), "中止しています…");
	}
}

namespace
{

// An archive window stand-in: a window whose thread runs a session's call.
class WorkWindow : public BWindow
{
public:
	WorkWindow() : BWindow(BRect(100, 100, 699, 499), "work", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'work')
			return BWindow::MessageReceived(message);
		TProgressSession session(this, nullptr, PROGRESS_EXTRACTING);
		session.SetDestination("/tmp");
		fProgress = session.Window();
		{
			std::unique_lock<std::mutex> hold(fLock);
			fWorking = true;
			fStarted = true;
			fChanged.notify_all();
			// The call: until the test ends it, or it is cancelled.
			fChanged.wait(hold, [&] { return fEnd || session.IsCanceled(); });
			fWorking = false;
		}
		fEndedAt = system_time();
		session.End(session.IsCanceled() ? B_CANCELED : B_OK, fKept);
	}
	bool QuitRequested() override
	{
		fQuitAt = system_time();
		return false;
	}
	void Start()
	{
		PostMessage('work');
		std::unique_lock<std::mutex> hold(fLock);
		fChanged.wait(hold, [&] { return fStarted; });
	}
	void End()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fEnd = true;
		fChanged.notify_all();
	}
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fWorking = false;
	bool fStarted = false;
	bool fEnd = false;
	int64 fKept = -1;
	std::atomic<TProgressWindow*> fProgress{nullptr};
	std::atomic<bigtime_t> fEndedAt{0};
	std::atomic<bigtime_t> fQuitAt{0};
};

// Wakes the work window's call when the progress record is cancelled.
void wake_on_cancel(WorkWindow* work)
{
	std::lock_guard<std::mutex> hold(work->fLock);
	work->fChanged.notify_all();
}

struct Work {
	WorkWindow* window = new WorkWindow;
	Work()
	{
		window->Show();
		wait_for([&] { return shown(window); });
		window->Start();
	}
	~Work()
	{
		window->End();
		BMessenger messenger(window);
		wait_for([&] { return window->fEndedAt.load() != 0; });
		close_progress_windows();
		if (messenger.LockTarget())
			window->Quit();
	}
	TProgressWindow* Progress()
	{
		TProgressWindow* progress = nullptr;
		wait_for([&] { return (progress = window->fProgress.load()) != nullptr; });
		return progress;
	}
};

} // namespace

TEST(ProgressWindow, ABusyWindowsCloseBoxAsksAndClosesOnceTheCallReturns)
{
	test_app();
	Work work;
	TProgressWindow* progress = work.Progress();
	QWidget* archive = window_widget(work.window);
	ASSERT_NE(archive, nullptr);
	// The stand-in is named by a command; one turn of the display and it is there.
	pump(20000);
	archive->close();
	ASSERT_TRUE(wait_for([&] {
		TProgressWindow::State state = TProgressWindow::kWorking;
		locked(progress, [&] { state = progress->CurrentState(); });
		return state == TProgressWindow::kAsking && shown(progress);
	}));
	std::string question;
	BButton* stop = nullptr;
	locked(progress, [&] {
		question = progress->WhatView()->Text();
		stop = progress->StopButton();
	});
	EXPECT_EQ(question, "作業を中止して閉じますか？");
	EXPECT_EQ(work.window->fQuitAt.load(), 0) << "nothing closes before the answer";
	click(stop);
	ASSERT_TRUE(wait_for([&] {
		wake_on_cancel(work.window);
		return work.window->fEndedAt.load() != 0;
	}));
	ASSERT_TRUE(wait_for([&] { return work.window->fQuitAt.load() != 0; }));
	EXPECT_LT(work.window->fQuitAt.load() - work.window->fEndedAt.load(), 100000);
	// The progress window goes with it.
	EXPECT_TRUE(wait_for([&] { return find_window<TProgressWindow>() == nullptr; }));
}

TEST(ProgressWindow, CtrlWAndEscapeOfTheBusyWindowReachTheProgressWindow)
{
	test_app();
	Work work;
	TProgressWindow* progress = work.Progress();
	QWidget* archive = window_widget(work.window);
	pump(20000);
	QTest::keyClick(archive, Qt::Key_W, Qt::ControlModifier);
	ASSERT_TRUE(wait_for([&] {
		TProgressWindow::State state = TProgressWindow::kWorking;
		locked(progress, [&] { state = progress->CurrentState(); });
		return state == TProgressWindow::kAsking;
	}));
	// Escape says no to the question, and then cancels.
	QTest::keyClick(archive, Qt::Key_Escape);
	ASSERT_TRUE(wait_for([&] {
		TProgressWindow::State state = TProgressWindow::kAsking;
		locked(progress, [&] { state = progress->CurrentState(); });
		return state == TProgressWindow::kWorking;
	}));
	QTest::keyClick(archive, Qt::Key_Escape);
	ASSERT_TRUE(wait_for([&] {
		wake_on_cancel(work.window);
		return work.window->fEndedAt.load() != 0;
	}));
	pump(100000);
	EXPECT_EQ(work.window->fQuitAt.load(), 0) << "a cancel alone closes nothing";
}

TEST(ProgressWindow, AnExtractionThatShowedProgressSaysItIsDoneAndOffersTheFolder)
{
	test_app();
	Work work;
	TProgressWindow* progress = work.Progress();
	ASSERT_TRUE(wait_for([&] { return shown(progress); }));
	work.window->End();
	ASSERT_TRUE(wait_for([&] {
		TProgressWindow::State state = TProgressWindow::kWorking;
		locked(progress, [&] { state = progress->CurrentState(); });
		return state == TProgressWindow::kDone;
	}));
	BButton* open = nullptr;
	std::string what, entry;
	locked(progress, [&] {
		open = progress->OpenButton();
		what = progress->WhatView()->Text();
		entry = progress->EntryView()->Text();
	});
	EXPECT_EQ(what, "解凍しました。");
	EXPECT_EQ(entry, "/tmp");
	EXPECT_TRUE(wait_for([&] {
		QWidget* widget = view_widget(open);
		return widget != nullptr && widget->isVisible();
	}));
	// Escape in the finished window closes it.
	press_key(progress, Qt::Key_Escape);
	EXPECT_TRUE(wait_for([&] { return find_window<TProgressWindow>() == nullptr; }));
}

TEST(ProgressWindow, ACancelledExtractionSaysHowManyWholeFilesItKept)
{
	test_app();
	Work work;
	work.window->fKept = 3;
	TProgressWindow* progress = work.Progress();
	ASSERT_TRUE(wait_for([&] { return shown(progress); }));
	BButton* cancel = nullptr;
	locked(progress, [&] { cancel = progress->CancelButton(); });
	click(cancel);
	std::string what;
	ASSERT_TRUE(wait_for([&] {
		wake_on_cancel(work.window);
		TProgressWindow::State state = TProgressWindow::kWorking;
		locked(progress, [&] {
			state = progress->CurrentState();
			what = progress->WhatView()->Text();
		});
		return state == TProgressWindow::kNote;
	}));
	EXPECT_EQ(what, "解凍を中止しました。3 個のファイルを残しました。");
}

TEST(ProgressWindow, AShortCallShowsNothing)
{
	test_app();
	WorkWindow* window = new WorkWindow;
	window->Show();
	wait_for([&] { return shown(window); });
	window->End();
	window->Start();
	// The call returned at once: its progress window went without being seen.
	EXPECT_TRUE(wait_for([&] { return window->fEndedAt.load() != 0; }));
	EXPECT_TRUE(wait_for([&] { return find_window<TProgressWindow>() == nullptr; }));
	EXPECT_FALSE(window->fProgress.load() == nullptr);
	BMessenger messenger(window);
	if (messenger.LockTarget())
		window->Quit();
}

TEST(ProgressWindow, SessionsEndedCancelledAndClosedAtRandomEndClean)
{
	// A bounded stress of what the threads share: the record, the cancel, the
	// stand-in and the close asked for while the call ends on its own.
	test_app();
	std::mt19937 random(23);
	for (int round = 0; round < 24; round++) {
		WorkWindow* window = new WorkWindow;
		window->Show();
		ASSERT_TRUE(wait_for([&] { return shown(window); }));
		window->Start();
		TProgressWindow* progress = nullptr;
		ASSERT_TRUE(wait_for([&] { return (progress = window->fProgress.load()) != nullptr; }));
		pump(random() % 20000);
		switch (random() % 3) {
		case 0:
			progress->PostMessage(TProgressWindow::MSG_PROGRESS_CANCEL);
			break;
		case 1: {
			BMessage inner(B_QUIT_REQUESTED);
			BMessage request(B_STAND_IN_REQUESTED);
			request.AddMessage("message", &inner);
			progress->PostMessage(&request);
			progress->PostMessage(TProgressWindow::MSG_PROGRESS_STOP);
			break;
		}
		default:
			break;
		}
		pump(random() % 20000);
		window->End();
		ASSERT_TRUE(wait_for([&] {
			wake_on_cancel(window);
			return window->fEndedAt.load() != 0;
		})) << "round "
		    << round;
		close_progress_windows();
		BMessenger messenger(window);
		if (messenger.LockTarget())
			window->Quit();
	}
}

namespace
{

const int kBigFiles = 12;
// base64 of 1.5 MiB: 76-character lines.
const uint64 kBigSize = (1572864 / 57) * 77 + ((1572864 % 57 + 2) / 3) * 4 + 1;

// A tar.bz2 made by the real tools: bzip2 is slow to undo, so extracting it
// lasts well past 0.3 s while the archive stays small.
std::string make_big_archive(const TempFolder& tmp)
{
	std::string src = tmp / "big";
	run("mkdir -p " + shq(src) + " && for i in $(seq -w 1 " + std::to_string(kBigFiles) +
	    "); do head -c 1572864 /dev/urandom | base64 > " + shq(src) + "/f$i.txt; done");
	std::string archive = tmp / "big.tar.bz2";
	run("tar -cf - -C " + shq(src) + " . | bzip2 -1 > " + shq(archive));
	return archive;
}

// Files in folder and how many of them are whole.
std::pair<int, int> files_in(const std::string& folder)
{
	int all = 0, whole = 0;
	std::error_code ignored;
	for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
		if (!entry.is_regular_file())
			continue;
		all++;
		whole += entry.file_size() == kBigSize;
	}
	return {all, whole};
}

TProgressWindow::State state_of(TProgressWindow* progress)
{
	TProgressWindow::State state = TProgressWindow::kWorking;
	locked(progress, [&] { state = progress->CurrentState(); });
	return state;
}

} // namespace

TEST(ProgressWithTheAddOn, AnExtractionIsFollowedAndEscapeInTheArchiveWindowStopsIt)
{
	use_addons_beside_test();
	TempFolder tmp;
	std::string archive = make_big_archive(tmp);
	std::string dest = tmp / "out";
	ArcWindow window(archive);
	window.Run([&] { window.View()->DestField()->SetText(dest.c_str()); });

	std::function<void()> melt = [&] {
		BMessage message(MSG_MELT_ALL);
		window.View()->MessageReceived(&message);
	};
	window.Start(&melt);
	TProgressWindow* progress = nullptr;
	ASSERT_TRUE(wait_for([&] {
		progress = find_window<TProgressWindow>();
		return progress != nullptr && shown(progress);
	})) << "done "
	    << window.Done() << " files " << files_in(dest).first << " progress "
	    << (progress != nullptr);
	// The add-on reports: the bar moves by the bytes written.
	float value = 0;
	bool indefinite = true;
	ASSERT_TRUE(wait_for([&] {
		locked(progress, [&] {
			value = progress->Bar()->CurrentValue();
			indefinite = progress->Bar()->IsIndefinite();
		});
		return value > 0 || window.Done();
	}));
	ASSERT_FALSE(window.Done()) << "the extraction ended before it could be stopped";
	EXPECT_FALSE(indefinite);
	QTest::keyClick(window_widget(window.Window()), Qt::Key_Escape);
	bigtime_t pressed = system_time();
	ASSERT_TRUE(wait_for([&] { return window.Done(); }));
	bigtime_t stopped = system_time() - pressed;
	ASSERT_TRUE(wait_for([&] { return state_of(progress) == TProgressWindow::kNote; }));
	std::string what;
	locked(progress, [&] { what = progress->WhatView()->Text(); });
	auto [all, whole] = files_in(dest);
	EXPECT_EQ(all, whole) << "the entry at hand was removed";
	EXPECT_LT(whole, kBigFiles);
	EXPECT_EQ(what, "解凍を中止しました。" + std::to_string(whole) + " 個のファイルを残しました。");
	// A generous guard; the latency itself is measured in bench/.
	EXPECT_LT(stopped, 5000000);
	close_progress_windows();
}

TEST(ProgressWithTheAddOn, AListingStoppedWithEscapeLeavesAnEmptyWindowWithANote)
{
	use_addons_beside_test();
	TempFolder tmp;
	std::string archive = make_big_archive(tmp);
	// As the program opens a file: the window first, the listing on its own thread.
	ArcWindow window;
	window.Window()->OpenLater(ref_for(archive));
	TProgressWindow* progress = nullptr;
	ASSERT_TRUE(wait_for([&] {
		progress = find_window<TProgressWindow>();
		return progress != nullptr && shown(progress);
	}));
	std::string what;
	locked(progress, [&] { what = progress->WhatView()->Text(); });
	EXPECT_EQ(what, "書庫を読み込んでいます…");
	QTest::keyClick(window_widget(window.Window()), Qt::Key_Escape);
	ASSERT_TRUE(wait_for([&] { return state_of(progress) == TProgressWindow::kNote; }));
	locked(progress, [&] { what = progress->WhatView()->Text(); });
	EXPECT_EQ(what, "書庫の読み込みを中止しました。");
	size_t count = 1;
	std::string title;
	window.Run([&] {
		count = window.View()->ItemInfos().size();
		title = window.Window()->Title();
	});
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(title.find("big.tar.bz2"), std::string::npos) << title;
	close_progress_windows();
}
