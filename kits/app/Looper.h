// A message loop on a thread of its own, with the handlers that run in it.
//
// Each message taken from the queue is dispatched with the looper locked: the
// looper's common filters, then the target handler's filters (either may
// redirect the message to another handler of this looper or drop it), then
// DispatchMessage(message, target), whose default calls the target's
// MessageReceived.
//
// Quit():
//  - from the loop thread (inside a handler): the loop ends once the current
//    message returns; then LoopEnded() runs, which deletes the looper.
//  - from another thread, with the lock held by the caller: the loop is told
//    to quit, the caller's locks are given up, and Quit returns once the loop
//    thread has ended and the looper is deleted. Messages queued before the
//    call are still handled (at most the port's capacity); from the call on,
//    sends give B_BAD_PORT_ID, and so do the senders waiting for room.
//  - on a looper that was never run: deletes it at once.
//
// A new looper is not locked; AddHandler and the filter calls expect the
// caller to hold the lock once the loop runs.
//
// Hooks for subclasses (protected):
//  - LoopStarted(): on the loop thread before the first message, unlocked.
//  - LoopEnded(): on the loop thread after the last, looper locked; the
//    default deletes the looper. An object that outlives its loop (the
//    application) overrides it without deleting.
//  - WaitForThread(): blocks until the loop thread has ended (not callable
//    from that thread).
#ifndef _LOOPER_H
#define _LOOPER_H

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

class BList;
class BMessage;
class BMessageFilter;
class BMessageQueue;

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BLooper : public BHandler
{
public:
	// priority is the loop thread's kernel priority.
	BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
	        int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	BLooper(BMessage* archive);
	virtual ~BLooper();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* archive, bool deep = true) const;

	// Copies the message into the queue. target must belong to this looper;
	// NULL means the preferred handler (the looper itself when none is set).
	// A full queue (portCapacity messages) makes it wait for room as
	// BMessenger::SendMessage with B_INFINITE_TIMEOUT does; the looper's own
	// thread, and any thread holding a looper's lock, never waits.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	// Handles B_QUIT_REQUESTED: QuitRequested(), then Quit() when it agrees.
	virtual void MessageReceived(BMessage* message);
	// The message being dispatched on the loop thread, or NULL.
	BMessage* CurrentMessage() const;
	// Takes the current message over; the caller deletes it.
	BMessage* DetachCurrentMessage();
	BMessageQueue* MessageQueue() const;
	bool IsMessageWaiting() const;

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;

	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	// Starts the loop thread and returns its id (the Linux thread id).
	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	bool Lock();
	void Unlock();
	bool IsLocked() const;
	status_t LockWithTimeout(bigtime_t timeout);
	thread_id Thread() const;
	team_id Team() const;
	static BLooper* LooperForThread(thread_id thread);

	thread_id LockingThread() const;
	int32 CountLocks() const;
	int32 CountLockRequests() const;

	// The looper owns its common filters, which run before any handler's.
	virtual void AddCommonFilter(BMessageFilter* filter);
	virtual bool RemoveCommonFilter(BMessageFilter* filter);
	virtual void SetCommonFilterList(BList* filters);
	BList* CommonFilterList() const;

	virtual status_t Perform(perform_code d, void* arg);

	class Private;

protected:
	virtual void LoopStarted();
	virtual void LoopEnded();
	status_t WaitForThread();

private:
	friend class BHandler;
	friend class BMessenger;
	friend class Private;

	BLooper(const BLooper&) = delete;
	BLooper& operator=(const BLooper&) = delete;

	void _Init(const char* name, int32 priority, int32 portCapacity);
	static void* _ThreadEntry(void* looper);
	void _Loop();
	void _DispatchOne(BMessage* message);

	struct Data;
	Data* fLooperData;
};

#endif
