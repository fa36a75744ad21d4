// Loopers shared between threads: a busy loop never keeps the lock from a
// waiter for long, and the loop's thread id is read safely while it starts.
#include <Looper.h>

#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Takes about a millisecond per message, as a busy window does.
class BusyHandler : public BHandler
{
public:
	void MessageReceived(BMessage*) override
	{
		bigtime_t end = system_time() + 1000;
		while (system_time() < end) {
		}
		handled++;
	}

	std::atomic<int64> handled{0};
};

// Keeps a few messages queued until the looper is gone or time is up.
class Flood
{
public:
	Flood(BLooper* looper, BusyHandler* handler) : fMessenger(handler, looper), fHandler(handler)
	{
		fThread = std::thread([this] {
			bigtime_t end = system_time() + 4000000;
			int64 sent = 0;
			while (!fStop && system_time() < end) {
				if (sent - fHandler->handled > 20) {
					usleep(200);
					continue;
				}
				if (fMessenger.SendMessage('busy') != B_OK)
					break;
				sent++;
			}
		});
	}
	~Flood()
	{
		fStop = true;
		fThread.join();
	}

private:
	BMessenger fMessenger;
	BusyHandler* fHandler;
	std::atomic<bool> fStop{false};
	std::thread fThread;
};

TEST(LooperThreads, LockTargetIsServedWhileTheLoopIsFlooded)
{
	BLooper* looper = new BLooper("flooded");
	BusyHandler* handler = new BusyHandler;
	looper->AddHandler(handler);
	looper->Run();
	BMessenger messenger(looper);
	bigtime_t worst = 0;
	{
		Flood flood(looper, handler);
		while (handler->handled < 5)
			usleep(500);
		for (int i = 0; i < 20; i++) {
			bigtime_t start = system_time();
			ASSERT_EQ(messenger.LockTargetWithTimeout(2000000), B_OK);
			worst = std::max(worst, system_time() - start);
			looper->Unlock();
			usleep(2000);
		}
	}
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	// One message is ahead at most; the bound leaves room for a slow machine.
	printf("worst LockTarget wait %lld us\n", (long long)worst);
	EXPECT_LT(worst, 100000) << "worst LockTarget wait " << worst << " us";
}

TEST(LooperThreads, QuitFromAnotherThreadIsAnsweredWhileTheLoopIsFlooded)
{
	BLooper* looper = new BLooper("flooded");
	BusyHandler* handler = new BusyHandler;
	looper->AddHandler(handler);
	looper->Run();
	Flood flood(looper, handler);
	while (handler->handled < 5)
		usleep(500);
	bigtime_t start = system_time();
	ASSERT_EQ(looper->LockWithTimeout(3000000), B_OK);
	looper->Quit();
	bigtime_t took = system_time() - start;
	// Quit also waits for the few messages queued before it.
	printf("quit took %lld us\n", (long long)took);
	EXPECT_LT(took, 500000) << "quit took " << took << " us";
}

TEST(LooperThreads, ThreadIdIsReadSafelyWhileTheLoopStarts)
{
	for (int round = 0; round < 20; round++) {
		BLooper* looper = new BLooper("starting");
		BMessenger messenger(looper);
		std::atomic<bool> stop{false};
		std::atomic<int> ready{0};
		std::vector<std::thread> senders;
		for (int t = 0; t < 3; t++) {
			senders.emplace_back([&] {
				ready++;
				while (!stop) {
					messenger.SendMessage('ping');
					usleep(50);
				}
			});
		}
		while (ready < 3)
			usleep(50);
		thread_id thread = looper->Run();
		EXPECT_GT(thread, 0);
		usleep(2000);
		stop = true;
		for (std::thread& sender : senders)
			sender.join();
		ASSERT_TRUE(looper->Lock());
		EXPECT_EQ(looper->Thread(), thread);
		looper->Quit();
	}
}

} // namespace
