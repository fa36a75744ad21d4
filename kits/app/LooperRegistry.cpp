#include <LooperRegistry.h>

#include <chrono>
#include <map>

#include <Message.h>
#include <MessagePrivate.h>
#include <ThreadTable.h>

namespace BPrivate
{

// The port's mutex is never held while the queue's lock is taken, so code
// that holds MessageQueue()'s lock may still post.
status_t LooperPort::Push(BMessage* message, bigtime_t timeout, bool ignoreCapacity)
{
	{
		std::unique_lock<std::mutex> guard(mutex);
		auto room = [this] { return closed || capacity <= 0 || queued < capacity; };
		// An infinite wait could hang a sender behind a stuck looper for good,
		// so only a bounded send waits for room; others let the queue grow.
		// Beyond a century counts as infinite (and keeps the clock from overflowing).
		const bigtime_t kForever = bigtime_t(100) * 365 * 24 * 3600 * 1000000;
		if (!ignoreCapacity && timeout < kForever && !room()) {
			if (timeout <= 0) {
				delete message;
				return B_WOULD_BLOCK;
			}
			if (!changed.wait_for(guard, std::chrono::microseconds(timeout), room)) {
				delete message;
				return B_TIMED_OUT;
			}
		}
		if (closed) {
			delete message;
			return B_BAD_PORT_ID;
		}
	}
	queue.AddMessage(message);
	std::lock_guard<std::mutex> guard(mutex);
	queued++;
	changed.notify_all();
	return B_OK;
}

BMessage* LooperPort::Pop()
{
	while (true) {
		{
			std::unique_lock<std::mutex> guard(mutex);
			changed.wait(guard, [this] { return queued > 0; });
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

BHandler* Registry::HandlerFor(int32 token, int32 looperId)
{
	std::lock_guard<std::mutex> guard(fData->mutex);
	auto it = fData->handlers.find(token);
	if (it == fData->handlers.end() || it->second.looperId != looperId || looperId == 0)
		return NULL;
	return it->second.handler;
}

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
