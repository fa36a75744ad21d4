// A reader process's answer, as the host takes it.
#include "ArchiveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!archivecheck::CheckReply(data, size))
		__builtin_trap();
	return 0;
}
