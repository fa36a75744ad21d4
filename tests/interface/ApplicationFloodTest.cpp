// Windows flooded by outside threads: their queues stay within the looper's
// capacity, the flooding senders wait instead of piling messages up, and the
// application's quit still reaches every window within moments.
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
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "TestSignal.h"
#include "WindowPrivate.h"

namespace
{

const char* kSignature = "application/x-vnd.vintoro-app-flood-test";
const uint32 kMsgFlood = 'fld!';
const int kWindows = 3;

std::atomic<int> sWindowsGone{0};
std::atomic<int> sMostFloodQueued{0};
std::atomic<int> sFloodHandled{0};

class FloodedWindow : public BWindow
{
public:
	FloodedWindow(int index)
	    : BWindow(BRect(40 + 60 * index, 40, 239 + 60 * index, 139), "flooded", B_TITLED_WINDOW,
	              B_NOT_ZOOMABLE)
	{
	}
	~FloodedWindow() override { sWindowsGone++; }

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgFlood) {
			BWindow::MessageReceived(message);
			return;
		}
		// What the senders queued; the display's own events are not counted.
		BMessageQueue* queue = MessageQueue();
		int waiting = 0;
		if (queue->Lock()) {
			while (queue->FindMessage(kMsgFlood, waiting) != NULL)
				waiting++;
			queue->Unlock();
		}
		int most = sMostFloodQueued;
		while (waiting > most && !sMostFloodQueued.compare_exchange_weak(most, waiting)) {
		}
		sFloodHandled++;
		// A handler that needs the application for a moment, as many do.
		BAutolock lock(be_app);
		usleep(1000);
	}
};

class FloodApplication : public BApplication
{
public:
	FloodApplication() : BApplication(kSignature) {}

	void ReadyToRun() override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		for (int i = 0; i < kWindows; i++) {
			BWindow* window = new FloodedWindow(i);
			// Made before Show: once shown, the quitting application may delete it.
			fWindows.push_back(BMessenger(window));
			window->Show();
		}
		fReady.Set();
	}

	std::vector<BMessenger> Windows()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fWindows;
	}

	Signal fReady;

private:
	std::mutex fMutex;
	std::vector<BMessenger> fWindows;
};

struct Flooder {
	std::thread thread;
	std::atomic<int64> sent{0};
	std::atomic<status_t> last{B_OK};
};

TEST(ApplicationFlood, FloodedWindowsQuitWithTheApplication)
{
	sWindowsGone = 0;
	sMostFloodQueued = 0;
	sFloodHandled = 0;
	Watchdog watchdog(60, "flooded windows never quit");
	FloodApplication* app = new FloodApplication;
	ASSERT_EQ(app->InitCheck(), B_OK);

	std::vector<Flooder> flooders(kWindows);
	std::atomic<bigtime_t> quitAskedAt{0};
	std::thread driver([&] {
		if (!app->fReady.Wait(20))
			return;
		std::vector<BMessenger> windows = app->Windows();
		for (int i = 0; i < kWindows; i++) {
			Flooder& flooder = flooders[i];
			BMessenger target = windows[i];
			flooder.thread = std::thread([&flooder, target] {
				BMessage flood(kMsgFlood);
				// One every 100 us, until the window is gone.
				while (true) {
					status_t status = target.SendMessage(&flood);
					flooder.last = status;
					if (status != B_OK)
						break;
					flooder.sent++;
					usleep(100);
				}
			});
		}
		usleep(1000000);
		quitAskedAt = system_time();
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});

	app->Run();
	bigtime_t quitTook = system_time() - quitAskedAt;
	driver.join();
	for (Flooder& flooder : flooders) {
		if (flooder.thread.joinable())
			flooder.thread.join();
	}
	delete app;

	int64 sent = 0;
	for (Flooder& flooder : flooders) {
		sent += flooder.sent;
		// The senders waiting for room learnt that the window had gone.
		EXPECT_EQ(flooder.last.load(), B_BAD_PORT_ID);
	}
	printf("flood: %lld sent, %d handled, at most %d queued, quit took %lld us\n", (long long)sent,
	       sFloodHandled.load(), sMostFloodQueued.load(), (long long)quitTook);
	EXPECT_EQ(sWindowsGone.load(), kWindows);
	EXPECT_LE(sMostFloodQueued.load(), B_LOOPER_PORT_DEFAULT_CAPACITY);
	EXPECT_GT(sFloodHandled.load(), 0);
	// Only a guard: a quit that waits for the flood never comes back at all.
	EXPECT_LT(quitTook, 20000000);
}

} // namespace
