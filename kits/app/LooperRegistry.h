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

// What a looper shares with the senders; it outlives the looper object.
struct LooperPort {
	BLocker lock;
	BMessageQueue queue;
	std::mutex mutex;
	std::condition_variable changed;
	int32 id = 0;
	int32 capacity = 0;
	int32 queued = 0;    // messages added and not yet taken by the loop
	bool closed = false; // no message is accepted any more
	bool alive = true;   // the looper object exists; guarded by the registry
	bool ended = false;  // the loop thread has finished
	uint64 threadKey = 0; // the loop thread in the ThreadTable, set as it ends
	// Set by the registry as the loop starts; read by any thread without it.
	std::atomic<thread_id> thread{-1};
	BLooper* looper = NULL;

	// Takes the message in every case.
	status_t Push(BMessage* message, bigtime_t timeout, bool ignoreCapacity);
	// Waits for the next message.
	BMessage* Pop();
	void Close();
	// Returns once the loop thread is gone, exit and all.
	void WaitUntilEnded();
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
