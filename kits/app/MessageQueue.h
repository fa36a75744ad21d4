// A thread-safe first-in first-out queue of messages; it owns what it holds.
#ifndef _MESSAGE_QUEUE_H
#define _MESSAGE_QUEUE_H

#include <Locker.h>
#include <SupportDefs.h>

class BMessage;

class BMessageQueue
{
public:
	BMessageQueue();
	virtual ~BMessageQueue();

	void AddMessage(BMessage* message);
	// Takes the message out without deleting it.
	void RemoveMessage(BMessage* message);

	int32 CountMessages() const;
	bool IsEmpty() const;

	BMessage* FindMessage(int32 index) const;
	BMessage* FindMessage(uint32 what, int32 index = 0) const;

	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// Takes the oldest message out, or NULL when empty.
	BMessage* NextMessage();
	bool IsNextMessage(const BMessage* message) const;

private:
	BMessageQueue(const BMessageQueue&) = delete;
	BMessageQueue& operator=(const BMessageQueue&) = delete;

	struct Data;
	Data* fData;
};

#endif
