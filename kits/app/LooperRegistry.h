// Kits-internal: the table of live loopers and handlers behind messengers.
// Loopers are known by id and handlers by token, so an address that outlives
// its object finds nothing instead of freed memory.
#ifndef _LOOPER_REGISTRY_H
#define _LOOPER_REGISTRY_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <Locker.h>
#include <MessageFilter.h>
#include <MessageQueue.h>

class BLooper;
class BHandler;
class BMessage;

namespace BPrivate
{

// What a sender does when the queue is full.
enum class Overflow {
	// Waits for room up to the timeout; see Push.
	Wait,
	// Goes in over the capacity: a sender that must never wait (the display).
	Accept,
	// Takes the place of the newest queued message with the same command and
	// target, which it makes out of date (a window's new frame); else Accept.
	Replace
};

// What a looper shares with the senders; it outlives the looper object.
struct LooperPort {
	BLocker lock;
	BMessageQueue queue;
	std::mutex mutex;
	std::condition_variable changed;
	int32 id = 0;
	int32 capacity = 0;
	int32 queued = 0;      // messages added and not yet taken by the loop
	int32 arriving = 0;    // messages let in and on their way into the queue
	bool quitting = false; // the quit is queued; nothing more is taken
	bool closed = false;   // no message is accepted any more
	bool alive = true;     // the looper object exists; guarded by the registry
	bool ended = false;    // the loop thread has finished
	uint64 threadKey = 0;  // the loop thread in the ThreadTable, set as it ends
	// Set by the registry as the loop starts; read by any thread without it.
	std::atomic<thread_id> thread{-1};
	BLooper* looper = NULL;

	// Takes the message in every case. A full queue (capacity messages) makes
	// an Overflow::Wait sender wait for room: with timeout 0 it gets
	// B_WOULD_BLOCK at once, with a finite one B_TIMED_OUT when no room came,
	// with B_INFINITE_TIMEOUT it waits until there is room. Senders that could
	// only wait for themselves do not wait: the loop's own thread gets
	// B_WOULD_BLOCK for a finite timeout and is let in for an infinite one, and
	// so is a thread that holds any looper's lock for an infinite one (its
	// target might want that lock). The quit marker is always let in; from
	// then on, and once closed, senders (waiting ones too) get B_BAD_PORT_ID.
	status_t Push(BMessage* message, bigtime_t timeout, Overflow overflow = Overflow::Wait);
	// Waits for the next message.
	BMessage* Pop();
	void Close();
	// Returns once the loop thread is gone, exit and all.
	void WaitUntilEnded();

private:
	bool _Replace(BMessage* message);
};

typedef std::shared_ptr<LooperPort> PortRef;

class Registry
{
public:
	static Registry& Default();

	int32 AddLooper(const PortRef& port);
	void RemoveLooper(int32 id);
	PortRef PortFor(int32 id);
	// The looper while it exists; only safe to use with its lock held.
	BLooper* LooperFor(int32 id);
	void SetThread(int32 id, thread_id thread);
	// Thread ids come back after a thread ends; forget the ended one.
	void ClearThread(int32 id);
	BLooper* LooperForThread(thread_id thread);
	// Whether the thread holds the lock of any looper.
	bool HoldsLooperLock(thread_id thread);

	int32 AddHandler(BHandler* handler);
	void RemoveHandler(int32 token);
	void SetHandlerLooper(int32 token, int32 looperId);
	// 0 when the handler is in no looper; -1 when the token is unknown.
	int32 HandlerLooper(int32 token);
	// The handler if it belongs to looperId.
	BHandler* HandlerFor(int32 token, int32 looperId);

private:
	struct Data;
	Registry();
	Data* fData;
};

// Whether a filter wants to see a message, from its command, delivery and source.
bool filter_applies(const BMessageFilter* filter, const BMessage* message);

} // namespace BPrivate

class BHandler::Private
{
public:
	Private(const BHandler* handler) : fHandler(const_cast<BHandler*>(handler)) {}

	int32 Token() const;
	void SetLooper(BLooper* looper, int32 looperId);

private:
	BHandler* fHandler;
};

class BMessageFilter::Private
{
public:
	Private(BMessageFilter* filter) : fFilter(filter) {}

	void SetOwner(BHandler* owner);
	BHandler* Owner() const;

private:
	BMessageFilter* fFilter;
};

// Filter lists owned by a handler or a looper.
void delete_filter_list(BList* filters);
// Makes owner the owner of every filter of the list.
void adopt_filter_list(BList* filters, BHandler* owner);

#endif
