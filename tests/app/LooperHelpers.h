// Small synchronisation helpers for the looper tests.
#ifndef LOOPER_HELPERS_H
#define LOOPER_HELPERS_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <Handler.h>

// Waits, with a generous bound so a fault fails the test instead of hanging it.
class Signal
{
public:
	void Set()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fSet = true;
		fChanged.notify_all();
	}

	bool Wait(int seconds = 10)
	{
		std::unique_lock<std::mutex> guard(fMutex);
		return fChanged.wait_for(guard, std::chrono::seconds(seconds), [this] { return fSet; });
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	bool fSet = false;
};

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
