// Looks at messages before their handler does; may redirect or drop them.
#ifndef _MESSAGE_FILTER_H
#define _MESSAGE_FILTER_H

#include <Handler.h>

class BMessage;

enum filter_result { B_SKIP_MESSAGE, B_DISPATCH_MESSAGE };

class BMessageFilter;
typedef filter_result (*filter_hook)(BMessage* message, BHandler** target, BMessageFilter* filter);

enum message_delivery { B_ANY_DELIVERY, B_DROPPED_DELIVERY, B_PROGRAMMED_DELIVERY };

enum message_source { B_ANY_SOURCE, B_REMOTE_SOURCE, B_LOCAL_SOURCE };

class BMessageFilter
{
public:
	BMessageFilter(uint32 what, filter_hook func = NULL);
	BMessageFilter(message_delivery delivery, message_source source, filter_hook func = NULL);
	BMessageFilter(message_delivery delivery, message_source source, uint32 what,
	               filter_hook func = NULL);
	BMessageFilter(const BMessageFilter& filter);
	BMessageFilter(const BMessageFilter* filter);
	virtual ~BMessageFilter();

	BMessageFilter& operator=(const BMessageFilter& from);

	// Called for messages that match the command, delivery and source. The
	// default calls the hook function when there is one, else dispatches.
	// Setting *target to another handler of the same looper redirects the
	// message; B_SKIP_MESSAGE drops it.
	virtual filter_result Filter(BMessage* message, BHandler** target);

	message_delivery MessageDelivery() const;
	message_source MessageSource() const;
	uint32 Command() const;
	bool FiltersAnyCommand() const;
	// The looper of the handler or looper the filter is attached to.
	BLooper* Looper() const;

	class Private;

private:
	friend class Private;

	struct Data;
	Data* fData;
};

#endif
