// Synchronisation for tests that run threads: a one-shot signal, and a watchdog that turns a hang
// into a failed test program instead of a ctest timeout.
#ifndef TEST_SIGNAL_H
#define TEST_SIGNAL_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Waits with a generous bound, so a fault fails the test instead of hanging it.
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

class Watchdog
{
public:
	Watchdog(int seconds, const char* what)
	{
		fThread = std::thread([this, seconds, what] {
			if (!fDone.Wait(seconds)) {
				fprintf(stderr, "hung: %s\n", what);
				std::_Exit(3);
			}
		});
	}
	~Watchdog()
	{
		fDone.Set();
		fThread.join();
	}

private:
	Signal fDone;
	std::thread fThread;
};

#endif
