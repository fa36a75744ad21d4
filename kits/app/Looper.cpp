/*
 * Runs a thread that takes messages from a port, locks the looper, passes each message through
 * filters and hands it to a handler. Posting puts a copy into the port; the loop pops it, finds
 * the target by token or preference, runs the common filters, then the target's own, and
 * dispatches. The port is shared and holds the queue and the lock, so it outlives the looper, and
 * code that may see the looper deleted keeps its own reference to it. Run() may succeed once;
 * Quit() ends the loop, and by default the loop thread then deletes the looper.
 */
#include <Looper.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <List.h>
#include <LooperRegistry.h>
#include <Message.h>
#include <MessageFilter.h>
#include <MessagePrivate.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <OS.h>
#include <ThreadTable.h>

using namespace BPrivate;

struct BLooper::Data {
	PortRef port;
	int32 id = 0;
	int32 priority = B_NORMAL_PRIORITY;
	bool running = false;
	// Set on the loop thread by a quit marker or by Quit(); _Loop tests it after each dispatch,
	// before giving up the lock.
	bool quitting = false;
	// Read from other threads too (a quitting application asks its windows).
	std::atomic<BMessage*> current{NULL};
	BHandler* preferred = NULL;
	BList handlers;
	BList* commonFilters = NULL;
};

namespace
{

thread_id current_thread()
{
	return thread_id(gettid());
}


// Runs the filters that want the message; NULL when one drops it or sends it
// to a handler outside this looper.
BHandler* apply_filters(BList* filters, BMessage* message, BHandler* target, BLooper* looper)
{
	if (filters == NULL)
		return target;
	// A filter may remove itself or others while it runs.
	BList snapshot(*filters);
	for (int32 i = 0; i < snapshot.CountItems() && target != NULL; i++) {
		BMessageFilter* filter = static_cast<BMessageFilter*>(snapshot.ItemAt(i));
		// HasItem comes before filter_applies because a filter removed by an earlier one may
		// already be deleted; the snapshot still holds its pointer, which must not be followed.
		if (filter == NULL || !filters->HasItem(filter) || !filter_applies(filter, message))
			continue;
		if (filter->Filter(message, &target) == B_SKIP_MESSAGE)
			return NULL;
		// Filter() may have changed the target. A handler of another looper is not covered by the
		// lock held here, so the message goes no further.
		if (target != NULL && target->Looper() != looper)
			return NULL;
	}
	return target;
}

} // namespace

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity) : BHandler(name)
{
	_Init(name, priority, portCapacity);
}

BLooper::BLooper(BMessage* archive) : BHandler(archive)
{
	int32 priority = B_NORMAL_PRIORITY;
	int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY;
	if (archive != NULL) {
		archive->FindInt32("_prio", &priority);
		archive->FindInt32("_port_cap", &capacity);
	}
	_Init(Name(), priority, capacity);
}

void BLooper::_Init(const char*, int32 priority, int32 portCapacity)
{
	fLooperData = new Data;
	fLooperData->priority = priority;
	fLooperData->port = std::make_shared<LooperPort>();
	fLooperData->port->capacity = portCapacity > 0 ? portCapacity : B_LOOPER_PORT_DEFAULT_CAPACITY;
	fLooperData->port->looper = this;
	fLooperData->id = Registry::Default().AddLooper(fLooperData->port);

	// The looper is its own first handler, at index 0, so messages can be aimed at it like at any
	// other. SetLooper needs the id and so must follow AddLooper.
	fLooperData->handlers.AddItem(static_cast<BHandler*>(this));
	BHandler::Private(this).SetLooper(this, fLooperData->id);
}

BLooper::~BLooper()
{
	// This copy keeps the port, and the lock in it, alive past the deletion of fLooperData.
	PortRef port = fLooperData->port;
	port->Close();
	// Unregister before the lock is released below: a thread waiting in LockWithTimeout then gets
	// the lock, finds no port for the id and returns B_BAD_VALUE.
	Registry::Default().RemoveLooper(fLooperData->id);

	for (int32 i = 0; i < fLooperData->handlers.CountItems(); i++) {
		BHandler* handler = static_cast<BHandler*>(fLooperData->handlers.ItemAt(i));
		// Handlers are detached, not deleted. The looper is in this list too, so ~BHandler later
		// finds no looper and does not try to lock one.
		BHandler::Private(handler).SetLooper(NULL, 0);
		if (handler != this && handler->NextHandler() == this)
			handler->SetNextHandler(NULL);
	}
	fLooperData->handlers.MakeEmpty();
	delete_filter_list(fLooperData->commonFilters);
	delete fLooperData->current.load();

	// Whoever waits for the lock finds the looper gone once we let go.
	while (port->lock.IsLocked())
		port->lock.Unlock();
	delete fLooperData;
}

