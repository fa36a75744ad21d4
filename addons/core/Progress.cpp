#include "Progress.h"

namespace norpa
{

static std::atomic<std::atomic<uint64_t>*> sCounter{nullptr};

void SetProgressCounter(std::atomic<uint64_t>* counter)
{
	sCounter.store(counter, std::memory_order_release);
}

void NoteProgress(uint64_t amount)
{
	if (std::atomic<uint64_t>* counter = sCounter.load(std::memory_order_acquire))
		counter->fetch_add(amount, std::memory_order_relaxed);
}

} // namespace norpa
