// libFuzzer target: hostile bytes through archivecheck::CheckSniff.
#include "ArchiveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!archivecheck::CheckSniff(data, size))
		__builtin_trap();
	return 0;
}
