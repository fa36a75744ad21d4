// Windows under a flood, as the application sees it:
//   flood_bench [SECONDS]
// 1. three windows send titles to the display without pause: the most
//    commands waiting and the process's memory;
// 2. outside threads send each window a message every 100 us, whose handler
//    holds the application for 1 ms, then the application is asked to quit:
//    the most messages queued, memory, and how long the quit takes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Autolock.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "Server.h"

namespace
{

const uint32 kMsgTitles = 'titl';
const uint32 kMsgFlood = 'fld!';
const int kWindows = 3;

// Length of each phase in microseconds, 2 s unless the command line gives another. main sets it
// before any other thread starts, so it needs no atomic.
bigtime_t sPhase = 2000000;
std::atomic<int64> sTitles{0};
std::atomic<int64> sHandled{0};
std::atomic<int> sMostQueued{0};
std::atomic<int> sTitlesDone{0};

// Answers the VmRSS line of the process status, in kB, or -1 when it cannot be read.
long resident_kb()
{
	FILE* file = fopen("/proc/self/status", "r");
	if (file == NULL)
		return -1;
	char line[256];
	long kb = -1;
	while (fgets(line, sizeof(line), file) != NULL) {
		if (strncmp(line, "VmRSS:", 6) == 0)
			kb = atol(line + 6);
	}
	fclose(file);
	return kb;
}

class BenchWindow : public BWindow
{
public:
	BenchWindow(int index)
	    : BWindow(BRect(40 + 60 * index, 40, 239 + 60 * index, 139), "bench", B_TITLED_WINDOW, 0)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		// Holds the window's own thread for the whole phase. sTitlesDone goes up once per window,
		// which is how drive knows that all of them are through.
		case kMsgTitles: {
			bigtime_t end = system_time() + sPhase;
			for (int64 i = 0; system_time() < end; i++) {
				SetTitle(("flood " + std::to_string(i)).c_str());
				sTitles++;
			}
			sTitlesDone++;
			break;
		}
		case kMsgFlood: {
			int queued = MessageQueue()->CountMessages();
			int most = sMostQueued;
			// Raises the shared maximum without a lock. If another window stores a value first,
			// the exchange fails and loads it into most: with 7 queued and 5 known, a 9 stored
			// meanwhile ends the loop, as 7 is not over 9.
			while (queued > most && !sMostQueued.compare_exchange_weak(most, queued)) {
			}
			sHandled++;
			// All windows want this one lock and hold it for at least 1 ms, so together they
			// handle at most about 1000 messages a second, far fewer than the flooders can send.
			BAutolock lock(be_app);
			usleep(1000);
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}
};

class BenchApplication : public BApplication
{
public:
	BenchApplication() : BApplication("application/x-vnd.vintoro-flood-bench") {}

	void ReadyToRun() override
	{
		std::vector<BMessenger> windows;
		for (int i = 0; i < kWindows; i++) {
			BWindow* window = new BenchWindow(i);
			windows.push_back(BMessenger(window));
			window->Show();
		}
		// The driver gets its own thread because the application's thread has to go back to its
		// message loop. The messengers are copied into it.
		fDriver = std::thread([windows] { drive(windows); });
	}

	~BenchApplication() override
	{
		// A std::thread destroyed while joinable ends the process. It is not joinable when
		// ReadyToRun never ran.
		if (fDriver.joinable())
			fDriver.join();
	}

private:
	static void drive(std::vector<BMessenger> windows)
	{
		long baseKb = resident_kb();
		size_t mostCommands = 0;
		long mostKb = baseKb;
		for (const BMessenger& window : windows)
			window.SendMessage(kMsgTitles);
		// Samples every 5 ms, so a peak between two samples goes unseen.
		while (sTitlesDone < kWindows) {
			mostCommands = std::max(mostCommands, BPrivate::server::CountCommands());
			mostKb = std::max(mostKb, resident_kb());
			usleep(5000);
		}
		printf("titles: %lld in %.1f s, at most %zu commands waiting, memory +%ld kB at most\n",
		       (long long)sTitles.load(), sPhase / 1e6, mostCommands, mostKb - baseKb);
		fflush(stdout);

		// A new baseline, so memory still held from the titles is not counted as growth of the
		// flood.
		baseKb = resident_kb();
		mostKb = baseKb;
		std::vector<std::thread> flooders;
		std::atomic<int64> sent{0};
		for (const BMessenger& window : windows) {
			flooders.emplace_back([window, &sent] {
				BMessage flood(kMsgFlood);
				// Each flooder runs until its window no longer takes messages, so joining them all
				// below is the wait for the last window to go. They use sent by reference, which
				// holds because drive joins them before it returns.
				while (window.SendMessage(&flood) == B_OK) {
					sent++;
					usleep(100);
				}
			});
		}
		bigtime_t end = system_time() + sPhase;
		while (system_time() < end) {
			mostKb = std::max(mostKb, resident_kb());
			usleep(5000);
		}
		printf("flood: %lld sent, %lld handled in %.1f s, at most %d queued, memory +%ld kB at "
		       "most\n",
		       (long long)sent.load(), (long long)sHandled.load(), sPhase / 1e6, sMostQueued.load(),
		       mostKb - baseKb);
		fflush(stdout);
		bigtime_t asked = system_time();
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		for (std::thread& flooder : flooders)
			flooder.join();
		printf("quit: all windows gone %.2f s after the request\n", (system_time() - asked) / 1e6);
	}

	std::thread fDriver;
};

} // namespace

int main(int argc, char** argv)
{
	// Fractions work: "0.5" gives 500000 microseconds.
	if (argc > 1)
		sPhase = bigtime_t(atof(argv[1]) * 1000000);
	BenchApplication* app = new BenchApplication;
	if (app->InitCheck() != B_OK)
		return 1;
	app->Run();
	delete app;
	return 0;
}
