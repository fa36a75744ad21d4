/*
 * Runs loopers on real threads and checks delivery, filters, locking, quitting and replies. A test
 * makes its looper with new, adds handlers, calls Run() and posts, then waits for the loop thread,
 * mostly through a Signal, before it reads what the handlers stored. Those handlers live on the
 * test's stack, so they are removed under the looper's lock before Quit(), which deletes the
 * looper. TestLooper reports that deletion from its destructor; Outliving is the exception, a
 * looper that the test deletes itself.
 */
#include <Looper.h>

#include <Handler.h>
#include <List.h>
#include <Message.h>
#include <MessageFilter.h>
#include <MessagePrivate.h>
#include <Messenger.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "LooperHelpers.h"

namespace
{

// Records what reaches it, as the loop thread sees it.
class Recorder : public BHandler
{
public:
	Recorder(const char* name = "recorder") : BHandler(name) {}

	// Runs on the loop thread, while Whats() may be called from the test's thread. The three flags
	// are overwritten by each message and read by tests without the mutex, so a test has to wait
	// for fDone before it looks at them.
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fWhats.push_back(message->what);
		// Compares addresses: the argument has to be the very object that the looper calls
		// current, not an equal copy.
		fCurrentWasArgument = Looper()->CurrentMessage() == message;
		fLockedOnLoopThread = Looper()->IsLocked() && Looper()->Thread() == gettid();
		fLooperForThread = BLooper::LooperForThread(gettid()) == Looper();
		if (message->what == 'done')
			fDone.Set();
		// Detaching takes the message over from the looper, so it outlives this dispatch and
		// whoever reads fKept has to delete it.
		if (message->what == 'keep')
			fKept = Looper()->DetachCurrentMessage();
	}

	// Returns a copy made under the mutex, so a test can poll it while the loop is still
	// recording.
	std::vector<uint32> Whats()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fWhats;
	}

	Signal fDone;
	bool fCurrentWasArgument = false;
	bool fLockedOnLoopThread = false;
	bool fLooperForThread = false;
	BMessage* fKept = NULL;

private:
	std::mutex fMutex;
	std::vector<uint32> fWhats;
};

// A looper that says when it is destroyed.
class TestLooper : public BLooper
{
public:
	// A null gone means that nobody is told of the destruction; agree is the answer
	// QuitRequested() gives until fAgree is changed.
	TestLooper(Signal* gone, bool agree = true) : BLooper("test"), fGone(gone), fAgree(agree) {}
	// This body runs before the BLooper part is destroyed, so the signal says that destruction has
	// begun, not that it is complete.
	~TestLooper() override
	{
		if (fGone != NULL)
			fGone->Set();
	}
	bool QuitRequested() override { return fAgree; }

	Signal* fGone;
	bool fAgree;
};

TEST(Looper, DeliversMessagesFromSeveralThreadsInOrderPerSender)
{
	Signal gone;
	TestLooper* looper = new TestLooper(&gone);
	// The looper calls this handler on its own thread only. Once total reaches 4 * 250 = 1000 no
	// message is left to come, which is why the test can then read seen without taking the mutex.
	struct Collector : BHandler {
		std::mutex mutex;
		std::map<int32, std::vector<int32>> seen;
		Signal all;
		int total = 0;
		void MessageReceived(BMessage* m) override
		{
			std::lock_guard<std::mutex> guard(mutex);
			seen[m->GetInt32("sender", -1)].push_back(m->GetInt32("seq", -1));
			if (++total == 4 * 250)
				all.Set();
		}
	} collector;
	looper->AddHandler(&collector);
	ASSERT_GT(looper->Run(), 0);

	std::vector<std::thread> senders;
	for (int32 t = 0; t < 4; t++) {
		senders.emplace_back([&, t] {
			BMessenger messenger(&collector);
			for (int32 i = 0; i < 250; i++) {
				BMessage m('seq ');
				m.AddInt32("sender", t);
				m.AddInt32("seq", i);
				// Senders 0 and 2 go through a BMessenger, 1 and 3 through PostMessage(), so both
				// routes have to keep a sender's order. Nothing is expected of the order between
				// senders.
				if (t % 2 == 0)
					EXPECT_EQ(messenger.SendMessage(&m), B_OK);
				else
					EXPECT_EQ(looper->PostMessage(&m, &collector), B_OK);
			}
		});
	}
	for (std::thread& s : senders)
		s.join();
	ASSERT_TRUE(collector.all.Wait());
	for (int32 t = 0; t < 4; t++) {
		std::vector<int32> expected(250);
		for (int32 i = 0; i < 250; i++)
			expected[size_t(i)] = i;
		EXPECT_EQ(collector.seen[t], expected) << "sender " << t;
	}

	// Quit from another thread returns only when the looper is gone.
	ASSERT_TRUE(looper->Lock());
	// The collector is a local of this test, so the looper must let go of it before either one is
	// destroyed.
	looper->RemoveHandler(&collector);
	looper->Quit();
	EXPECT_TRUE(gone.Wait(0));
}

