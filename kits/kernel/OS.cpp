/*
 * Builds threads that start suspended, priorities, sleeping and thread queries on Linux threads,
 * using the Linux thread id as the id. spawn_thread starts a real thread at once through
 * ThreadTable, but thread_entry parks it on a condition variable until resume_thread,
 * wait_for_thread or kill_thread changes its state. A spawned thread stays in sThreads until it is
 * waited for or killed; other threads are known only through /proc/self/task and sPriorities.
 * Where both locks are held, a Thread's own lock is taken before sLock; the reverse order could
 * deadlock.
 */
#include <OS.h>

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <ThreadTable.h>

using BPrivate::ThreadTable;

bigtime_t system_time(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	struct timespec delay;
	delay.tv_sec = time_t(microseconds / 1000000);
	delay.tv_nsec = long(microseconds % 1000000) * 1000;
	// nanosleep writes the time still left back into delay, so a signal only splits the sleep: the
	// next turn continues with the remainder instead of starting over.
	while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
	}
	return B_OK;
}

namespace
{

// States only move forward: kSuspended to kRunning to kDone, or from kSuspended straight to
// kKilled.
enum class State { kSuspended, kRunning, kDone, kKilled };

// Shared by the running thread and the table, so it outlives whichever lets go first. The key is
// stored before spawn_thread publishes the thread in sThreads, so whoever finds it there can join
// with it.
struct Thread {
	std::string name;
	thread_func function = NULL;
	void* data = NULL;
	int32 priority = B_NORMAL_PRIORITY;
	thread_id id = -1;
	uint64 key = 0;
	State state = State::kSuspended;
	status_t result = B_OK;
	std::mutex lock;
	std::condition_variable changed;
};

std::mutex sLock;
// Threads made by spawn_thread, until someone waits for them.
std::map<thread_id, std::shared_ptr<Thread>> sThreads;
// The priority asked for each thread, spawned or not.
std::map<thread_id, int32> sPriorities;

thread_id current_tid()
{
	return thread_id(syscall(SYS_gettid));
}

bool thread_exists(thread_id thread)
{
	if (thread <= 0)
		return false;
	char path[64];
	// This directory lists only the threads of this process, so a thread id from another process
	// counts as missing.
	snprintf(path, sizeof(path), "/proc/self/task/%d", int(thread));
	struct stat st;
	return stat(path, &st) == 0;
}

// The platform's 1..120 onto Linux's 19..-20; 10 is nice 0.
int nice_for_priority(int32 priority)
{
	if (priority <= B_IDLE_PRIORITY)
		return 19;
	// Two nice steps for each priority step: 5 gives 10, and 1 gives 18, still ahead of idle's 19.
	if (priority < B_NORMAL_PRIORITY)
		return std::min(19, (B_NORMAL_PRIORITY - priority) * 2);
	// Half a step each, rounded down: 15 gives -3 and 20 gives -5. The cap of -10 keeps everything
	// here behind the real-time range.
	if (priority < B_REAL_TIME_DISPLAY_PRIORITY)
		return -std::min(10, (priority - B_NORMAL_PRIORITY + 1) / 2);
	// Starts at -15 for 100; 110 gives -17 and 120 reaches the limit of -20.
	return -std::min(20, 15 + (priority - B_REAL_TIME_DISPLAY_PRIORITY) / 4);
}

// The nice value the program was started with stands for B_NORMAL_PRIORITY,
// so a program run under nice stays below its starter.
int base_nice()
{
	static int base = 0;
	static std::once_flag once;
	std::call_once(once, [] {
		// getpriority may return -1 as a valid nice value, so only errno tells a failure, and it
		// has to be cleared first.
		errno = 0;
		int value = getpriority(PRIO_PROCESS, id_t(getpid()));
		base = errno == 0 ? value : 0;
	});
	return base;
}

void apply_priority(thread_id thread, int32 priority)
{
	// base_nice is evaluated before setpriority, so the first call records the starting value
	// before it can be changed here. Under a base of 10, priority 1 would give 28 and is clamped
	// to 19. On Linux, PRIO_PROCESS with a thread id affects that one thread.
	int nice = std::clamp(base_nice() + nice_for_priority(priority), -20, 19);
	// Raising needs a privilege we rarely have; the recorded value still counts.
	setpriority(PRIO_PROCESS, id_t(thread), nice);
}

void* thread_entry(void* argument)
{
	std::shared_ptr<Thread>* holder = (std::shared_ptr<Thread>*)argument;
	// Takes its own reference before freeing the holder that spawn_thread allocated; from here on
	// the thread keeps its record alive itself.
	std::shared_ptr<Thread> thread = *holder;
	delete holder;

	{
		std::unique_lock<std::mutex> guard(thread->lock);
		// Only the new thread can ask for its own Linux id; spawn_thread is blocked until it is
		// set here.
		thread->id = current_tid();
		thread->changed.notify_all();
		thread->changed.wait(guard, [&] { return thread->state != State::kSuspended; });
		if (thread->state == State::kKilled)
			return NULL;
	}
	// Linux allows 16 bytes for a thread name including the terminator; a longer one would be
	// refused, not shortened.
	if (!thread->name.empty())
		pthread_setname_np(pthread_self(), thread->name.substr(0, 15).c_str());
	apply_priority(thread->id, thread->priority);

	status_t result = thread->function(thread->data);

	std::lock_guard<std::mutex> guard(thread->lock);
	thread->result = result;
	thread->state = State::kDone;
	thread->changed.notify_all();
	return NULL;
}

std::shared_ptr<Thread> find_spawned(thread_id id)
{
	std::lock_guard<std::mutex> guard(sLock);
	auto found = sThreads.find(id);
	return found != sThreads.end() ? found->second : nullptr;
}

} // namespace

