// An address of a handler in a looper that stays safe to use after the looper
// or the handler is gone: sends then fail with B_BAD_PORT_ID or B_BAD_HANDLER.
#ifndef _MESSENGER_H
#define _MESSENGER_H

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger
{
public:
	BMessenger();
	// A handler that belongs to no looper is B_BAD_HANDLER; a handler and a
	// looper that do not belong together are B_MISMATCHED_VALUES. A looper
	// without a handler addresses the looper's preferred handler.
	BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
	// A running application by signature; needs the application kit's
	// resolver (see MessengerPrivate.h), else the messenger stays invalid.
	BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
	BMessenger(const BMessenger& other);
	~BMessenger();

	BMessenger& operator=(const BMessenger& other);
	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }
	bool operator<(const BMessenger& other) const;

	status_t SetTo(const BHandler* handler, const BLooper* looper = NULL);

	// True while the looper exists.
	bool IsValid() const;
	bool IsTargetLocal() const;
	team_id Team() const;

	// The target handler (NULL for the preferred handler) and its looper, or
	// NULL for both when the target is gone or remote. The pointers are only
	// safe to use while the looper is locked.
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// Asynchronous: the message is copied into the target's queue, which
	// holds as many as the looper's port capacity. When it is full, timeout
	// is how long the send waits for room: 0 answers B_WOULD_BLOCK at once, a
	// finite one B_TIMED_OUT, B_INFINITE_TIMEOUT waits until there is room.
	// Two senders never wait, as the wait could never end: the target's own
	// thread (B_WOULD_BLOCK for a finite timeout; an infinite one is let in)
	// and, with B_INFINITE_TIMEOUT, a thread holding any looper's lock (let
	// in). A sender that waits for a looper that quits gets B_BAD_PORT_ID, as
	// does every send from the moment the looper was told to quit.
	status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
	                     bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, BMessenger replyTo,
	                     bigtime_t timeout = B_INFINITE_TIMEOUT) const;

	class Private;

private:
	friend class Private;

	team_id fTeam;
	int32 fLooperId;
	int32 fHandlerToken;
};

#endif