TEST(Looper, DispatchRunsLockedOnItsThreadWithTheCurrentMessage)
{
	BLooper* looper = new BLooper("dispatch", B_DISPLAY_PRIORITY);
	Recorder recorder;
	looper->AddHandler(&recorder);
	thread_id thread = looper->Run();
	ASSERT_EQ(thread, looper->Thread());
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.priority, B_DISPLAY_PRIORITY);
	EXPECT_EQ(looper->PostMessage('keep', &recorder), B_OK);
	// Queued behind 'keep', so when fDone is set fKept has already been written, and the flags
	// describe the 'done' message.
	EXPECT_EQ(looper->PostMessage('done', &recorder), B_OK);
	ASSERT_TRUE(recorder.fDone.Wait());
	EXPECT_TRUE(recorder.fCurrentWasArgument);
	EXPECT_TRUE(recorder.fLockedOnLoopThread);
	EXPECT_TRUE(recorder.fLooperForThread);
	ASSERT_NE(recorder.fKept, nullptr);
	EXPECT_EQ(recorder.fKept->what, uint32('keep'));
	EXPECT_TRUE(recorder.fKept->WasDelivered());
	delete recorder.fKept;

	ASSERT_TRUE(looper->Lock());
	// Between messages nothing is being dispatched.
	EXPECT_EQ(looper->CurrentMessage(), nullptr);
	// Holding the lock does not make this the looper's thread: the lookup goes by the thread that
	// runs the loop.
	EXPECT_EQ(BLooper::LooperForThread(gettid()), nullptr);
	looper->RemoveHandler(&recorder);
	looper->Quit();
}

// Sends one kind of message elsewhere, as a key filter does.
class Redirect : public BMessageFilter
{
public:
	Redirect(uint32 what, BHandler* to) : BMessageFilter(what), fTo(to) {}
	// Changes only the target and lets dispatch go on, so the message reaches fTo instead of the
	// handler it was sent to.
	filter_result Filter(BMessage*, BHandler** target) override
	{
		*target = fTo;
		return B_DISPATCH_MESSAGE;
	}
	BHandler* fTo;
};

// Skips whatever it is called for; which messages those are is decided by the criteria of the
// filter that carries it.
filter_result skip_hook(BMessage*, BHandler**, BMessageFilter*)
{
	return B_SKIP_MESSAGE;
}

