// libFuzzer target: hostile bytes through archivecheck::CheckSevenZipAes.
#include "ArchiveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!archivecheck::CheckSevenZipAes(data, size))
		__builtin_trap();
	return 0;
}
