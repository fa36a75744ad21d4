/*
 * Gives an object a name, a next handler and a list of message filters, and ties it to the looper
 * that delivers its messages. Construction registers it under a token, destruction withdraws that
 * token. Its looper is recorded twice, as a pointer here and as an id in the registry, and
 * SetLooper writes both. Locking starts from the token and the registry's id, so a thread can wait
 * without touching a looper that may be deleted meanwhile.
 */
#include <Handler.h>

#include <string>

#include <List.h>
#include <Looper.h>
#include <LooperRegistry.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Messenger.h>

using namespace BPrivate;

struct BHandler::Data {
	std::string name;
	bool hasName = false;
	int32 token = 0;
	BLooper* looper = NULL;
	BHandler* next = NULL;
	BList* filters = NULL;
};

BHandler::BHandler(const char* name) : fData(new Data)
{
	SetName(name);
	fData->token = Registry::Default().AddHandler(this);
}

BHandler::BHandler(BMessage* archive) : BArchivable(archive), fData(new Data)
{
	const char* name = NULL;
	if (archive != NULL)
		archive->FindString("_name", &name);
	SetName(name);
	fData->token = Registry::Default().AddHandler(this);
}

BHandler::~BHandler()
{
	// A handler still in a looper leaves it; the looper itself has already
	// let go of everything by now.
	if (fData->looper != NULL && fData->looper != this) {
		BLooper* looper = fData->looper;
		// Lock() fails once the looper is no longer registered. On success RemoveHandler also
		// clears this handler's links and the looper's preferred pointer to it.
		if (looper->Lock()) {
			looper->RemoveHandler(this);
			looper->Unlock();
		}
	}
	Registry::Default().RemoveHandler(fData->token);
	delete_filter_list(fData->filters);
	delete fData;
}

BArchivable* BHandler::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BHandler"))
		return NULL;
	return new BHandler(archive);
}

status_t BHandler::Archive(BMessage* archive, bool deep) const
{
	status_t status = BArchivable::Archive(archive, deep);
	if (status != B_OK)
		return status;
	if (fData->hasName)
		status = archive->AddString("_name", fData->name.c_str());
	return status;
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fData->next != NULL) {
		fData->next->MessageReceived(message);
		return;
	}
	// Replies and B_MESSAGE_NOT_UNDERSTOOD itself get no answer, or two handlers could bounce
	// refusals back and forth without end.
	if (message->what != B_MESSAGE_NOT_UNDERSTOOD && !message->IsReply() &&
	    message->ReturnAddress().IsValid()) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		reply.AddInt32("error", B_BAD_VALUE);
		message->SendReply(&reply);
	}
}

BLooper* BHandler::Looper() const
{
	return fData->looper;
}

void BHandler::SetName(const char* name)
{
	// NULL and an empty string stay distinct: after NULL, Name() returns NULL and Archive() writes
	// no name.
	fData->hasName = name != NULL;
	fData->name = name != NULL ? name : "";
}

const char* BHandler::Name() const
{
	return fData->hasName ? fData->name.c_str() : NULL;
}

void BHandler::SetNextHandler(BHandler* handler)
{
	// A handler that followed itself would make MessageReceived recurse for ever.
	if (handler == this)
		return;
	fData->next = handler;
}

BHandler* BHandler::NextHandler() const
{
	return fData->next;
}

void BHandler::AddFilter(BMessageFilter* filter)
{
	if (filter == NULL)
		return;
	BMessageFilter::Private access(filter);
	// A filter serves one owner at a time.
	if (access.Owner() != NULL)
		return;
	if (fData->filters == NULL)
		fData->filters = new BList;
	fData->filters->AddItem(filter);
	access.SetOwner(this);
}

bool BHandler::RemoveFilter(BMessageFilter* filter)
{
	if (filter == NULL || fData->filters == NULL || !fData->filters->RemoveItem(filter))
		return false;
	// With no owner left, the filter can be added elsewhere; the destructor no longer deletes it.
	BMessageFilter::Private(filter).SetOwner(NULL);
	return true;
}

void BHandler::SetFilterList(BList* filters)
{
	// Passing the current list again must change nothing: going on would delete it and then adopt
	// the deleted list.
	if (filters == fData->filters)
		return;
	delete_filter_list(fData->filters);
	fData->filters = filters;
	adopt_filter_list(filters, this);
}

BList* BHandler::FilterList()
{
	return fData->filters;
}

bool BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	Registry& registry = Registry::Default();
	int32 looperId = registry.HandlerLooper(fData->token);
	if (looperId <= 0)
		return B_BAD_VALUE;
	// The reference keeps the lock itself alive while we wait, even if the looper is deleted.
	PortRef port = registry.PortFor(looperId);
	if (!port)
		return B_BAD_VALUE;
	status_t status = port->lock.LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// The handler may have moved or the looper gone while we waited.
	if (registry.HandlerLooper(fData->token) != looperId || !registry.PortFor(looperId)) {
		port->lock.Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fData->looper != NULL)
		fData->looper->Unlock();
}

status_t BHandler::Perform(perform_code d, void* arg)
{
	return BArchivable::Perform(d, arg);
}

int32 BHandler::Private::Token() const
{
	return fHandler->fData->token;
}

void BHandler::Private::SetLooper(BLooper* looper, int32 looperId)
{
	// Id 0 stands for no looper, which LockLooperWithTimeout turns into B_BAD_VALUE.
	fHandler->fData->looper = looper;
	Registry::Default().SetHandlerLooper(fHandler->fData->token, looper != NULL ? looperId : 0);
}
