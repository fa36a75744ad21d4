// libFuzzer target: hostile bytes through archivecheck::CheckZipDirectory.
#include "ArchiveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!archivecheck::CheckZipDirectory(data, size))
		__builtin_trap();
	return 0;
}
