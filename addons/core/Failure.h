// Why a listing, an extraction or a save failed, for the host to say in its own words.
#ifndef NORPA_FAILURE_H
#define NORPA_FAILURE_H

#include <stdint.h>

#include <string>

namespace norpa
{

// Numbered as the archiver's norpa_failure_reason (the add-on maps them one to one).
enum class Reason : int32_t {
	Unknown = 0,
	Canceled = 1,
	Damaged = 5,
	Bomb = 6,
	NoPermission = 7,
	DiskFull = 8,
	ReaderCrashed = 9,
	ReaderStalled = 10,
	Exists = 11,
	TooLarge = 12
};

struct Failure {
	Reason reason = Reason::Unknown;
	std::string entry;           // the entry concerned, "" when none
	uint64_t entriesWritten = 0; // whole entries an extraction put in place
	uint64_t entriesNotWritten = 0;
};

// What a failed system call says of the destination: no permission, a full disk, or nothing.
Reason ReasonOfErrno(int err);

} // namespace norpa

#endif
