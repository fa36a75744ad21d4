// An object that receives messages inside a looper.
#ifndef _HANDLER_H
#define _HANDLER_H

#include <Archivable.h>
#include <SupportDefs.h>

class BList;
class BLooper;
class BMessage;
class BMessageFilter;

class BHandler : public BArchivable
{
public:
	BHandler(const char* name = NULL);
	BHandler(BMessage* archive);
	virtual ~BHandler();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* archive, bool deep = true) const;

	// The default hands the message to the next handler; without one it
	// replies B_MESSAGE_NOT_UNDERSTOOD when the sender asked for replies.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	void SetName(const char* name);
	const char* Name() const;

	// A handler added to a looper gets the looper as its next handler.
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	// The handler owns its filters and deletes them with itself. A filter
	// belongs to one handler or looper at a time.
	virtual void AddFilter(BMessageFilter* filter);
	virtual bool RemoveFilter(BMessageFilter* filter);
	// Takes the list and its filters; the old ones are deleted.
	virtual void SetFilterList(BList* filters);
	BList* FilterList();

	// Lock the looper the handler belongs to; false (or B_BAD_VALUE) when it
	// belongs to none or left it while we waited.
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	virtual status_t Perform(perform_code d, void* arg);

	class Private;

private:
	friend class BLooper;
	friend class Private;

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	struct Data;
	Data* fData;
};

#endif
