// The entry point of one add-on image; the format is fixed when the image is built.
#include "TNorpaCoreArchiver.h"

#if defined(NORPA_FORMAT_ZIP)
#define NORPA_FORMAT norpa::Format::Zip
#elif defined(NORPA_FORMAT_SEVENZIP)
#define NORPA_FORMAT norpa::Format::SevenZip
#elif defined(NORPA_FORMAT_TAR)
#define NORPA_FORMAT norpa::Format::Tar
#elif defined(NORPA_FORMAT_TARGZ)
#define NORPA_FORMAT norpa::Format::TarGz
#elif defined(NORPA_FORMAT_TARBZ2)
#define NORPA_FORMAT norpa::Format::TarBz2
#elif defined(NORPA_FORMAT_TARXZ)
#define NORPA_FORMAT norpa::Format::TarXz
#elif defined(NORPA_FORMAT_TARZST)
#define NORPA_FORMAT norpa::Format::TarZst
#else
#define NORPA_FORMAT norpa::Format::Any
#endif

extern "C" __attribute__((visibility("default"))) BTranslator*
make_nth_translator(int32 n, image_id you, uint32 flags, ...)
{
	if (n != 0)
		return nullptr;
	return new TNorpaCoreArchiver(NORPA_FORMAT);
}
