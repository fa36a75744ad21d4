// A recursive lock that a thread may take several times.
#ifndef _LOCKER_H
#define _LOCKER_H

#include <SupportDefs.h>

class BLocker
{
public:
	BLocker();
	BLocker(const char* name);
	BLocker(bool benaphoreStyle);
	BLocker(const char* name, bool benaphoreStyle);
	virtual ~BLocker();

	status_t InitCheck() const;

	bool Lock();
	// B_TIMED_OUT when the lock stays taken by another thread for timeout
	// microseconds; B_INFINITE_TIMEOUT waits as long as it takes.
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	// The holder's thread id, or -1 when nobody holds it.
	thread_id LockingThread() const;
	// True when the calling thread holds the lock.
	bool IsLocked() const;
	int32 CountLocks() const;
	int32 CountLockRequests() const;
	sem_id Sem() const;
	const char* Name() const;

private:
	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;

	struct Data;
	Data* fData;
};

#endif
