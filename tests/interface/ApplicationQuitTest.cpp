// Quitting the application while windows are built, shown and quit on other
// threads: no window is freed under its builder, no thread waits on another
// forever, and every window is gone once the application is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Autolock.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "TestSignal.h"
#include "WindowPrivate.h"

namespace
{

const char* kSignature = "application/x-vnd.vintoro-app-quit-test";
std::atomic<int> sWindowsBuilt{0};
std::atomic<int> sWindowsGone{0};

class CountedWindow : public BWindow
{
public:
	CountedWindow(const char* title)
	    : BWindow(BRect(40, 40, 239, 139), title, B_TITLED_WINDOW, B_NOT_ZOOMABLE)
	{
		sWindowsBuilt++;
	}
	~CountedWindow() override { sWindowsGone++; }
};

void reset_counts()
{
	sWindowsBuilt = 0;
	sWindowsGone = 0;
}

// #pragma mark - a window thread reaches the application during its quit

enum class Reach { LockApplication, QuitApplication };

struct ReachCase {
	const char* name;
	Reach reach;
};

Signal* sInQuit = NULL;
std::atomic<status_t> sReachStatus{B_ERROR};
std::atomic<bigtime_t> sReachTook{0};

class ReachingWindow : public CountedWindow
{
public:
	ReachingWindow(Reach reach) : CountedWindow("reaching"), fReach(reach) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'rch!') {
			BWindow::MessageReceived(message);
			return;
		}
		sInQuit->Wait();
		// Let the application come to wait for this window.
		usleep(50000);
		bigtime_t start = system_time();
		if (fReach == Reach::LockApplication) {
			status_t status = be_app->LockWithTimeout(3000000);
			if (status == B_OK)
				be_app->Unlock();
			sReachStatus = status;
		} else {
			be_app->Quit();
			sReachStatus = B_OK;
		}
		sReachTook = system_time() - start;
	}

private:
	Reach fReach;
};

class ReachApplication : public BApplication
{
public:
	ReachApplication(Reach reach) : BApplication(kSignature), fReach(reach) {}

	void ReadyToRun() override
	{
		BWindow* window = new ReachingWindow(fReach);
		window->Show();
		window->PostMessage('rch!');
		PostMessage(B_QUIT_REQUESTED);
	}

	bool QuitRequested() override
	{
		sInQuit->Set();
		return BApplication::QuitRequested();
	}

private:
	Reach fReach;
};

class ApplicationQuitReach : public testing::TestWithParam<ReachCase>
{
};

TEST_P(ApplicationQuitReach, WindowThreadGetsTheApplicationWhileItQuitsWindows)
{
	reset_counts();
	Signal inQuit;
	sInQuit = &inQuit;
	sReachStatus = B_ERROR;
	{
		Watchdog watchdog(15, GetParam().name);
		ReachApplication* app = new ReachApplication(GetParam().reach);
		ASSERT_EQ(app->InitCheck(), B_OK);
		app->Run();
		delete app;
	}
	EXPECT_EQ(sReachStatus.load(), B_OK);
	EXPECT_LT(sReachTook.load(), 1000000);
	EXPECT_EQ(sWindowsGone.load(), 1);
	sInQuit = NULL;
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationQuitReach,
                         testing::Values(ReachCase{"LockApplication", Reach::LockApplication},
                                         ReachCase{"QuitApplication", Reach::QuitApplication}),
                         [](const auto& info) { return std::string(info.param.name); });

// #pragma mark - a window still in its builder's hands

enum class Moment { InSubclassConstructor, BuiltNotShown };

struct BuildCase {
	const char* name;
	Moment moment;
};

Signal* sListed = NULL;
Signal* sQuitAsked = NULL;

class SlowWindow : public CountedWindow
{
public:
	SlowWindow(Moment moment) : CountedWindow("slow")
	{
		if (moment == Moment::InSubclassConstructor) {
			sListed->Set();
			sQuitAsked->Wait();
		}
		fContent = new BView(Bounds(), "content", B_FOLLOW_ALL, B_WILL_DRAW);
		AddChild(fContent);
		fBuilt = true;
	}

	bool fBuilt = false;

private:
	BView* fContent = NULL;
};

class BuildApplication : public BApplication
{
public:
	BuildApplication() : BApplication(kSignature) {}

	void ReadyToRun() override { PostMessage(B_QUIT_REQUESTED); }

	bool QuitRequested() override
	{
		sListed->Wait();
		bool agreed = BApplication::QuitRequested();
		sQuitAsked->Set();
		return agreed;
	}
};

class ApplicationQuitBuild : public testing::TestWithParam<BuildCase>
{
};