thread_id find_thread(const char* name)
{
	if (name == NULL)
		return current_tid();
	std::lock_guard<std::mutex> guard(sLock);
	// The map is ordered by id, so among threads of the same name the lowest id wins.
	for (const auto& item : sThreads) {
		if (item.second->name == name)
			return item.first;
	}
	return B_NAME_NOT_FOUND;
}

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	if (function == NULL)
		return B_BAD_VALUE;
	auto thread = std::make_shared<Thread>();
	// Leaves room for the terminator in thread_info's name: at most 31 bytes are kept.
	thread->name = name != NULL ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : "";
	thread->function = function;
	thread->data = data;
	thread->priority = priority;

	auto* holder = new std::shared_ptr<Thread>(thread);
	uint64 key;
	if (ThreadTable::Start(thread_entry, holder, &key) != B_OK) {
		// thread_entry never ran, so the holder is still owned here.
		delete holder;
		return B_NO_MORE_THREADS;
	}

	thread_id id;
	{
		std::unique_lock<std::mutex> guard(thread->lock);
		thread->changed.wait(guard, [&] { return thread->id > 0; });
		id = thread->id;
		thread->key = key;
	}
	std::lock_guard<std::mutex> guard(sLock);
	sThreads[id] = thread;
	sPriorities[id] = priority;
	return id;
}

status_t resume_thread(thread_id id)
{
	std::shared_ptr<Thread> thread = find_spawned(id);
	if (thread == nullptr)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(thread->lock);
	if (thread->state != State::kSuspended)
		return B_BAD_THREAD_STATE;
	thread->state = State::kRunning;
	thread->changed.notify_all();
	return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* returnValue)
{
	std::shared_ptr<Thread> thread = find_spawned(id);
	if (thread == nullptr)
		return B_BAD_THREAD_ID;
	if (id == current_tid())
		return B_BAD_THREAD_ID;
	{
		std::unique_lock<std::mutex> guard(thread->lock);
		// Waiting for a thread that was never started starts it.
		if (thread->state == State::kSuspended) {
			// Without this, waiting for a thread nobody resumed would block forever.
			thread->state = State::kRunning;
			thread->changed.notify_all();
		}
		thread->changed.wait(guard, [&] {
			return thread->state == State::kDone || thread->state == State::kKilled;
		});
		// Another caller killed the thread while this one waited; its function never ran, so there
		// is no result to hand out.
		if (thread->state == State::kKilled) {
			std::lock_guard<std::mutex> tableGuard(sLock);
			sThreads.erase(id);
			sPriorities.erase(id);
			return B_BAD_THREAD_ID;
		}
		if (returnValue != NULL)
			*returnValue = thread->result;
	}
	// What the thread holds of Qt is freed as it exits, after its function.
	ThreadTable::Join(thread->key);
	std::lock_guard<std::mutex> guard(sLock);
	sThreads.erase(id);
	sPriorities.erase(id);
	return B_OK;
}

