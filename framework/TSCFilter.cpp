/*
 * Picks out shortcut keys as they arrive and changes their target handler; the message itself is
 * left as it is.
 */
#include "TSCFilter.h"

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

namespace korvel
{

TSCFilter::TSCFilter(BHandler* handler)
    : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_KEY_DOWN), fHandler(handler)
{
}

filter_result TSCFilter::Filter(BMessage* message, BHandler** target)
{
	int32 modifiers = 0;
	int32 rawChar = 0;
	message->FindInt32("modifiers", &modifiers);
	message->FindInt32("raw_char", &rawChar);
	bool shortcut = (modifiers & B_CONTROL_KEY) != 0 || rawChar == B_ESCAPE || rawChar == B_ENTER ||
	                rawChar == B_FUNCTION_KEY;
	if (!shortcut)
		return B_DISPATCH_MESSAGE;
	BHandler* handler = fHandler != NULL ? fHandler : Looper();
	// With neither a handler nor a looper, the key keeps the target it came with.
	if (handler != NULL)
		*target = handler;
	return B_DISPATCH_MESSAGE;
}

} // namespace korvel