TEST_P(ApplicationQuitBuild, QuitLeavesAWindowThatIsNotRunningToItsBuilder)
{
	reset_counts();
	Signal listed, quitAsked;
	sListed = &listed;
	sQuitAsked = &quitAsked;
	Moment moment = GetParam().moment;
	bool builtWhole = false;
	{
		Watchdog watchdog(15, GetParam().name);
		BuildApplication* app = new BuildApplication;
		ASSERT_EQ(app->InitCheck(), B_OK);
		std::thread builder([&] {
			SlowWindow* window = new SlowWindow(moment);
			if (moment == Moment::BuiltNotShown) {
				listed.Set();
				quitAsked.Wait();
			}
			// Touches the window after the application's quit has passed it.
			window->AddChild(new BView(BRect(0, 0, 9, 9), "late", B_FOLLOW_NONE, 0));
			window->SetTitle("built");
			builtWhole = window->fBuilt;
			window->Show();
		});
		app->Run();
		builder.join();
		// The window was shown after the loop ended; the application closes it.
		delete app;
	}
	EXPECT_TRUE(builtWhole);
	EXPECT_EQ(sWindowsGone.load(), 1);
	EXPECT_EQ(BWindow::Private::CountWindows(), 0);
	sListed = sQuitAsked = NULL;
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationQuitBuild,
                         testing::Values(BuildCase{"InSubclassConstructor",
                                                   Moment::InSubclassConstructor},
                                         BuildCase{"BuiltNotShown", Moment::BuiltNotShown}),
                         [](const auto& info) { return std::string(info.param.name); });

// #pragma mark - windows the quitting thread built itself

std::atomic<int> sHiddenAsked{0};

class HiddenWindow : public CountedWindow
{
public:
	HiddenWindow() : CountedWindow("hidden") {}
	bool QuitRequested() override
	{
		sHiddenAsked++;
		return true;
	}
};

class HiddenApplication : public BApplication
{
public:
	HiddenApplication() : BApplication(kSignature) {}

	void ReadyToRun() override
	{
		new HiddenWindow;
		PostMessage(B_QUIT_REQUESTED);
	}

	bool QuitRequested() override
	{
		fWindowsAtQuit = CountWindows();
		return BApplication::QuitRequested();
	}

	int32 fWindowsAtQuit = -1;
};

TEST(ApplicationQuit, QuitsNeverShownWindowsThatTheQuittingThreadBuilt)
{
	reset_counts();
	sHiddenAsked = 0;
	Watchdog watchdog(15, "never shown windows");
	HiddenApplication* app = new HiddenApplication;
	ASSERT_EQ(app->InitCheck(), B_OK);
	// Built before Run on the thread that deletes the application.
	new CountedWindow("before run");
	EXPECT_EQ(app->CountWindows(), 1);
	app->Run();
	// Both are listed; the application thread's own one was asked and quit.
	EXPECT_EQ(app->fWindowsAtQuit, 2);
	EXPECT_EQ(sHiddenAsked.load(), 1);
	EXPECT_EQ(sWindowsGone.load(), 1);
	delete app;
	EXPECT_EQ(sWindowsGone.load(), 2);
	EXPECT_EQ(BWindow::Private::CountWindows(), 0);
}

// #pragma mark - stress

std::atomic<bool> sStopBuilding{false};
std::atomic<int> sRefusals{0};
// Windows that refuse to quit do so until then, so the application is asked
// many times while windows come and go.
std::atomic<bigtime_t> sQuitAllowedAt{0};

class StressWindow : public CountedWindow
{
public:
	StressWindow(bool refuses) : CountedWindow("stress"), fRefuses(refuses)
	{
		AddChild(new BView(Bounds(), "content", B_FOLLOW_ALL, B_WILL_DRAW));
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case 'tick': {
			// Reaches the application now and then for as long as it is open.
			{
				BAutolock lock(be_app);
				if (lock.IsLocked())
					be_app->PostMessage('pong');
			}
			if (++fTicks < 200) {
				usleep(1000);
				PostMessage('tick');
			}
			break;
		}
		case 'quit':
			be_app->PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}

	bool QuitRequested() override
	{
		if (fRefuses && system_time() < sQuitAllowedAt) {
			sRefusals++;
			return false;
		}
		return true;
	}

private:
	const bool fRefuses;
	int fTicks = 0;
};

class StressApplication : public BApplication
{
public:
	StressApplication() : BApplication(kSignature) {}

	void ReadyToRun() override { (new StressWindow(true))->Show(); }

	bool QuitRequested() override
	{
		bigtime_t start = system_time();
		bool agreed = BApplication::QuitRequested();
		bigtime_t took = system_time() - start;
		fQuitRequests++;
		fWorstQuitRequested = std::max(fWorstQuitRequested.load(), took);
		return agreed;
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'pong') {
			fPongs++;
			return;
		}
		BApplication::MessageReceived(message);
	}

	std::atomic<int> fQuitRequests{0};
	std::atomic<int> fPongs{0};
	std::atomic<bigtime_t> fWorstQuitRequested{0};
};

