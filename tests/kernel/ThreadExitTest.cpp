// Whoever waits for a thread of the kits goes on only once the thread is
// gone, exit and all: Qt frees what a thread held of it (its thread data, its
// font cache) in the thread's exit, after the thread function has returned,
// and the waiter may tear Qt down next. A thread_local with a slow destructor
// stands for that data here.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <OS.h>
#include <ThreadTable.h>

using BPrivate::ThreadTable;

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

void touch_mark()
{
	(void)&tMark;
}

status_t marked_function(void*)
{
	touch_mark();
	return 7;
}

TEST(ThreadExitTest, WaitForThreadReturnsOnceTheThreadHasExited)
{
	int before = sExited;
	thread_id thread = spawn_thread(marked_function, "marked", B_NORMAL_PRIORITY, NULL);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	status_t result = 0;
	ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
	EXPECT_EQ(result, 7);
	EXPECT_EQ(sExited, before + 1);
}

void* ending_entry(void* data)
{
	touch_mark();
	ThreadTable::MarkEnding();
	static_cast<std::atomic<int>*>(data)->fetch_add(1);
	return NULL;
}

void* quick_ending_entry(void* data)
{
	ThreadTable::MarkEnding();
	static_cast<std::atomic<int>*>(data)->fetch_add(1);
	return NULL;
}

void* plain_entry(void* data)
{
	static_cast<std::atomic<int>*>(data)->fetch_add(1);
	return NULL;
}

TEST(ThreadExitTest, JoinEndingWaitsForAThreadThatHasBegunToEnd)
{
	int before = sExited;
	std::atomic<int> ran{0};
	uint64 key;
	ASSERT_EQ(ThreadTable::Start(ending_entry, &ran, &key), B_OK);
	EXPECT_NE(key, uint64(0));
	while (ran < 1)
		snooze(1000);
	ThreadTable::JoinEnding(10000000);
	EXPECT_EQ(sExited, before + 1);
	// Joined already: at once.
	ThreadTable::Join(key);
	EXPECT_EQ(ThreadTable::Current(), uint64(0));
}

// Many threads end on their own while others join them one by one and all
// at once, as windows quit while the application quits: each is joined once.
TEST(ThreadExitTest, StressJoinsFromManyThreads)
{
	const int kRounds = 200;
	const int kThreads = 4;
	std::atomic<int> ran{0};
	std::vector<uint64> keys(kRounds * kThreads, 0);
	std::vector<std::thread> starters;
	for (int s = 0; s < kThreads; s++) {
		starters.emplace_back([&, s] {
			for (int i = 0; i < kRounds; i++) {
				uint64 key = 0;
				void* (*entry)(void*) = i % 2 == 0 ? quick_ending_entry : plain_entry;
				EXPECT_EQ(ThreadTable::Start(entry, &ran, &key), B_OK);
				keys[s * kRounds + i] = key;
				if (i % 3 == 0)
					ThreadTable::Join(key);
				if (i % 7 == 0)
					ThreadTable::JoinEnding(10000000);
			}
		});
	}
	for (std::thread& starter : starters)
		starter.join();
	// Every key twice over, from two threads at once.
	std::thread other([&] {
		for (uint64 key : keys)
			ThreadTable::Join(key);
	});
	for (uint64 key : keys)
		ThreadTable::Join(key);
	other.join();
	// What other tests left behind.
	ThreadTable::JoinEnding(10000000);
	EXPECT_EQ(ran, kRounds * kThreads);
	EXPECT_EQ(ThreadTable::CountThreads(), 0);
}

} // namespace
