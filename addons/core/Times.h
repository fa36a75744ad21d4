// Archive times and the local wall clock. Each moment is converted with the zone's offset at
// that moment, so summer times are not an hour off.
#ifndef NORPA_TIMES_H
#define NORPA_TIMES_H

#include <stdint.h>

namespace norpa
{

// Seconds since 1970 in UTC to the local wall clock counted from 1970-01-01 00:00 of it.
int64_t WallClockOf(int64_t utcSeconds);
// The reverse, for times an archive stores as wall-clock fields (zip's DOS times).
int64_t UtcOfWallClock(int64_t wallSeconds);
// Seconds held within the range the conversions below handle.
int64_t ClampedSeconds(int64_t seconds);
// Seconds to microseconds, held within what int64 microseconds can show.
int64_t ClampedMicros(int64_t seconds);

} // namespace norpa

#endif
