// A looper's queue holds at most its port's capacity: what each kind of
// sender is answered when it is full, senders woken when the looper quits,
// and a bounded stress of many senders against small queues.
#include <Looper.h>

#include <AppDefs.h>
#include <Handler.h>
#include <LooperRegistry.h>
#include <Message.h>
#include <MessagePrivate.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <MessengerPrivate.h>
#include <OS.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LooperHelpers.h"

namespace
{

const int32 kCapacity = 3;
const uint32 kMsgHold = 'hold';
const uint32 kMsgFill = 'fill';

// Holds the loop thread on its first message; meanwhile it runs, on that
// thread, whatever job the test hands it.
class Holder : public BHandler
{
public:
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgHold)
			return;
		if (fLetGo)
			Looper()->Unlock();
		entered.Set();
		if (jobReady.Wait() && job)
			job();
		jobDone.Set();
		release.Wait();
		if (fLetGo)
			Looper()->Lock();
	}

	// The handler gives up its looper's lock while it holds the thread.
	bool fLetGo = false;
	std::function<void()> job;
	Signal entered, jobReady, jobDone, release;
};

int32 queued(BLooper* looper)
{
	return looper->MessageQueue()->CountMessages();
}

// Outlives its loop, so the test knows when the loop is done with the holder.
class KeptLooper : public BLooper
{
public:
	KeptLooper() : BLooper("full", B_NORMAL_PRIORITY, kCapacity) {}
	using BLooper::WaitForThread;

protected:
	void LoopEnded() override {}
};

// A running looper whose thread is held and whose queue is full.
struct FullLooper {
	FullLooper(bool letGo = false)
	{
		looper = new KeptLooper;
		holder.fLetGo = letGo;
		looper->AddHandler(&holder);
		looper->Run();
		messenger = BMessenger(&holder);
		BMessage hold(kMsgHold);
		EXPECT_EQ(messenger.SendMessage(&hold, (BHandler*)NULL, 0), B_OK);
		EXPECT_TRUE(holder.entered.Wait());
		BMessage fill(kMsgFill);
		for (int32 i = 0; i < kCapacity; i++)
			EXPECT_EQ(messenger.SendMessage(&fill, (BHandler*)NULL, 0), B_OK);
		EXPECT_EQ(queued(looper), kCapacity);
	}

	// Lets the loop go on, quits the looper unless it has quit, and deletes it.
	~FullLooper()
	{
		holder.jobReady.Set();
		holder.release.Set();
		if (looper->Lock())
			looper->Quit();
		looper->WaitForThread();
		delete looper;
	}

	KeptLooper* looper;
	Holder holder;
	BMessenger messenger;
};

// #pragma mark - answers to a full queue

enum class From { OtherThread, LoopThread, LockHolder };
enum class Via { Send, Post };

struct FullCase {
	const char* name;
	From from;
	Via via;
	bigtime_t timeout;
	status_t answer;
	// Answered only once the loop makes room; else at once (or after the timeout).
	bool waitsForRoom;
	// The message went in over the capacity.
	bool letIn;
};

void PrintTo(const FullCase& c, std::ostream* os)
{
	*os << c.name;
}

class FullQueue : public testing::TestWithParam<FullCase>
{
};

TEST_P(FullQueue, AnswersBySenderAndTimeout)
{
	const FullCase& c = GetParam();
	FullLooper full;
	BLooper* other = new BLooper("other");

	std::atomic<status_t> answer{B_ERROR};
	std::atomic<bigtime_t> took{0};
	Signal answered;
	auto send = [&] {
		bigtime_t start = system_time();
		BMessage message('test');
		status_t status;
		if (c.via == Via::Post)
			status = full.looper->PostMessage(&message, &full.holder);
		else
			status = full.messenger.SendMessage(&message, (BHandler*)NULL, c.timeout);
		took = system_time() - start;
		answer = status;
		answered.Set();
	};

	std::thread sender;
	switch (c.from) {
	case From::OtherThread:
		sender = std::thread(send);
		break;
	case From::LockHolder:
		sender = std::thread([&] {
			ASSERT_TRUE(other->Lock());
			send();
			other->Unlock();
		});
		break;
	case From::LoopThread:
		full.holder.job = send;
		break;
	}
	full.holder.jobReady.Set();

	if (c.waitsForRoom) {
		// Still waiting a good while later; a sender let in answers at once.
		usleep(100000);
		EXPECT_FALSE(answered.Wait(0));
		EXPECT_EQ(queued(full.looper), kCapacity);
		full.holder.release.Set();
	}
	ASSERT_TRUE(answered.Wait());
	EXPECT_EQ(answer.load(), c.answer);
	if (!c.waitsForRoom)
		EXPECT_EQ(queued(full.looper), c.letIn ? kCapacity + 1 : kCapacity);
	if (c.answer == B_TIMED_OUT)
		EXPECT_GE(took.load(), c.timeout);
	if (c.answer == B_WOULD_BLOCK)
		EXPECT_LT(took.load(), 1000000);
	if (sender.joinable())
		sender.join();
	other->Lock();
	other->Quit();
}

