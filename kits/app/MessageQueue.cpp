/*
 * Keeps message pointers in a deque, adding at the back and taking from the front, with one lock
 * around each access. NextMessage() and RemoveMessage() pass ownership to the caller, while
 * messages still queued are deleted with the queue. Lock() exposes the same lock, so a caller can
 * hold it across several calls; this relies on BLocker letting its holder lock again.
 */
#include <MessageQueue.h>

#include <algorithm>
#include <deque>

#include <Message.h>

struct BMessageQueue::Data {
	BLocker lock{"message queue"};
	std::deque<BMessage*> messages;
};

BMessageQueue::BMessageQueue() : fData(new Data) {}

BMessageQueue::~BMessageQueue()
{
	// Runs without the lock, so no other thread may still be using the queue.
	for (BMessage* message : fData->messages)
		delete message;
	delete fData;
}

void BMessageQueue::AddMessage(BMessage* message)
{
	if (message == NULL)
		return;
	BLocker& lock = fData->lock;
	lock.Lock();
	fData->messages.push_back(message);
	lock.Unlock();
}

void BMessageQueue::RemoveMessage(BMessage* message)
{
	fData->lock.Lock();
	auto it = std::find(fData->messages.begin(), fData->messages.end(), message);
	if (it != fData->messages.end())
		fData->messages.erase(it);
	fData->lock.Unlock();
}

int32 BMessageQueue::CountMessages() const
{
	fData->lock.Lock();
	// Unless the caller holds Lock(), the count can be outdated as soon as it is returned.
	int32 count = int32(fData->messages.size());
	fData->lock.Unlock();
	return count;
}

bool BMessageQueue::IsEmpty() const
{
	return CountMessages() == 0;
}

BMessage* BMessageQueue::FindMessage(int32 index) const
{
	fData->lock.Lock();
	BMessage* message = NULL;
	if (index >= 0 && size_t(index) < fData->messages.size())
		message = fData->messages[size_t(index)];
	fData->lock.Unlock();
	return message;
}

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	fData->lock.Lock();
	BMessage* found = NULL;
	int32 seen = 0;
	for (BMessage* message : fData->messages) {
		// seen advances only on a matching command. With commands A, B, A and index 1, the first A
		// raises seen to 1, B is skipped and the second A is returned. A negative index matches
		// nothing.
		if (message->what == what && seen++ == index) {
			found = message;
			break;
		}
	}
	fData->lock.Unlock();
	return found;
}

bool BMessageQueue::Lock()
{
	return fData->lock.Lock();
}

void BMessageQueue::Unlock()
{
	fData->lock.Unlock();
}

bool BMessageQueue::IsLocked() const
{
	return fData->lock.IsLocked();
}

BMessage* BMessageQueue::NextMessage()
{
	fData->lock.Lock();
	BMessage* message = NULL;
	if (!fData->messages.empty()) {
		message = fData->messages.front();
		fData->messages.pop_front();
	}
	fData->lock.Unlock();
	return message;
}

bool BMessageQueue::IsNextMessage(const BMessage* message) const
{
	fData->lock.Lock();
	bool next = !fData->messages.empty() && fData->messages.front() == message;
	fData->lock.Unlock();
	return next;
}
