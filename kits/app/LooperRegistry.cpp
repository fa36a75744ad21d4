/*
 * Connects senders to loopers: senders push messages into a port shared by reference count, and
 * the loop thread pops them. The registry maps looper ids, loop threads and handler tokens to live
 * objects under one mutex, so an old address finds nothing once its object is removed. Push
 * reserves a place under the port's mutex, adds the message with that mutex released, then turns
 * the reservation into the queued count that Pop waits for. Where both are needed, the registry's
 * mutex comes before a port's.
 */
#include <LooperRegistry.h>

#include <unistd.h>

#include <chrono>
#include <map>

#include <Message.h>
#include <MessagePrivate.h>
#include <ThreadTable.h>

namespace BPrivate
{

namespace
{

// Beyond a century counts as infinite (and keeps the clock from overflowing).
const bigtime_t kForever = bigtime_t(100) * 365 * 24 * 3600 * 1000000;

} // namespace

// The port's mutex is never held while the queue's lock is taken, so code
// that holds MessageQueue()'s lock may still post. A sender let in counts as
// arriving until its message is in the queue, so the capacity holds also for
// senders that come at the same time.
status_t LooperPort::Push(BMessage* message, bigtime_t timeout, Overflow overflow)
{
	const bool marker = BMessage::Private(message).IsQuitMarker();
	const thread_id self = thread_id(gettid());
	{
		std::unique_lock<std::mutex> guard(mutex);
		// Turns false once the port is closed or quitting, so waiting senders wake up and reach
		// the check below that gives them B_BAD_PORT_ID. With capacity 200, 198 queued and 2
		// arriving count as full.
		auto full = [this] { return !closed && !quitting && queued + arriving >= capacity; };
		if (!marker && full() && overflow == Overflow::Replace) {
			guard.unlock();
			if (_Replace(message))
				return B_OK;
			// With nothing to replace, the message goes in over the capacity, but only after the
			// check for closed and quitting below, as that may have changed while the mutex was
			// free.
			guard.lock();
		} else if (!marker && full() && overflow == Overflow::Wait) {
			const bool forever = timeout >= kForever;
			const bool own = thread == self;
			bool letIn = false;
			// Only this thread makes room, so an endless wait here would never end; a queue of 200
			// grows to 201 instead.
			if (forever && own) {
				letIn = true;
			} else if (forever) {
				// Not under the port's mutex: the registry's comes first.
				guard.unlock();
				letIn = Registry::Default().HoldsLooperLock(self);
				guard.lock();
			} else if (own || timeout <= 0) {
				delete message;
				return B_WOULD_BLOCK;
			}
			if (!letIn) {
				auto room = [&] { return !full(); };
				if (forever) {
					changed.wait(guard, room);
				} else if (!changed.wait_for(guard, std::chrono::microseconds(timeout), room)) {
					delete message;
					return B_TIMED_OUT;
				}
			}
		}
		if (closed || (quitting && !marker)) {
			delete message;
			return B_BAD_PORT_ID;
		}
		if (marker) {
			quitting = true;
			// Whoever waits for room learns that none will come.
			changed.notify_all();
		}
		// Reserved under the same lock as the test for room; otherwise two senders could both take
		// the last place.
		arriving++;
	}
	queue.AddMessage(message);
	// Both counts change in one step, so their sum stays the same and no other sender sees a free
	// place that is not there.
	std::lock_guard<std::mutex> guard(mutex);
	arriving--;
	queued++;
	changed.notify_all();
	return B_OK;
}

// Searches from the newest message back and overwrites the match where it stands, so its place in
// the queue and the queued count stay as they are. The message is used up only when this returns
// true; on false the caller still owns it.
bool LooperPort::_Replace(BMessage* message)
{
	BMessage::Private access(message);
	if (!queue.Lock())
		return false;
	BMessage* found = NULL;
	for (int32 i = queue.CountMessages() - 1; i >= 0 && found == NULL; i--) {
		BMessage* candidate = queue.FindMessage(i);
		BMessage::Private other(candidate);
		if (candidate->what == message->what && other.Target() == access.Target() &&
		    !other.IsQuitMarker())
			found = candidate;
	}
	if (found != NULL) {
		// Assigning keeps the fields; the delivery data is the sender's too.
		*found = *message;
		// Assignment leaves the target at B_NULL_TOKEN and the reply address at its default;
		// without these two lines the message would go to the preferred handler.
		BMessage::Private(found).SetTarget(access.Target());
		BMessage::Private(found).SetReplyTo(access.ReplyTo());
	}
	queue.Unlock();
	if (found != NULL)
		delete message;
	return found != NULL;
}

BMessage* LooperPort::Pop()
{
	while (true) {
		{
			std::unique_lock<std::mutex> guard(mutex);
			changed.wait(guard, [this] { return queued > 0; });
			// Counted down before the queue is read: if 2 are counted but one was taken elsewhere,
			// one round finds nothing and the loop goes back to waiting.
			queued--;
			changed.notify_all();
		}
		// NULL when someone took it out through MessageQueue() meanwhile.
		BMessage* message = queue.NextMessage();
		if (message != NULL)
			return message;
	}
}

void LooperPort::Close()
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		closed = true;
		changed.notify_all();
	}
	while (BMessage* message = queue.NextMessage())
		delete message;
}

