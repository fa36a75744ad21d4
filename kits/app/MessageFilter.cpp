/*
 * Stores what a message filter matches on, its hook and the handler it is attached to, and
 * provides helpers for lists of filters. No matching happens here: the accessors hand out the
 * criteria, and Filter() just runs the hook. The owner is set through Private and decides what
 * Looper() reports, so copying and assignment treat it separately from the other fields.
 */
#include <MessageFilter.h>

#include <List.h>
#include <LooperRegistry.h>
#include <Message.h>

struct BMessageFilter::Data {
	message_delivery delivery = B_ANY_DELIVERY;
	message_source source = B_ANY_SOURCE;
	uint32 what = 0;
	// Needed besides what because 0 is a possible command too; what counts only while this is
	// false.
	bool anyCommand = true;
	filter_hook hook = NULL;
	BHandler* owner = NULL;
};

BMessageFilter::BMessageFilter(uint32 what, filter_hook func) : fData(new Data)
{
	fData->what = what;
	fData->anyCommand = false;
	fData->hook = func;
}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, filter_hook func)
    : fData(new Data)
{
	fData->delivery = delivery;
	fData->source = source;
	fData->hook = func;
}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                               filter_hook func)
    : fData(new Data)
{
	fData->delivery = delivery;
	fData->source = source;
	fData->what = what;
	fData->anyCommand = false;
	fData->hook = func;
}

BMessageFilter::BMessageFilter(const BMessageFilter& filter) : fData(new Data(*filter.fData))
{
	fData->owner = NULL; // a copy is attached nowhere
}

BMessageFilter::BMessageFilter(const BMessageFilter* filter) : fData(new Data)
{
	// A NULL source leaves the defaults: any command, any delivery, any source and no hook.
	if (filter != NULL)
		*fData = *filter->fData;
	fData->owner = NULL;
}

BMessageFilter::~BMessageFilter()
{
	delete fData;
}

BMessageFilter& BMessageFilter::operator=(const BMessageFilter& from)
{
	if (this != &from) {
		// The struct copy below would also take over the other filter's owner, so this filter's
		// own attachment is saved and put back.
		BHandler* owner = fData->owner;
		*fData = *from.fData;
		fData->owner = owner;
	}
	return *this;
}

filter_result BMessageFilter::Filter(BMessage* message, BHandler** target)
{
	if (fData->hook != NULL)
		return fData->hook(message, target, this);
	return B_DISPATCH_MESSAGE;
}

message_delivery BMessageFilter::MessageDelivery() const
{
	return fData->delivery;
}

message_source BMessageFilter::MessageSource() const
{
	return fData->source;
}

uint32 BMessageFilter::Command() const
{
	return fData->what;
}

bool BMessageFilter::FiltersAnyCommand() const
{
	return fData->anyCommand;
}

BLooper* BMessageFilter::Looper() const
{
	return fData->owner != NULL ? fData->owner->Looper() : NULL;
}

void BMessageFilter::Private::SetOwner(BHandler* owner)
{
	fFilter->fData->owner = owner;
}

BHandler* BMessageFilter::Private::Owner() const
{
	return fFilter->fData->owner;
}

void delete_filter_list(BList* filters)
{
	if (filters == NULL)
		return;
	// The cast is required: the list holds untyped pointers, and deleting through BMessageFilter
	// runs the virtual destructor of derived filters.
	for (int32 i = 0; i < filters->CountItems(); i++)
		delete static_cast<BMessageFilter*>(filters->ItemAt(i));
	delete filters;
}

void adopt_filter_list(BList* filters, BHandler* owner)
{
	if (filters == NULL)
		return;
	// Passing a NULL owner detaches the filters, after which their Looper() gives NULL.
	for (int32 i = 0; i < filters->CountItems(); i++) {
		BMessageFilter* filter = static_cast<BMessageFilter*>(filters->ItemAt(i));
		if (filter != NULL)
			BMessageFilter::Private(filter).SetOwner(owner);
	}
}
