// Kits-internal: the threads the kits start, until someone has joined them.
// A thread that painted or measured text holds Qt's data for it (its thread
// data, its font cache), which Qt frees as the thread exits, after the thread
// function has returned. Only a join tells that this is over, and it must be
// over before Qt's own globals go away, so these threads are never detached:
// who waits for one joins it, and the rest are joined before the process
// tears Qt down (the end of BApplication::Run, exit).
#ifndef _THREAD_TABLE_H
#define _THREAD_TABLE_H

#include <SupportDefs.h>

namespace BPrivate
{

class ThreadTable
{
public:
	// Runs entry(data) on a new thread, named by *key until it is joined.
	// Threads that have exited unjoined meanwhile are joined first.
	static status_t Start(void* (*entry)(void*), void* data, uint64* key);
	// The calling thread's key; 0 when the table did not start it.
	static uint64 Current();
	// The calling thread has begun to end: JoinEnding waits for it from now on.
	static void MarkEnding();
	// Returns once the thread is gone, at once when it was joined already.
	static void Join(uint64 key);
	// Joins every thread that has begun to end, waiting up to timeout for
	// each, which only a thread that hangs in its ending takes.
	static void JoinEnding(bigtime_t timeout);
	// Threads not joined yet.
	static int32 CountThreads();
};

} // namespace BPrivate

#endif