void build_windows(int seed)
{
	int open = 0;
	bigtime_t end = system_time() + 1500000;
	for (int i = seed; !sStopBuilding && system_time() < end; i++) {
		switch (i % 5) {
		case 0: {
			// Closed by its own thread, as by its close box.
			BWindow* window = new StressWindow(i % 3 == 0);
			BMessenger messenger(window);
			window->Show();
			messenger.SendMessage('tick');
			messenger.SendMessage(B_QUIT_REQUESTED);
			break;
		}
		case 1: {
			// Quit from this thread with its lock, if nobody quit it first.
			BWindow* window = new StressWindow(false);
			BMessenger messenger(window);
			window->Show();
			messenger.SendMessage('tick');
			BLooper* looper = NULL;
			if (messenger.LockTarget()) {
				messenger.Target(&looper);
				looper->Quit();
			}
			break;
		}
		case 2: {
			// Never shown: its builder deletes it.
			BWindow* window = new StressWindow(false);
			window->AddChild(new BView(BRect(0, 0, 9, 9), "late", B_FOLLOW_NONE, 0));
			window->SetTitle("never shown");
			delete window;
			break;
		}
		case 3: {
			// Left open for the application to close.
			if (open >= 12)
				break;
			open++;
			BWindow* window = new StressWindow(i % 2 == 0);
			// Made before Show: once shown, the quitting application may delete it.
			BMessenger messenger(window);
			window->Show();
			messenger.SendMessage('tick');
			break;
		}
		case 4: {
			// Asks the application to quit from a window thread.
			BWindow* window = new StressWindow(false);
			BMessenger messenger(window);
			window->Show();
			if (i % 10 == 4)
				messenger.SendMessage('quit');
			messenger.SendMessage(B_QUIT_REQUESTED);
			break;
		}
		}
		usleep(500);
	}
}

TEST(ApplicationQuit, StressBuildShowAndQuitWindowsWhileTheApplicationQuits)
{
	reset_counts();
	sRefusals = 0;
	sStopBuilding = false;
	sQuitAllowedAt = system_time() + 1000000;
	Watchdog watchdog(30, "stress");
	StressApplication* app = new StressApplication;
	ASSERT_EQ(app->InitCheck(), B_OK);

	std::vector<std::thread> builders;
	for (int t = 0; t < 4; t++)
		builders.emplace_back(build_windows, t);
	// Keeps asking the application to quit until its loop is gone.
	std::thread quitter([] {
		usleep(300000);
		bigtime_t end = system_time() + 8000000;
		while (system_time() < end && be_app_messenger.SendMessage(B_QUIT_REQUESTED) == B_OK)
			usleep(50000);
	});

	bigtime_t start = system_time();
	app->Run();
	bigtime_t ran = system_time() - start;
	// Builders go on a while after the loop ended; the application's
	// destructor closes what they leave open.
	usleep(200000);
	sStopBuilding = true;
	for (std::thread& builder : builders)
		builder.join();
	quitter.join();
	int quitRequests = app->fQuitRequests;
	bigtime_t worst = app->fWorstQuitRequested;
	delete app;

	printf("stress: %d windows built, %d refusals, %d application quit requests, "
	       "worst QuitRequested %lld us, run %lld us\n",
	       sWindowsBuilt.load(), sRefusals.load(), quitRequests, (long long)worst, (long long)ran);
	EXPECT_GT(sWindowsBuilt.load(), 50);
	EXPECT_GT(quitRequests, 2);
	EXPECT_EQ(sWindowsGone.load(), sWindowsBuilt.load());
	EXPECT_EQ(BWindow::Private::CountWindows(), 0);
}

// #pragma mark - a window that quits itself as the application quits

std::atomic<int> sWindowThreadsExited{0};

// Stands for what Qt keeps for a thread that painted: freed in the thread's
// exit, after its loop. Slow, so a Run that returns before it sees it.
struct ExitMark {
	~ExitMark()
	{
		snooze(100000);
		sWindowThreadsExited++;
	}
};
thread_local ExitMark tExitMark;

class SelfQuittingWindow : public CountedWindow
{
public:
	SelfQuittingWindow() : CountedWindow("self quitting") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'end!') {
			BWindow::MessageReceived(message);
			return;
		}
		(void)&tExitMark;
		be_app->PostMessage(B_QUIT_REQUESTED);
		Quit();
	}
};

class SelfQuitApplication : public BApplication
{
public:
	SelfQuitApplication() : BApplication(kSignature) {}

	void ReadyToRun() override
	{
		BWindow* window = new SelfQuittingWindow;
		window->Show();
		window->PostMessage('end!');
	}
};

TEST(ApplicationQuit, RunReturnsOnceAWindowThatQuitItselfHasExited)
{
	reset_counts();
	sWindowThreadsExited = 0;
	Watchdog watchdog(15, "self quitting window");
	SelfQuitApplication* app = new SelfQuitApplication;
	ASSERT_EQ(app->InitCheck(), B_OK);
	app->Run();
	EXPECT_EQ(sWindowsGone.load(), 1);
	EXPECT_EQ(sWindowThreadsExited.load(), 1);
	delete app;
}

} // namespace