TEST(Looper, FiltersRedirectAndSkipBeforeDispatch)
{
	BLooper* looper = new BLooper("filters");
	Recorder a("a"), b("b");
	looper->AddHandler(&a);
	looper->AddHandler(&b);
	looper->AddCommonFilter(new Redirect('redr', &b));
	// Dropped messages only: programmed ones pass.
	a.AddFilter(new BMessageFilter(B_DROPPED_DELIVERY, B_ANY_SOURCE, skip_hook));
	a.AddFilter(new BMessageFilter('skip', skip_hook));
	// A filter attached elsewhere is not taken twice.
	BMessageFilter* shared = new BMessageFilter('xxxx');
	b.AddFilter(shared);
	a.AddFilter(shared);
	// Only the dropped filter and the 'skip' filter count: shared already belongs to b, so a
	// refuses it.
	EXPECT_EQ(a.FilterList()->CountItems(), 2);
	EXPECT_EQ(shared->Looper(), looper);
	looper->Run();

	BMessage dropped('drop');
	// Sets the mark that the dropped-delivery filter looks for. That filter names no what code, so
	// 'pass' gets by only because it was posted and not dropped.
	BMessage::Private(dropped).SetWasDropped(true, false, BPoint(4, 5));
	looper->PostMessage('redr', &a);
	looper->PostMessage('skip', &a);
	looper->PostMessage(&dropped, &a);
	looper->PostMessage('pass', &a);
	looper->PostMessage('done', &a);
	// Each handler gets its own 'done' after the messages under test, so once both signals are set
	// a wrongly delivered message would already be in the lists.
	looper->PostMessage('done', &b);
	ASSERT_TRUE(a.fDone.Wait());
	ASSERT_TRUE(b.fDone.Wait());

	EXPECT_EQ(a.Whats(), (std::vector<uint32>{'pass', 'done'}));
	EXPECT_EQ(b.Whats(), (std::vector<uint32>{'redr', 'done'}));

	looper->Lock();
	looper->RemoveHandler(&a);
	looper->RemoveHandler(&b);
	looper->Quit();
}

