// Threads, time and priorities of the kernel kit, on Linux threads.
#ifndef _OS_H
#define _OS_H

#include <SupportDefs.h>

enum {
	B_IDLE_PRIORITY = 0,
	B_LOWEST_ACTIVE_PRIORITY = 1,
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120
};

#define B_OS_NAME_LENGTH 32

typedef status_t (*thread_func)(void* data);

typedef enum {
	B_THREAD_RUNNING = 1,
	B_THREAD_READY,
	B_THREAD_RECEIVING,
	B_THREAD_ASLEEP,
	B_THREAD_SUSPENDED,
	B_THREAD_WAITING
} thread_state;

typedef struct {
	thread_id thread;
	team_id team;
	char name[B_OS_NAME_LENGTH];
	thread_state state;
	int32 priority;
} thread_info;

#ifdef __cplusplus
extern "C" {
#endif

// Microseconds on a monotonic clock.
bigtime_t system_time(void);
// Sleeps the whole time even when signals arrive; B_OK.
status_t snooze(bigtime_t microseconds);

// name NULL: the calling thread (its Linux thread id). Otherwise a thread
// made by spawn_thread with that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);

// The thread waits, suspended, until resume_thread.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for a spawned thread to end; its return value goes to *returnValue.
status_t wait_for_thread(thread_id thread, status_t* returnValue);
// A thread is never forced to stop: B_NOT_ALLOWED, except for a spawned
// thread not yet resumed, which is dropped without running.
status_t kill_thread(thread_id thread);
status_t rename_thread(thread_id thread, const char* newName);

// Records the priority and applies a matching nice value where Linux allows
// (lowering always; raising only with the right to). Returns the previous
// priority, or B_BAD_THREAD_ID for a thread not in this process.
status_t set_thread_priority(thread_id thread, int32 newPriority);
status_t get_thread_info(thread_id thread, thread_info* info);

#ifdef __cplusplus
}
#endif

#endif
