/*
 * Exercises threads and time against the Linux kernel underneath. Threads are spawned suspended,
 * report what they see through the data pointer and are then waited for, so the locals they write
 * to outlive them. Priorities are checked twice, as the recorded number and as the nice value the
 * system really applies.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include <OS.h>

namespace
{

TEST(ThreadTest, TimeIsMonotonicAndSnoozeWaits)
{
	// Times are in microseconds. Only a lower bound is checked, since a loaded machine may wake
	// the sleeper late.
	bigtime_t start = system_time();
	EXPECT_GT(start, 0);
	EXPECT_EQ(snooze(20000), B_OK);
	bigtime_t elapsed = system_time() - start;
	EXPECT_GE(elapsed, 20000);
	EXPECT_EQ(snooze(0), B_OK);
	EXPECT_EQ(snooze(-5), B_OK);
}

status_t report_self(void* data)
{
	*(thread_id*)data = find_thread(NULL);
	return 1234;
}

TEST(ThreadTest, SpawnedThreadsStartOnResumeAndReturnValues)
{
	// A thread's id is its Linux thread id, which later lets getpriority() take it directly.
	EXPECT_EQ(find_thread(NULL), thread_id(syscall(SYS_gettid)));

	thread_id seen = -1;
	thread_id thread = spawn_thread(report_self, "h2 worker", B_NORMAL_PRIORITY, &seen);
	ASSERT_GT(thread, 0);
	EXPECT_EQ(find_thread("h2 worker"), thread);
	EXPECT_EQ(find_thread("nobody"), B_NAME_NOT_FOUND);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
	EXPECT_STREQ(info.name, "h2 worker");
	// Gives a thread that had wrongly started 10 ms to overwrite the -1.
	snooze(10000);
	EXPECT_EQ(seen, -1) << "ran before resume";

	ASSERT_EQ(resume_thread(thread), B_OK);
	status_t result = 0;
	ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
	EXPECT_EQ(result, 1234);
	EXPECT_EQ(seen, thread);
	// The first wait used up the id, so the result can be fetched once.
	EXPECT_EQ(wait_for_thread(thread, &result), B_BAD_THREAD_ID);

	// A thread killed before it starts never runs.
	seen = -1;
	thread = spawn_thread(report_self, "never", B_NORMAL_PRIORITY, &seen);
	ASSERT_GT(thread, 0);
	EXPECT_EQ(kill_thread(thread), B_OK);
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
	snooze(10000);
	EXPECT_EQ(seen, -1);
	EXPECT_EQ(spawn_thread(NULL, "x", B_NORMAL_PRIORITY, NULL), B_BAD_VALUE);
}

// Filled by the thread and read after the wait for it, so it needs no lock. The 99 lies outside
// the nice range of -20 to 19 and cannot pass for a real reading.
struct PriorityReport {
	status_t firstPrevious = 0;
	status_t secondPrevious = 0;
	int32 recorded = 0;
	int niceAfterLowering = 99;
	status_t raised = 0;
	int32 recordedAfterRaise = 0;
};

status_t change_own_priority(void* data)
{
	PriorityReport* report = (PriorityReport*)data;
	thread_id self = find_thread(NULL);
	report->firstPrevious = set_thread_priority(self, B_LOW_PRIORITY);
	thread_info info;
	get_thread_info(self, &info);
	report->recorded = info.priority;
	errno = 0;
	// On Linux the nice value belongs to the single thread, so this reads the caller's own and not
	// that of the whole process.
	report->niceAfterLowering = getpriority(PRIO_PROCESS, id_t(self));
	// Raising may be refused by Linux; the caller still gets no error.
	report->raised = set_thread_priority(self, B_URGENT_DISPLAY_PRIORITY);
	get_thread_info(self, &info);
	report->recordedAfterRaise = info.priority;
	return B_OK;
}

TEST(ThreadTest, PrioritiesAreRecordedAndApplied)
{
	int before = getpriority(PRIO_PROCESS, 0);
	PriorityReport report;
	// In a thread of its own, so this test's thread keeps its nice value.
	thread_id thread = spawn_thread(change_own_priority, "prio", B_NORMAL_PRIORITY, &report);
	ASSERT_GT(thread, 0);
	status_t result;
	// There is no resume_thread() here: the wait itself sets the suspended thread going.
	ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
	EXPECT_EQ(report.firstPrevious, B_NORMAL_PRIORITY);
	EXPECT_EQ(report.recorded, B_LOW_PRIORITY);
	EXPECT_GT(report.niceAfterLowering, before);
	// set_thread_priority() returns the previous priority on success, not B_OK. The requested
	// priority is recorded even if the system refuses to raise the thread.
	EXPECT_EQ(report.raised, B_LOW_PRIORITY);
	EXPECT_EQ(report.recordedAfterRaise, B_URGENT_DISPLAY_PRIORITY);
	EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);

	EXPECT_EQ(set_thread_priority(-3, B_LOW_PRIORITY), B_BAD_THREAD_ID);
	EXPECT_EQ(set_thread_priority(1, B_LOW_PRIORITY), B_BAD_THREAD_ID) << "not our thread";
	thread_info info;
	EXPECT_EQ(get_thread_info(-3, &info), B_BAD_THREAD_ID);
}

} // namespace
