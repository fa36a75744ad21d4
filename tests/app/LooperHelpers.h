// Small synchronisation helpers for the looper tests.
#ifndef LOOPER_HELPERS_H
#define LOOPER_HELPERS_H

#include <functional>

#include <Handler.h>

#include "TestSignal.h"

// Holds its looper's thread: says it has a message, then waits to be released.
class BlockingHandler : public BHandler
{
public:
	BlockingHandler(Signal* entered, Signal* release) : fEntered(entered), fRelease(release) {}

	void MessageReceived(BMessage*) override
	{
		fEntered->Set();
		fRelease->Wait();
	}

private:
	Signal* fEntered;
	Signal* fRelease;
};

#endif
