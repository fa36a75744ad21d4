// The entry point of one add-on image; the format is fixed when the image is built
// (NORPA_FORMAT is a row's format in core/FormatTable.def).
#include "TNorpaCoreArchiver.h"

#ifndef NORPA_FORMAT
#define NORPA_FORMAT Any
#endif

extern "C" __attribute__((visibility("default"))) BTranslator*
make_nth_translator(int32 n, image_id you, uint32 flags, ...)
{
	if (n != 0)
		return nullptr;
	return new TNorpaCoreArchiver(norpa::Format::NORPA_FORMAT);
}
