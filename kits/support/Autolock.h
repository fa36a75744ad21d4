// Holds a lock for the life of a scope.
#ifndef _AUTOLOCK_H
#define _AUTOLOCK_H

#include <Locker.h>
#include <Looper.h>

// Takes the lock on construction and releases it on destruction, or earlier through Unlock, which
// does nothing the second time. A NULL pointer or a failed Lock leaves it unlocked, so check
// IsLocked before touching what the lock guards.
class BAutolock
{
public:
	BAutolock(BLocker* locker) : fLocker(locker), fLooper(NULL), fIsLocked(locker && locker->Lock())
	{
	}
	BAutolock(BLocker& locker) : fLocker(&locker), fLooper(NULL), fIsLocked(locker.Lock()) {}
	BAutolock(BLooper* looper) : fLocker(NULL), fLooper(looper), fIsLocked(looper && looper->Lock())
	{
	}
	~BAutolock() { Unlock(); }

	bool IsLocked() const { return fIsLocked; }

	void Unlock()
	{
		if (!fIsLocked)
			return;
		fIsLocked = false;
		if (fLooper != NULL)
			fLooper->Unlock();
		else
			fLocker->Unlock();
	}

private:
	BAutolock(const BAutolock&) = delete;
	BAutolock& operator=(const BAutolock&) = delete;

	BLocker* fLocker;
	BLooper* fLooper;
	bool fIsLocked;
};

#endif