status_t kill_thread(thread_id id)
{
	std::shared_ptr<Thread> thread = find_spawned(id);
	if (thread == nullptr)
		return thread_exists(id) ? status_t(B_NOT_ALLOWED) : status_t(B_BAD_THREAD_ID);
	std::lock_guard<std::mutex> guard(thread->lock);
	// Once the function may have begun, stopping it could leave locks held or data half changed,
	// so only a parked thread is dropped. Waking it with kKilled makes thread_entry return without
	// calling the function.
	if (thread->state != State::kSuspended)
		return B_NOT_ALLOWED;
	thread->state = State::kKilled;
	thread->changed.notify_all();
	std::lock_guard<std::mutex> tableGuard(sLock);
	sThreads.erase(id);
	sPriorities.erase(id);
	return B_OK;
}

status_t rename_thread(thread_id id, const char* newName)
{
	if (newName == NULL)
		return B_BAD_VALUE;
	std::shared_ptr<Thread> thread = find_spawned(id);
	if (thread == nullptr)
		return thread_exists(id) ? status_t(B_NOT_ALLOWED) : status_t(B_BAD_THREAD_ID);
	std::lock_guard<std::mutex> guard(sLock);
	thread->name = std::string(newName).substr(0, B_OS_NAME_LENGTH - 1);
	return B_OK;
}

status_t set_thread_priority(thread_id id, int32 newPriority)
{
	if (!thread_exists(id))
		return B_BAD_THREAD_ID;
	// Out-of-range values are clamped, not refused: 200 becomes 120.
	if (newPriority < B_IDLE_PRIORITY || newPriority > B_REAL_TIME_PRIORITY)
		newPriority = newPriority < B_IDLE_PRIORITY ? B_IDLE_PRIORITY : B_REAL_TIME_PRIORITY;
	int32 previous;
	{
		std::lock_guard<std::mutex> guard(sLock);
		auto found = sPriorities.find(id);
		// A thread whose priority was never recorded counts as B_NORMAL_PRIORITY.
		previous = found != sPriorities.end() ? found->second : B_NORMAL_PRIORITY;
		sPriorities[id] = newPriority;
		auto spawned = sThreads.find(id);
		// thread_entry applies this field when a suspended thread is resumed, so it must follow
		// the change.
		if (spawned != sThreads.end())
			spawned->second->priority = newPriority;
	}
	apply_priority(id, newPriority);
	return previous;
}

status_t get_thread_info(thread_id id, thread_info* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	if (!thread_exists(id))
		return B_BAD_THREAD_ID;
	memset(info, 0, sizeof(*info));
	info->thread = id;
	info->team = team_id(getpid());
	info->state = B_THREAD_RUNNING;
	info->priority = B_NORMAL_PRIORITY;
	std::shared_ptr<Thread> thread = find_spawned(id);
	{
		std::lock_guard<std::mutex> guard(sLock);
		auto found = sPriorities.find(id);
		if (found != sPriorities.end())
			info->priority = found->second;
		if (thread != nullptr)
			snprintf(info->name, sizeof(info->name), "%s", thread->name.c_str());
	}
	if (thread != nullptr) {
		std::lock_guard<std::mutex> guard(thread->lock);
		// Only suspension is told apart; a thread that is blocked or asleep is still reported as
		// running.
		if (thread->state == State::kSuspended)
			info->state = B_THREAD_SUSPENDED;
	} else {
		char path[64];
		snprintf(path, sizeof(path), "/proc/self/task/%d/comm", int(id));
		if (FILE* file = fopen(path, "r")) {
			// The kernel ends the name with a newline, which is cut off.
			if (fgets(info->name, sizeof(info->name), file) != NULL)
				info->name[strcspn(info->name, "\n")] = '\0';
			fclose(file);
		}
	}
	return B_OK;
}
