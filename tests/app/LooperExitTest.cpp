// A looper's thread is gone, exit and all, before whoever waits for it goes
// on, and before the process's static objects go away when nobody waits: Qt
// frees what a window's thread held of it in the thread's exit, after the
// loop has returned. A thread_local with a slow destructor stands for that.
#include <Looper.h>

#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace
{

std::atomic<int> sExited{0};

// Slow, so a waiter that goes on before the thread's exit is over sees it.
struct ExitMark {
	~ExitMark()
	{
		snooze(100000);
		sExited++;
	}
};
thread_local ExitMark tMark;

class MarkingLooper : public BLooper
{
public:
	MarkingLooper() : BLooper("marking") {}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case 'mark':
			(void)&tMark;
			break;
		case 'quit':
			(void)&tMark;
			Quit();
			break;
		default:
			BLooper::MessageReceived(message);
			break;
		}
	}
};

TEST(LooperExit, QuitFromAnotherThreadReturnsOnceTheThreadHasExited)
{
	int before = sExited;
	BLooper* looper = new MarkingLooper;
	looper->Run();
	looper->PostMessage('mark');
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_EQ(sExited, before + 1);
}

// Checks, as a static object going away at exit, that the looper's thread
// was over before it.
struct ExitCheck {
	~ExitCheck()
	{
		if (sExited != 1)
			_exit(3);
	}
};

TEST(LooperExitDeathTest, ExitWaitsForALooperThatQuitItself)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    static ExitCheck check;
		    sExited = 0;
		    BLooper* looper = new MarkingLooper;
		    BMessenger messenger(looper);
		    looper->Run();
		    looper->PostMessage('quit');
		    // Gone from the table once the loop has ended; its thread may
		    // still be on its way out.
		    bigtime_t end = system_time() + 10000000;
		    while (messenger.IsValid() && system_time() < end)
			    snooze(1000);
		    exit(0);
	    },
	    testing::ExitedWithCode(0), "");
}

} // namespace