void LooperPort::WaitUntilEnded()
{
	uint64 key;
	{
		std::unique_lock<std::mutex> guard(mutex);
		changed.wait(guard, [this] { return ended; });
		key = threadKey;
	}
	// Qt frees what the thread held of it as the thread exits; whoever waits
	// may quit the process next.
	ThreadTable::Join(key);
}

struct Registry::Data {
	std::mutex mutex;
	std::map<int32, PortRef> loopers;
	std::map<thread_id, int32> threads;
	struct HandlerEntry {
		BHandler* handler;
		int32 looperId;
	};
	std::map<int32, HandlerEntry> handlers;
	int32 nextLooperId = 1;
	int32 nextToken = 1;
};

Registry::Registry() : fData(new Data) {}

Registry& Registry::Default()
{
	// Never destroyed: loopers may still run while static objects go away.
	static Registry* registry = new Registry;
	return *registry;
}

int32 Registry::AddLooper(const PortRef& port)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	int32 id = fData->nextLooperId++;
	port->id = id;
	fData->loopers[id] = port;
	return id;
}

void Registry::RemoveLooper(int32 id)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->loopers.find(id);
	if (it == fData->loopers.end())
		return;
	// Senders may still hold a PortRef after the erase, so the port itself must say that its
	// looper is gone.
	it->second->alive = false;
	it->second->looper = NULL;
	if (it->second->thread >= 0)
		fData->threads.erase(it->second->thread);
	fData->loopers.erase(it);
}

PortRef Registry::PortFor(int32 id)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->loopers.find(id);
	return it == fData->loopers.end() ? PortRef() : it->second;
}

BLooper* Registry::LooperFor(int32 id)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->loopers.find(id);
	return it == fData->loopers.end() ? NULL : it->second->looper;
}

void Registry::SetThread(int32 id, thread_id thread)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->loopers.find(id);
	if (it == fData->loopers.end())
		return;
	it->second->thread = thread;
	fData->threads[thread] = id;
}

void Registry::ClearThread(int32 id)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->loopers.find(id);
	if (it == fData->loopers.end() || it->second->thread < 0)
		return;
	fData->threads.erase(it->second->thread);
}

bool Registry::HoldsLooperLock(thread_id thread)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	for (const auto& entry : fData->loopers) {
		if (entry.second->lock.LockingThread() == thread)
			return true;
	}
	return false;
}

BLooper* Registry::LooperForThread(thread_id thread)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto t = fData->threads.find(thread);
	if (t == fData->threads.end())
		return NULL;
	auto it = fData->loopers.find(t->second);
	return it == fData->loopers.end() ? NULL : it->second->looper;
}

int32 Registry::AddHandler(BHandler* handler)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	int32 token = fData->nextToken++;
	fData->handlers[token] = Data::HandlerEntry{handler, 0};
	return token;
}

void Registry::RemoveHandler(int32 token)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	fData->handlers.erase(token);
}

void Registry::SetHandlerLooper(int32 token, int32 looperId)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->handlers.find(token);
	if (it != fData->handlers.end())
		it->second.looperId = looperId;
}

int32 Registry::HandlerLooper(int32 token)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->handlers.find(token);
	return it == fData->handlers.end() ? -1 : it->second.looperId;
}

// A handler in no looper is stored with looperId 0, so 0 is refused outright; otherwise asking for
// 0 would find it.
BHandler* Registry::HandlerFor(int32 token, int32 looperId)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->handlers.find(token);
	if (it == fData->handlers.end() || it->second.looperId != looperId || looperId == 0)
		return NULL;
	return it->second.handler;
}

// Command, delivery and source must all match. A filter for any command with B_PROGRAMMED_DELIVERY
// and B_LOCAL_SOURCE, say, passes over a dropped message at the delivery test and a remote one at
// the source test.
bool filter_applies(const BMessageFilter* filter, const BMessage* message)
{
	if (!filter->FiltersAnyCommand() && filter->Command() != message->what)
		return false;
	switch (filter->MessageDelivery()) {
	case B_DROPPED_DELIVERY:
		if (!message->WasDropped())
			return false;
		break;
	case B_PROGRAMMED_DELIVERY:
		if (message->WasDropped())
			return false;
		break;
	default:
		break;
	}
	switch (filter->MessageSource()) {
	case B_REMOTE_SOURCE:
		return message->IsSourceRemote();
	case B_LOCAL_SOURCE:
		return !message->IsSourceRemote();
	default:
		return true;
	}
}

} // namespace BPrivate
