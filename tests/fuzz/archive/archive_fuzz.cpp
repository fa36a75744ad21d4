// libFuzzer target: hostile bytes through archivecheck::CheckListAndExtract.
#include "ArchiveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!archivecheck::CheckListAndExtract(data, size, archivecheck::Where::InProcess))
		__builtin_trap();
	return 0;
}
