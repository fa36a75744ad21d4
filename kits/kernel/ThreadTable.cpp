#include <ThreadTable.h>

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace BPrivate
{

namespace
{

enum class State { kRunning, kEnding, kDone };

struct Entry {
	pthread_t handle;
	State state = State::kRunning;
	bool joining = false;
};

struct Table {
	std::mutex lock;
	std::condition_variable changed;
	std::map<uint64, Entry> threads;
	uint64 nextKey = 1;
	// Entries past kRunning, not joined yet.
	int32 ending = 0;
};

// Never destroyed: threads may still end while static objects go away.
Table& table()
{
	static Table* sTable = new Table;
	return *sTable;
}

thread_local uint64 tKey = 0;

const bigtime_t kExitTimeout = 10000000;

void join_at_exit()
{
	ThreadTable::JoinEnding(kExitTimeout);
}

void set_state_locked(Table& t, uint64 key, State state)
{
	auto found = t.threads.find(key);
	if (found == t.threads.end() || found->second.state >= state)
		return;
	if (found->second.state == State::kRunning) {
		// An exit handler runs before the static destructors registered
		// ahead of it, Qt's among them, which this thread has made by now.
		if (t.ending == 0)
			atexit(join_at_exit);
		t.ending++;
	}
	found->second.state = state;
	t.changed.notify_all();
}

void forget_locked(Table& t, uint64 key)
{
	auto found = t.threads.find(key);
	if (found == t.threads.end())
		return;
	if (found->second.state != State::kRunning)
		t.ending--;
	t.threads.erase(found);
	t.changed.notify_all();
}

struct Launch {
	void* (*entry)(void*);
	void* data;
	uint64 key;
};

void* trampoline(void* argument)
{
	Launch start = *static_cast<Launch*>(argument);
	delete static_cast<Launch*>(argument);
	tKey = start.key;
	void* result = start.entry(start.data);
	Table& t = table();
	std::lock_guard<std::mutex> guard(t.lock);
	set_state_locked(t, start.key, State::kDone);
	return result;
}

enum class Wait { kForever, kUntil, kNot };

// Joins the threads picked (marked joining by the caller); those not joined,
// because they have not ended by the deadline, are left for another try.
void join_picked(Table& t, std::unique_lock<std::mutex>& guard,
                 const std::vector<std::pair<uint64, pthread_t>>& picked, Wait wait,
                 const timespec* deadline = NULL)
{
	guard.unlock();
	std::vector<std::pair<uint64, bool>> results;
	for (const auto& item : picked) {
		int error;
		if (wait == Wait::kForever)
			error = pthread_join(item.second, NULL);
		else if (wait == Wait::kUntil)
			error = pthread_timedjoin_np(item.second, NULL, deadline);
		else
			error = pthread_tryjoin_np(item.second, NULL);
		results.emplace_back(item.first, error == 0);
	}
	guard.lock();
	for (const auto& result : results) {
		if (result.second) {
			forget_locked(t, result.first);
			continue;
		}
		auto found = t.threads.find(result.first);
		if (found != t.threads.end())
			found->second.joining = false;
	}
	t.changed.notify_all();
}

// Every thread not joined yet in one of the given states, marked joining.
std::vector<std::pair<uint64, pthread_t>> pick_locked(Table& t, bool withEnding)
{
	std::vector<std::pair<uint64, pthread_t>> picked;
	for (auto& item : t.threads) {
		Entry& entry = item.second;
		if (entry.joining || item.first == tKey || entry.state == State::kRunning)
			continue;
		if (entry.state == State::kEnding && !withEnding)
			continue;
		entry.joining = true;
		picked.emplace_back(item.first, entry.handle);
	}
	return picked;
}

} // namespace

status_t ThreadTable::Start(void* (*entry)(void*), void* data, uint64* key)
{
	Table& t = table();
	std::unique_lock<std::mutex> guard(t.lock);
	// Threads past their function that have exited meanwhile; the starter
	// never waits here, whatever it holds.
	auto done = pick_locked(t, false);
	if (!done.empty())
		join_picked(t, guard, done, Wait::kNot);

	uint64 newKey = t.nextKey++;
	Launch* start = new Launch{entry, data, newKey};
	Entry& added = t.threads[newKey];
	// The new thread waits for the lock before it may end, so its entry is
	// complete by then.
	int error = pthread_create(&added.handle, NULL, trampoline, start);
	if (error != 0) {
		t.threads.erase(newKey);
		delete start;
		return B_NO_MORE_THREADS;
	}
	if (key != NULL)
		*key = newKey;
	return B_OK;
}

uint64 ThreadTable::Current()
{
	return tKey;
}

void ThreadTable::MarkEnding()
{
	if (tKey == 0)
		return;
	Table& t = table();
	std::lock_guard<std::mutex> guard(t.lock);
	set_state_locked(t, tKey, State::kEnding);
}

void ThreadTable::Join(uint64 key)
{
	if (key == 0 || key == tKey)
		return;
	Table& t = table();
	std::unique_lock<std::mutex> guard(t.lock);
	while (true) {
		auto found = t.threads.find(key);
		if (found == t.threads.end())
			return;
		if (!found->second.joining) {
			found->second.joining = true;
			join_picked(t, guard, {{key, found->second.handle}}, Wait::kForever);
			continue;
		}
		t.changed.wait(guard);
	}
}

void ThreadTable::JoinEnding(bigtime_t timeout)
{
	timespec deadline;
	clock_gettime(CLOCK_REALTIME, &deadline);
	deadline.tv_sec += time_t(timeout / 1000000);
	deadline.tv_nsec += long(timeout % 1000000) * 1000;
	if (deadline.tv_nsec >= 1000000000) {
		deadline.tv_sec++;
		deadline.tv_nsec -= 1000000000;
	}
	Table& t = table();
	std::unique_lock<std::mutex> guard(t.lock);
	auto picked = pick_locked(t, true);
	if (!picked.empty())
		join_picked(t, guard, picked, Wait::kUntil, &deadline);
	// Those another thread is joining meanwhile.
	auto until = std::chrono::system_clock::time_point(
	    std::chrono::duration_cast<std::chrono::system_clock::duration>(
	        std::chrono::seconds(deadline.tv_sec) + std::chrono::nanoseconds(deadline.tv_nsec)));
	t.changed.wait_until(guard, until, [&] {
		for (const auto& item : t.threads) {
			if (item.second.joining && item.second.state != State::kRunning && item.first != tKey)
				return false;
		}
		return true;
	});
}

int32 ThreadTable::CountThreads()
{
	Table& t = table();
	std::lock_guard<std::mutex> guard(t.lock);
	return int32(t.threads.size());
}

} // namespace BPrivate
