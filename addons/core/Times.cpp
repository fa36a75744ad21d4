#include "Times.h"

#include <time.h>

#include <algorithm>

namespace norpa
{

// About 292,000 years either way: microseconds of it still fit in int64, and the zone
// conversions' calendar years fit in an int.
static const int64_t kLimit = INT64_MAX / 1000000 - 2 * 86400;

static int64_t Clamp(int64_t seconds)
{
	return std::clamp<int64_t>(seconds, -kLimit, kLimit);
}

int64_t WallClockOf(int64_t utcSeconds)
{
	time_t t = Clamp(utcSeconds);
	struct tm local;
	if (localtime_r(&t, &local) == nullptr)
		return t;
	return Clamp(int64_t(t) + local.tm_gmtoff);
}

int64_t UtcOfWallClock(int64_t wallSeconds)
{
	time_t t = Clamp(wallSeconds);
	struct tm fields;
	if (gmtime_r(&t, &fields) == nullptr)
		return t;
	fields.tm_isdst = -1; // whatever summer time says for that day
	time_t utc = mktime(&fields);
	if (utc == time_t(-1) && fields.tm_year != 69)
		return t;
	return Clamp(utc);
}

int64_t ClampedSeconds(int64_t seconds)
{
	return Clamp(seconds);
}

int64_t ClampedMicros(int64_t seconds)
{
	return Clamp(seconds) * 1000000;
}

} // namespace norpa
