#include <Autolock.h>
#include <Locker.h>
#include <OS.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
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

// A holder that releases and retakes the lock at once (a message loop) must
// not keep it from a thread that waits.
TEST(Locker, HandsTheLockToAWaiterBeforeTheReleaserRetakesIt)
{
	BLocker locker;
	std::atomic<bool> done{false};
	std::thread holder([&] {
		bigtime_t end = system_time() + 3000000;
		while (!done && system_time() < end) {
			locker.Lock();
			bigtime_t busy = system_time() + 1000;
			while (system_time() < busy) {
			}
			locker.Unlock();
		}
	});
	while (locker.LockingThread() == -1)
		usleep(100);

	bigtime_t worst = 0;
	status_t status = B_OK;
	for (int i = 0; i < 20 && status == B_OK; i++) {
		bigtime_t start = system_time();
		status = locker.LockWithTimeout(2000000);
		worst = std::max(worst, system_time() - start);
		if (status == B_OK)
			locker.Unlock();
		usleep(2000);
	}
	done = true;
	holder.join();
	EXPECT_EQ(status, B_OK);
	// One message of 1 ms is ahead at most; the bound leaves room for a slow machine.
	printf("worst wait %lld us\n", (long long)worst);
	EXPECT_LT(worst, 100000) << "worst wait " << worst << " us";
}

TEST(Locker, ServesWaitersInOrderAndForgetsThoseThatGaveUp)
{
	BLocker locker;
	ASSERT_TRUE(locker.Lock());
	std::mutex orderLock;
	std::vector<int> order;
	auto waiter = [&](int index, bigtime_t timeout, status_t* result) {
		*result = locker.LockWithTimeout(timeout);
		if (*result != B_OK)
			return;
		{
			std::lock_guard<std::mutex> guard(orderLock);
			order.push_back(index);
		}
		locker.Unlock();
	};
	status_t results[3] = {B_ERROR, B_ERROR, B_ERROR};
	std::vector<std::thread> threads;
	// Each joins the line only once the one before is waiting.
	const bigtime_t timeouts[3] = {B_INFINITE_TIMEOUT, 30000, B_INFINITE_TIMEOUT};
	for (int i = 0; i < 3; i++) {
		threads.emplace_back(waiter, i, timeouts[i], &results[i]);
		while (locker.CountLockRequests() < 2 + i)
			usleep(500);
	}
	// The second gives up while the lock is still held.
	while (locker.CountLockRequests() > 3)
		usleep(500);
	locker.Unlock();
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(results[0], B_OK);
	EXPECT_EQ(results[1], B_TIMED_OUT);
	EXPECT_EQ(results[2], B_OK);
	EXPECT_EQ(order, (std::vector<int>{0, 2}));
	EXPECT_EQ(locker.LockingThread(), -1);
	EXPECT_EQ(locker.CountLockRequests(), 0);
}

// The lock passes to the waiter at the release itself, so the releaser
// cannot take it back before the waiter runs.
TEST(Locker, ReleaseGivesTheLockToTheWaiterAtOnce)
{
	BLocker locker;
	for (int round = 0; round < 20; round++) {
		ASSERT_TRUE(locker.Lock());
		std::atomic<thread_id> waiterThread{-1};
		std::atomic<bool> checked{false};
		std::thread waiter([&] {
			waiterThread = thread_id(gettid());
			locker.Lock();
			// Holds it until the releaser has looked.
			while (!checked)
				usleep(100);
			locker.Unlock();
		});
		while (locker.CountLockRequests() < 2)
			usleep(100);
		locker.Unlock();
		EXPECT_EQ(locker.LockingThread(), waiterThread.load());
		status_t retake = locker.LockWithTimeout(0);
		EXPECT_EQ(retake, B_WOULD_BLOCK);
		if (retake == B_OK)
			locker.Unlock();
		checked = true;
		waiter.join();
	}
	EXPECT_EQ(locker.LockingThread(), -1);
}