BArchivable* BLooper::Instantiate(BMessage*)
{
	return NULL;
}

status_t BLooper::Archive(BMessage* archive, bool deep) const
{
	status_t status = BHandler::Archive(archive, deep);
	if (status != B_OK)
		return status;
	status = archive->AddInt32("_prio", fLooperData->priority);
	if (status != B_OK)
		return status;
	return archive->AddInt32("_port_cap", fLooperData->port->capacity);
}

// #pragma mark - posting

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, NULL, NULL);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, NULL, NULL);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == NULL)
		return B_BAD_VALUE;
	// A handler that has left, or sits in another looper, is refused here; one that leaves after
	// posting is caught in _DispatchOne.
	if (handler != NULL && handler->Looper() != this)
		return B_MISMATCHED_VALUES;

	BMessenger reply;
	if (replyTo != NULL) {
		status_t status = reply.SetTo(replyTo);
		if (status != B_OK)
			return status;
	}
	// The port gets its own copy, so the caller keeps the original and may pass one from the
	// stack.
	BMessage* copy = new BMessage(*message);
	BMessage::Private access(copy);
	// The message carries a token rather than a pointer, so a handler deleted while it is queued
	// is noticed. Without a handler, the preferred one is chosen at dispatch time, not now.
	access.SetTarget(handler != NULL ? BHandler::Private(handler).Token() : B_PREFERRED_TOKEN);
	access.SetReplyTo(reply);
	// From the loop thread itself this never waits for room (see Push).
	return fLooperData->port->Push(copy, B_INFINITE_TIMEOUT);
}

// #pragma mark - dispatching

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL || handler == NULL)
		return;
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_QUIT_REQUESTED:
		if (QuitRequested())
			Quit();
		break;
	default:
		BHandler::MessageReceived(message);
		break;
	}
}

BMessage* BLooper::CurrentMessage() const
{
	return fLooperData->current;
}

BMessage* BLooper::DetachCurrentMessage()
{
	// The caller now owns the message: _DispatchOne no longer finds it in current and leaves it
	// undeleted.
	return fLooperData->current.exchange(NULL);
}

BMessageQueue* BLooper::MessageQueue() const
{
	return &fLooperData->port->queue;
}

bool BLooper::IsMessageWaiting() const
{
	return !fLooperData->port->queue.IsEmpty();
}

void BLooper::_DispatchOne(BMessage* message)
{
	BMessage::Private access(message);
	// A marker ends the loop without asking QuitRequested(), unlike an ordinary B_QUIT_REQUESTED,
	// which is dispatched like other messages.
	if (access.IsQuitMarker()) {
		fLooperData->quitting = true;
		delete message;
		return;
	}
	access.SetWasDelivered(true);

	BHandler* target;
	if (access.UsePreferredTarget()) {
		target = fLooperData->preferred != NULL ? fLooperData->preferred : this;
	} else {
		target = Registry::Default().HandlerFor(access.Target(), fLooperData->id);
		if (target == NULL) {
			// Its handler left or died after the message was sent.
			delete message;
			return;
		}
	}

	// Kept so that a dispatch nested inside another puts the outer message back when it is done.
	BMessage* previous = fLooperData->current;
	fLooperData->current = message;

	target = apply_filters(fLooperData->commonFilters, message, target, this);
	// A filter that redirects hands the message to the new target's filters too.
	for (int32 hops = 0; target != NULL && hops < 8; hops++) {
		BHandler* before = target;
		target = apply_filters(target->FilterList(), message, target, this);
		if (target == before)
			break;
	}
	if (target != NULL)
		DispatchMessage(message, target);

	// Compares pointers only, since a detached message may already have been deleted by its new
	// owner.
	if (fLooperData->current == message)
		delete message;
	fLooperData->current = previous;
}

