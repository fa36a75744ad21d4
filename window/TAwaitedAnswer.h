// An answer that a window's thread gives and another thread waits for, as a question window's
// caller waits for its button. Both sides hold it by a shared pointer: a window that quits by
// itself is freed on its own thread, perhaps before the waiter wakes.
#ifndef T_AWAITED_ANSWER_H
#define T_AWAITED_ANSWER_H

#include <condition_variable>
#include <mutex>

template <typename Value>
class TAwaitedAnswer
{
public:
	// fill(Value&) sets the answer and the waiter wakes; only the first answer counts.
	// False when the answer was given already.
	template <typename Fill>
	bool Give(Fill fill)
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fGiven)
				return false;
			fill(fValue);
			fGiven = true;
		}
		fChanged.notify_all();
		return true;
	}

	// Wakes the waiter with the value as it was made: the question went away unanswered.
	void Release()
	{
		Give([](Value&) {});
	}

	// Waits for the answer, then take(Value&) reads it under the lock.
	template <typename Take>
	void Wait(Take take)
	{
		std::unique_lock<std::mutex> guard(fLock);
		fChanged.wait(guard, [this] { return fGiven; });
		take(fValue);
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fGiven = false;
	Value fValue;
};

#endif
