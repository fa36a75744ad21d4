// Sends shortcut keys (Control combinations, Escape, Enter, function keys)
// to a handler instead of the focus view; other keys keep their target.
#ifndef KORVEL_TSC_FILTER_H
#define KORVEL_TSC_FILTER_H

#include <MessageFilter.h>

namespace korvel
{

class TSCFilter : public BMessageFilter
{
public:
	// A null handler means the looper the filter is attached to.
	TSCFilter(BHandler* handler);

	virtual filter_result Filter(BMessage* message, BHandler** target);

private:
	BHandler* fHandler;
};

} // namespace korvel

#endif