TEST(Looper, QuitRequestedFromItsOwnThreadEndsAndDeletesIt)
{
	Signal gone;
	TestLooper* refuses = new TestLooper(&gone, false);
	refuses->Run();
	BMessenger toRefuser(refuses);
	EXPECT_EQ(toRefuser.SendMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_FALSE(gone.Wait(1));
	EXPECT_TRUE(toRefuser.IsValid());
	// The loop thread reads fAgree in QuitRequested(), so it is changed under the looper's lock.
	refuses->Lock();
	refuses->fAgree = true;
	refuses->Unlock();
	EXPECT_EQ(toRefuser.SendMessage(B_QUIT_REQUESTED), B_OK);
	// The signal is set early in the destruction, so the messenger may still look valid for a
	// moment. The loop below allows up to 100 * 10 ms = 1 second for that to end.
	ASSERT_TRUE(gone.Wait());

	// The looper is gone: the messenger fails cleanly (and ASan sees no use after free).
	for (int i = 0; i < 100 && toRefuser.IsValid(); i++)
		usleep(10000);
	EXPECT_FALSE(toRefuser.IsValid());
	EXPECT_EQ(toRefuser.SendMessage('late'), B_BAD_PORT_ID);
	EXPECT_FALSE(toRefuser.LockTarget());
	// A marker that is not null and is never dereferenced: it shows that Target() clears the
	// looper it hands back, rather than leaving it alone.
	BLooper* target = reinterpret_cast<BLooper*>(1);
	EXPECT_EQ(toRefuser.Target(&target), nullptr);
	EXPECT_EQ(target, nullptr);
}

TEST(Looper, QuitOfALooperThatNeverRanDeletesIt)
{
	Signal gone;
	TestLooper* looper = new TestLooper(&gone);
	// Made while the looper exists, so that it can be tried after the deletion without touching
	// the dead object.
	BMessenger messenger(looper);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_TRUE(gone.Wait(0));
	EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
}

TEST(Looper, LockWithTimeoutTimesOutWhileTheLoopHoldsIt)
{
	BLooper* looper = new BLooper("busy");
	Signal entered, release;
	BlockingHandler blocker(&entered, &release);
	looper->AddHandler(&blocker);
	looper->Run();
	looper->PostMessage('busy', &blocker);
	ASSERT_TRUE(entered.Wait());

	// The loop holds the lock for as long as it dispatches, and the blocker keeps it there until
	// release is set. The timeout is in microseconds, so this gives up after 20 ms.
	EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
	EXPECT_EQ(looper->LockingThread(), looper->Thread());
	EXPECT_EQ(BMessenger(looper).LockTargetWithTimeout(1000), B_TIMED_OUT);
	release.Set();
	ASSERT_EQ(looper->LockWithTimeout(5000000), B_OK);
	// A count of 1 shows that the attempts that timed out left no lock behind.
	EXPECT_EQ(looper->CountLocks(), 1);
	looper->RemoveHandler(&blocker);
	looper->Quit();
}

// The shape of an application object: it outlives its loop.
class Outliving : public BLooper
{
public:
	Outliving() : BLooper("app") {}
	void LoopStarted() override { fStartedOn = gettid(); }
	void LoopEnded() override { fEndedOn = gettid(); }
	using BLooper::WaitForThread;
	// No thread has the id -1, so a hook that did not run cannot be taken for one that did. Atomic
	// because the loop thread writes and the test reads.
	std::atomic<thread_id> fStartedOn{-1};
	std::atomic<thread_id> fEndedOn{-1};
};

TEST(Looper, SubclassCanOutliveItsLoopAndWaitForIt)
{
	Outliving* app = new Outliving;
	thread_id thread = app->Run();
	EXPECT_EQ(app->Run(), B_BAD_THREAD_STATE);
	EXPECT_EQ(app->PostMessage(B_QUIT_REQUESTED), B_OK);
	// Waiting first makes sure that LoopEnded() has run before fEndedOn is read, and that the
	// thread no longer uses the object when it is deleted below.
	ASSERT_EQ(app->WaitForThread(), B_OK);
	EXPECT_EQ(app->fStartedOn, thread);
	EXPECT_EQ(app->fEndedOn, thread);
	// The ended thread no longer maps to the looper that outlives it.
	EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
	EXPECT_EQ(BMessenger(app).SendMessage('late'), B_BAD_PORT_ID);
	delete app;
}

TEST(Looper, UnhandledMessagesWithAReplyAddressAreAnsweredNotUnderstood)
{
	BLooper* server = new BLooper("server");
	BLooper* client = new BLooper("client");
	BHandler plain("plain");
	Recorder replies("replies");
	server->AddHandler(&plain);
	client->AddHandler(&replies);
	server->Run();
	client->Run();

	struct ReplyCheck : BMessageFilter {
		ReplyCheck() : BMessageFilter(B_MESSAGE_NOT_UNDERSTOOD) {}
		// Recorder keeps only what codes, so whether the answer is marked as a reply has to be
		// noted here, on the client's thread.
		filter_result Filter(BMessage* m, BHandler**) override
		{
			isReply = m->IsReply();
			return B_DISPATCH_MESSAGE;
		}
		std::atomic<bool> isReply{false};
	}* check = new ReplyCheck;
	// The client owns the filter from here on, so check must not be read after the client quits.
	client->AddCommonFilter(check);

	ASSERT_EQ(BMessenger(&plain).SendMessage('what', &replies), B_OK);
	client->PostMessage('done', &replies);
	// Without a reply address nothing is sent back.
	ASSERT_EQ(BMessenger(&plain).SendMessage('what'), B_OK);
	// Waits up to 500 * 10 ms = 5 seconds for two messages: 'done' and the answer to the first
	// 'what'. They come from different threads, so either may be first, and the check below counts
	// instead of comparing positions.
	for (int i = 0; i < 500 && replies.Whats().size() < 2; i++)
		usleep(10000);
	std::vector<uint32> got = replies.Whats();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(std::count(got.begin(), got.end(), uint32(B_MESSAGE_NOT_UNDERSTOOD)), 1);
	EXPECT_TRUE(check->isReply);

	server->Lock();
	server->RemoveHandler(&plain);
	server->Quit();
	client->Lock();
	client->RemoveHandler(&replies);
	client->Quit();
}

} // namespace
