#include <Autolock.h>
#include <Locker.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Locker, IsRecursiveAndKnowsItsHolder)
{
	BLocker locker("test");
	EXPECT_EQ(locker.LockingThread(), -1);
	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_EQ(locker.CountLocks(), 2);
	EXPECT_TRUE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), thread_id(gettid()));

	bool lockedElsewhere = true;
	std::thread([&] { lockedElsewhere = locker.IsLocked(); }).join();
	EXPECT_FALSE(lockedElsewhere);

	locker.Unlock();
	EXPECT_EQ(locker.CountLocks(), 1);
	locker.Unlock();
	EXPECT_EQ(locker.LockingThread(), -1);
}

TEST(Locker, TimesOutWhileAnotherThreadHoldsIt)
{
	BLocker locker;
	ASSERT_TRUE(locker.Lock());
	status_t timed = B_OK;
	status_t polled = B_OK;
	std::thread([&] {
		timed = locker.LockWithTimeout(20000);
		polled = locker.LockWithTimeout(0);
		// A thread that does not hold the lock cannot release it.
		locker.Unlock();
	}).join();
	EXPECT_EQ(timed, B_TIMED_OUT);
	EXPECT_EQ(polled, B_WOULD_BLOCK);
	EXPECT_EQ(locker.LockingThread(), thread_id(gettid()));
	locker.Unlock();

	// A huge but finite timeout waits like an infinite one.
	ASSERT_TRUE(locker.Lock());
	status_t patient = B_ERROR;
	std::thread waiter([&] {
		patient = locker.LockWithTimeout(B_INFINITE_TIMEOUT - 1);
		locker.Unlock();
	});
	while (locker.CountLockRequests() < 2)
		usleep(1000);
	locker.Unlock();
	waiter.join();
	EXPECT_EQ(patient, B_OK);

	status_t later = B_ERROR;
	std::thread([&] {
		later = locker.LockWithTimeout(20000);
		locker.Unlock();
	}).join();
	EXPECT_EQ(later, B_OK);
}

TEST(Locker, KeepsCountersConsistentUnderContention)
{
	BLocker locker;
	long counter = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 6; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < 2000; i++) {
				BAutolock lock(locker);
				ASSERT_TRUE(lock.IsLocked());
				counter++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(counter, 6 * 2000);
	EXPECT_EQ(locker.LockingThread(), -1);
}
