#include <Locker.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace
{

thread_id current_thread()
{
	return thread_id(gettid());
}

const bigtime_t kForever = bigtime_t(100) * 365 * 24 * 3600 * 1000000;

} // namespace

// Waiters queue up in arrival order and a release hands the lock straight to
// the first of them: a thread that releases and retakes it at once (a message
// loop) then lines up behind them instead of taking it back.
struct BLocker::Data {
	struct Waiter {
		thread_id thread;
		bool granted = false;
		std::condition_variable wake;
	};

	std::string name;
	mutable std::mutex mutex;
	std::deque<Waiter*> waiters;
	thread_id owner = -1;
	int32 count = 0;
};

BLocker::BLocker() : BLocker("some BLocker", true) {}

BLocker::BLocker(const char* name) : BLocker(name, true) {}

BLocker::BLocker(bool benaphoreStyle) : BLocker("some BLocker", benaphoreStyle) {}

BLocker::BLocker(const char* name, bool) : fData(new Data)
{
	fData->name = name != NULL ? name : "";
}

BLocker::~BLocker()
{
	delete fData;
}

status_t BLocker::InitCheck() const
{
	return B_OK;
}

bool BLocker::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
	thread_id self = current_thread();
	std::unique_lock<std::mutex> guard(fData->mutex);
	if (fData->owner == self) {
		fData->count++;
		return B_OK;
	}
	if (fData->owner == -1) {
		fData->owner = self;
		fData->count = 1;
		return B_OK;
	}
	if (timeout <= 0)
		return B_WOULD_BLOCK;

	Data::Waiter waiter;
	waiter.thread = self;
	fData->waiters.push_back(&waiter);
	auto granted = [&waiter] { return waiter.granted; };
	// Beyond a century the clock arithmetic would overflow; it is forever anyway.
	if (timeout >= kForever)
		waiter.wake.wait(guard, granted);
	else
		waiter.wake.wait_for(guard, std::chrono::microseconds(timeout), granted);
	// A hand-off that came with the timeout still counts: the lock is ours.
	if (waiter.granted)
		return B_OK;
	for (auto it = fData->waiters.begin(); it != fData->waiters.end(); ++it) {
		if (*it == &waiter) {
			fData->waiters.erase(it);
			break;
		}
	}
	return B_TIMED_OUT;
}

void BLocker::Unlock()
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	// Only the holder may release; anything else is a caller's mistake.
	if (fData->owner != current_thread())
		return;
	if (--fData->count > 0)
		return;
	if (fData->waiters.empty()) {
		fData->owner = -1;
		return;
	}
	Data::Waiter* next = fData->waiters.front();
	fData->waiters.pop_front();
	fData->owner = next->thread;
	fData->count = 1;
	next->granted = true;
	next->wake.notify_one();
}

thread_id BLocker::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	return fData->owner;
}

bool BLocker::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	return fData->owner == current_thread();
}

int32 BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	return fData->count;
}

int32 BLocker::CountLockRequests() const
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	return fData->count + int32(fData->waiters.size());
}

sem_id BLocker::Sem() const
{
	return B_ERROR;
}

const char* BLocker::Name() const
{
	return fData->name.c_str();
}
