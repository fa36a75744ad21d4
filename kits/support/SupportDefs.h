// Basic types of the kits.
#ifndef _SUPPORT_DEFS_H
#define _SUPPORT_DEFS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <Errors.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

typedef int32 thread_id;
typedef int32 team_id;
typedef int32 image_id;
typedef int32 port_id;
typedef int32 sem_id;

#ifndef B_PATH_NAME_LENGTH
#define B_PATH_NAME_LENGTH 1024
#endif
#ifndef B_FILE_NAME_LENGTH
#define B_FILE_NAME_LENGTH 256
#endif
#define B_ATTR_NAME_LENGTH (B_FILE_NAME_LENGTH - 1)
// Follows B_FILE_NAME_LENGTH: 256 gives 255 for attribute names and 240 here, so a build that
// defines its own file name length moves both.
#define B_MIME_TYPE_LENGTH (B_ATTR_NAME_LENGTH - 15)

// The largest bigtime_t; adding it to a clock value would overflow, so waiting code has to test
// for it.
#define B_INFINITE_TIMEOUT (INT64_MAX)

#endif
