// libFuzzer target: hostile bytes through BMessage::Unflatten.
#include <stddef.h>
#include <stdint.h>

#include "UnflattenCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!fuzzcheck::check_unflatten(data, size))
		__builtin_trap();
	return 0;
}
