#include <Locker.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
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

struct BLocker::Data {
	std::string name;
	mutable std::mutex mutex;
	std::condition_variable released;
	thread_id owner = -1;
	int32 count = 0;
	int32 waiting = 0;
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
	if (fData->owner != -1) {
		if (timeout <= 0)
			return B_WOULD_BLOCK;
		fData->waiting++;
		auto free = [this] { return fData->owner == -1; };
		// Beyond a century the clock arithmetic would overflow; it is forever anyway.
		if (timeout >= kForever) {
			fData->released.wait(guard, free);
		} else if (!fData->released.wait_for(guard, std::chrono::microseconds(timeout), free)) {
			fData->waiting--;
			return B_TIMED_OUT;
		}
		fData->waiting--;
	}
	fData->owner = self;
	fData->count = 1;
	return B_OK;
}

void BLocker::Unlock()
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	// Only the holder may release; anything else is a caller's mistake.
	if (fData->owner != current_thread())
		return;
	if (--fData->count > 0)
		return;
	fData->owner = -1;
	fData->released.notify_one();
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
	return fData->count + fData->waiting;
}

sem_id BLocker::Sem() const
{
	return B_ERROR;
}

const char* BLocker::Name() const
{
	return fData->name.c_str();
}
