// Work a reader does in memory, counted for the host that watches it from outside: decoding
// a stream makes no system call the host could see.
#ifndef NORPA_PROGRESS_H
#define NORPA_PROGRESS_H

#include <stdint.h>

#include <atomic>

namespace norpa
{

// counter lies in memory shared with the host; nullptr stops counting.
void SetProgressCounter(std::atomic<uint64_t>* counter);
void NoteProgress(uint64_t amount);

} // namespace norpa

#endif