INSTANTIATE_TEST_SUITE_P(Cases, FullQueue,
                         testing::Values(FullCase{"OtherThreadNoTimeout", From::OtherThread,
                                                  Via::Send, 0, B_WOULD_BLOCK, false, false},
                                         FullCase{"OtherThreadShortTimeout", From::OtherThread,
                                                  Via::Send, 20000, B_TIMED_OUT, false, false},
                                         FullCase{"OtherThreadLongTimeout", From::OtherThread,
                                                  Via::Send, 30000000, B_OK, true, false},
                                         FullCase{"OtherThreadForever", From::OtherThread,
                                                  Via::Send, B_INFINITE_TIMEOUT, B_OK, true, false},
                                         FullCase{"OtherThreadPost", From::OtherThread, Via::Post,
                                                  B_INFINITE_TIMEOUT, B_OK, true, false},
                                         FullCase{"LoopThreadForever", From::LoopThread, Via::Send,
                                                  B_INFINITE_TIMEOUT, B_OK, false, true},
                                         FullCase{"LoopThreadPost", From::LoopThread, Via::Post,
                                                  B_INFINITE_TIMEOUT, B_OK, false, true},
                                         FullCase{"LoopThreadLongTimeout", From::LoopThread,
                                                  Via::Send, 30000000, B_WOULD_BLOCK, false, false},
                                         FullCase{"LockHolderForever", From::LockHolder, Via::Send,
                                                  B_INFINITE_TIMEOUT, B_OK, false, true},
                                         FullCase{"LockHolderPost", From::LockHolder, Via::Post,
                                                  B_INFINITE_TIMEOUT, B_OK, false, true},
                                         FullCase{"LockHolderNoTimeout", From::LockHolder,
                                                  Via::Send, 0, B_WOULD_BLOCK, false, false},
                                         FullCase{"LockHolderShortTimeout", From::LockHolder,
                                                  Via::Send, 20000, B_TIMED_OUT, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// #pragma mark - quitting

TEST(PortCapacity, SendersWaitingForRoomAreAnsweredWhenTheLooperQuits)
{
	// The loop's own thread quits it: the port closes as the loop ends.
	FullLooper own;
	std::atomic<status_t> answer{B_ERROR};
	Signal answered;
	std::thread waiter([&] {
		answer = own.messenger.SendMessage('late');
		answered.Set();
	});
	// Time for the sender to start waiting; one that has not is refused all the same.
	usleep(50000);
	own.holder.job = [&] { own.looper->Quit(); };
	own.holder.jobReady.Set();
	ASSERT_TRUE(own.holder.jobDone.Wait());
	EXPECT_FALSE(answered.Wait(0));
	own.holder.release.Set();
	ASSERT_TRUE(answered.Wait());
	EXPECT_EQ(answer.load(), B_BAD_PORT_ID);
	waiter.join();
	ASSERT_EQ(own.looper->WaitForThread(), B_OK);
}

TEST(PortCapacity, QuitFromAnotherThreadAnswersWaitingSendersAtOnce)
{
	// The handler lets go of the lock, so another thread quits the looper
	// while the loop is still held: the queued quit refuses every sender.
	FullLooper full(true);
	std::atomic<status_t> answer{B_ERROR};
	Signal answered;
	std::thread waiter([&] {
		answer = full.messenger.SendMessage('late');
		answered.Set();
	});
	full.holder.jobReady.Set();
	std::thread quitter([&] {
		ASSERT_TRUE(full.looper->Lock());
		full.looper->Quit();
	});
	ASSERT_TRUE(answered.Wait());
	EXPECT_EQ(answer.load(), B_BAD_PORT_ID);
	EXPECT_EQ(full.messenger.SendMessage('late'), B_BAD_PORT_ID);
	// Nothing was handled meanwhile: the quit came before room did. Senders learn of the
	// quit as it is let in, a moment before it lands in the queue.
	bigtime_t end = system_time() + 10000000;
	while (queued(full.looper) < kCapacity + 1 && system_time() < end)
		sched_yield();
	EXPECT_EQ(queued(full.looper), kCapacity + 1);
	full.holder.release.Set();
	quitter.join();
	waiter.join();
	ASSERT_EQ(full.looper->WaitForThread(), B_OK);
	EXPECT_EQ(full.messenger.SendMessage('late'), B_BAD_PORT_ID);
}

// #pragma mark - the display's ways in

TEST(PortCapacity, DisplayEventsGoInOverAFullQueueOrReplaceTheirOlderCopy)
{
	FullLooper full;
	BMessenger::Private sender(full.messenger);
	BMessage* resized = new BMessage(B_WINDOW_RESIZED);
	resized->AddFloat("width", 10);
	EXPECT_EQ(sender.SendOwned(resized, B_INFINITE_TIMEOUT, BPrivate::Overflow::Accept), B_OK);
	EXPECT_EQ(queued(full.looper), kCapacity + 1);

	BMessage* newer = new BMessage(B_WINDOW_RESIZED);
	newer->AddFloat("width", 20);
	EXPECT_EQ(sender.SendOwned(newer, B_INFINITE_TIMEOUT, BPrivate::Overflow::Replace), B_OK);
	EXPECT_EQ(queued(full.looper), kCapacity + 1);
	BMessage* found = full.looper->MessageQueue()->FindMessage(B_WINDOW_RESIZED, 0);
	ASSERT_NE(found, nullptr);
	float width = 0;
	EXPECT_EQ(found->FindFloat("width", &width), B_OK);
	EXPECT_EQ(width, 20);
	EXPECT_EQ(BMessage::Private(found).Target(),
	          BMessenger::Private(full.messenger).HandlerToken());

	// Nothing of its kind to replace: it goes in.
	BMessage* moved = new BMessage(B_WINDOW_MOVED);
	EXPECT_EQ(sender.SendOwned(moved, B_INFINITE_TIMEOUT, BPrivate::Overflow::Replace), B_OK);
	EXPECT_EQ(queued(full.looper), kCapacity + 2);
}

// #pragma mark - stress

// Busy for a moment per message; notes the most messages it saw waiting.
class CountingHandler : public BHandler
{
public:
	void MessageReceived(BMessage*) override
	{
		// The senders' messages; a quit goes in over them.
		BMessageQueue* queue = Looper()->MessageQueue();
		int32 waiting = 0;
		if (queue->Lock()) {
			while (queue->FindMessage('strs', waiting) != NULL)
				waiting++;
			queue->Unlock();
		}
		most = std::max(most.load(), waiting);
		handled++;
		usleep(50);
	}

	std::atomic<int32> most{0};
	std::atomic<int64> handled{0};
};

TEST(PortCapacity, StressManySendersAgainstSmallQueuesUntilTheLoopersQuit)
{
	const int kLoopers = 3;
	const int kSenders = 8;
	const int32 kSmall = 8;
	std::vector<BLooper*> loopers;
	std::vector<CountingHandler*> handlers;
	std::vector<BMessenger> targets;
	for (int i = 0; i < kLoopers; i++) {
		BLooper* looper = new BLooper("stress", B_NORMAL_PRIORITY, kSmall);
		CountingHandler* handler = new CountingHandler;
		looper->AddHandler(handler);
		looper->Run();
		loopers.push_back(looper);
		handlers.push_back(handler);
		targets.push_back(BMessenger(handler));
	}

	std::atomic<int64> answers[5] = {};
	std::atomic<int64> unexpected{0};
	std::vector<std::thread> senders;
	for (int s = 0; s < kSenders; s++) {
		senders.emplace_back([&, s] {
			std::minstd_rand random(s + 1);
			const bigtime_t timeouts[] = {0, 200, 2000, B_INFINITE_TIMEOUT};
			std::vector<bool> gone(kLoopers, false);
			BMessage message('strs');
			// Bounded: every looper quits, or the count runs out.
			for (int i = 0; i < 200000; i++) {
				if (std::count(gone.begin(), gone.end(), true) == kLoopers)
					break;
				int t = int(random() % kLoopers);
				status_t status =
				    targets[t].SendMessage(&message, (BHandler*)NULL, timeouts[random() % 4]);
				switch (status) {
				case B_OK:
					answers[0]++;
					break;
				case B_WOULD_BLOCK:
					answers[1]++;
					break;
				case B_TIMED_OUT:
					answers[2]++;
					break;
				case B_BAD_PORT_ID:
				// A looper being deleted lets go of its handlers too.
				case B_BAD_HANDLER:
					answers[3]++;
					gone[t] = true;
					break;
				default:
					unexpected++;
					break;
				}
			}
		});
	}

	// Quits them one by one while the senders keep at it.
	for (int i = 0; i < kLoopers; i++) {
		usleep(100000);
		EXPECT_GT(handlers[i]->handled.load(), 0);
		int32 most = handlers[i]->most;
		EXPECT_LE(most, kSmall);
		// The handler stays: its senders then learn the looper is gone.
		ASSERT_TRUE(loopers[i]->Lock());
		loopers[i]->Quit();
	}
	for (std::thread& sender : senders)
		sender.join();
	printf("stress: %lld ok, %lld would block, %lld timed out, %lld gone\n",
	       (long long)answers[0].load(), (long long)answers[1].load(), (long long)answers[2].load(),
	       (long long)answers[3].load());
	EXPECT_EQ(unexpected.load(), 0);
	EXPECT_GT(answers[0].load(), 0);
	EXPECT_GT(answers[1].load(), 0);
	EXPECT_GE(answers[3].load(), kSenders);
	for (int i = 0; i < kLoopers; i++) {
		EXPECT_LE(handlers[i]->most.load(), kSmall);
		delete handlers[i];
	}
}

} // namespace