void BLooper::_Loop()
{
	PortRef port = fLooperData->port;
	LoopStarted();
	while (true) {
		BMessage* message = port->Pop();
		// Fails when the looper has been unregistered; the popped message belongs to this thread,
		// so it is freed here.
		if (!Lock()) {
			delete message;
			break;
		}
		_DispatchOne(message);
		if (fLooperData->quitting)
			break; // with the lock held
		Unlock();
	}
	ThreadTable::MarkEnding();
	// Leaving through quitting arrives with the lock held, leaving through a failed Lock() does
	// not. Taken from the port directly, because Lock() would refuse an unregistered looper.
	if (!port->lock.IsLocked())
		port->lock.Lock();
	Registry::Default().ClearThread(port->id);
	port->Close();
	LoopEnded();
	// The looper may be gone now; only the shared port is touched.
	while (port->lock.IsLocked())
		port->lock.Unlock();
	// The end is announced last, after LoopEnded(), so a thread woken by it finds the looper's
	// cleanup done. Setting ended under the mutex keeps a waiter that checks it there from missing
	// the wakeup.
	std::lock_guard<std::mutex> guard(port->mutex);
	port->threadKey = ThreadTable::Current();
	port->ended = true;
	port->changed.notify_all();
}

void* BLooper::_ThreadEntry(void* data)
{
	BLooper* looper = static_cast<BLooper*>(data);
	looper->_Loop();
	return NULL;
}

// #pragma mark - handlers

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == NULL || handler->Looper() != NULL)
		return;
	fLooperData->handlers.AddItem(handler);
	BHandler::Private(handler).SetLooper(this, fLooperData->id);
	if (handler != this)
		handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	// The looper cannot remove itself; it stays in its own list until it is destroyed.
	if (handler == NULL || handler == this || handler->Looper() != this)
		return false;
	fLooperData->handlers.RemoveItem(handler);
	BHandler::Private(handler).SetLooper(NULL, 0);
	handler->SetNextHandler(NULL);
	// Otherwise _DispatchOne would send untargeted messages to a handler that has left and may be
	// deleted.
	if (fLooperData->preferred == handler)
		fLooperData->preferred = NULL;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return fLooperData->handlers.CountItems();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	return static_cast<BHandler*>(fLooperData->handlers.ItemAt(index));
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	return fLooperData->handlers.IndexOf(handler);
}

BHandler* BLooper::PreferredHandler() const
{
	return fLooperData->preferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler != NULL && handler->Looper() != this)
		return;
	fLooperData->preferred = handler;
}

// #pragma mark - running and quitting

thread_id BLooper::Run()
{
	// A successful start leaves running set for good, so a looper cannot be run a second time.
	if (fLooperData->running)
		return B_BAD_THREAD_STATE;

	// Lives on this call's stack and is shared with the new thread, so Run() must not return
	// before that thread has stored its id.
	struct Start {
		BLooper* looper;
		std::mutex mutex;
		std::condition_variable ready;
		thread_id thread = -1;
	} start;
	start.looper = this;

	auto entry = [](void* data) -> void* {
		Start* start = static_cast<Start*>(data);
		BLooper* looper = start->looper;
		thread_id self = current_thread();
		// Registered before the loop begins, because Quit() and WaitForThread() compare
		// port->thread with the caller to recognise the loop thread.
		Registry::Default().SetThread(looper->fLooperData->id, self);
		// Linux keeps 15 bytes of a thread's name; enough to tell loopers apart.
		if (looper->Name() != NULL)
			pthread_setname_np(pthread_self(), std::string(looper->Name()).substr(0, 15).c_str());
		set_thread_priority(self, looper->fLooperData->priority);
		{
			std::lock_guard<std::mutex> guard(start->mutex);
			start->thread = self;
			start->ready.notify_all();
		}
		// start is gone from here on.
		return BLooper::_ThreadEntry(looper);
	};

	// Set first: the first message may already call Quit.
	fLooperData->running = true;
	if (ThreadTable::Start(entry, &start, NULL) != B_OK) {
		fLooperData->running = false;
		return B_NO_MORE_THREADS;
	}

	std::unique_lock<std::mutex> guard(start.mutex);
	// The test covers a thread that reports before we start waiting, as well as spurious wakeups:
	// thread stays -1 until the id is stored.
	start.ready.wait(guard, [&] { return start.thread >= 0; });
	return start.thread;
}

void BLooper::Quit()
{
	PortRef port = fLooperData->port;
	// A failed lock means the looper is already unregistered, so there is nothing left to quit.
	if (!IsLocked() && !Lock())
		return;

	if (!fLooperData->running) {
		// No loop exists to do the deletion, so it happens here, and the destructor releases the
		// lock.
		delete this;
		return;
	}
	// Waiting for our own thread would never end. The flag lets the current dispatch finish;
	// messages still queued are not dispatched, whereas the marker sent from another thread lets
	// the loop handle those ahead of it.
	if (port->thread == current_thread()) {
		fLooperData->quitting = true;
		return;
	}

	BMessage* marker = new BMessage(B_QUIT_REQUESTED);
	BMessage::Private(marker).SetQuitMarker(true);
	// Let in over a full queue; from now on the port takes nothing else.
	port->Push(marker, B_INFINITE_TIMEOUT);
	// Give up every lock we hold so the loop can finish what is queued.
	while (port->lock.IsLocked())
		port->lock.Unlock();
	// The looper may be deleted by the time this returns, so callers must not use it afterwards.
	port->WaitUntilEnded();
}

bool BLooper::QuitRequested()
{
	return true;
}

void BLooper::LoopStarted() {}

void BLooper::LoopEnded()
{
	// Runs on the loop thread, so a looper that is run must come from new unless a subclass
	// overrides this.
	delete this;
}

status_t BLooper::WaitForThread()
{
	// Fetched while the looper still exists; the wait below then needs nothing but the port.
	PortRef port = fLooperData->port;
	if (!fLooperData->running)
		return B_BAD_THREAD_STATE;
	if (port->thread == current_thread())
		return B_NOT_ALLOWED;
	port->WaitUntilEnded();
	return B_OK;
}

// #pragma mark - locking

bool BLooper::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

void BLooper::Unlock()
{
	fLooperData->port->lock.Unlock();
}

bool BLooper::IsLocked() const
{
	return fLooperData->port->lock.IsLocked();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	PortRef port = fLooperData->port;
	status_t status = port->lock.LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// The looper may have been deleted during the wait, so from here on only the port copy is
	// used, not a member.
	if (!Registry::Default().PortFor(port->id)) {
		port->lock.Unlock();
		return B_BAD_VALUE;
	}
	return B_OK;
}

thread_id BLooper::Thread() const
{
	return fLooperData->port->thread;
}

team_id BLooper::Team() const
{
	return getpid();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	return Registry::Default().LooperForThread(thread);
}

thread_id BLooper::LockingThread() const
{
	return fLooperData->port->lock.LockingThread();
}

int32 BLooper::CountLocks() const
{
	return fLooperData->port->lock.CountLocks();
}

int32 BLooper::CountLockRequests() const
{
	return fLooperData->port->lock.CountLockRequests();
}

// #pragma mark - common filters

void BLooper::AddCommonFilter(BMessageFilter* filter)
{
	if (filter == NULL)
		return;
	BMessageFilter::Private access(filter);
	// A filter already owned by a handler or looper is ignored; two owners would each delete it.
	if (access.Owner() != NULL)
		return;
	if (fLooperData->commonFilters == NULL)
		fLooperData->commonFilters = new BList;
	fLooperData->commonFilters->AddItem(filter);
	access.SetOwner(this);
}

bool BLooper::RemoveCommonFilter(BMessageFilter* filter)
{
	if (filter == NULL || fLooperData->commonFilters == NULL ||
	    !fLooperData->commonFilters->RemoveItem(filter))
		return false;
	BMessageFilter::Private(filter).SetOwner(NULL);
	return true;
}

void BLooper::SetCommonFilterList(BList* filters)
{
	if (filters == fLooperData->commonFilters)
		return;
	// The old filters are deleted with their list, so pointers to them must not be kept. NULL
	// leaves the looper without common filters.
	delete_filter_list(fLooperData->commonFilters);
	fLooperData->commonFilters = filters;
	adopt_filter_list(filters, this);
}

BList* BLooper::CommonFilterList() const
{
	return fLooperData->commonFilters;
}

status_t BLooper::Perform(perform_code d, void* arg)
{
	return BHandler::Perform(d, arg);
}
