/*
 * Maps a sniffed stream kind to its decoder; Zstd and Lz4 give nullptr when their NORPA_HAVE
 * macros are undefined.
 */
#include "Codec.h"

namespace norpa
{

Codec CodecFor(Kind kind)
{
	switch (kind) {
	case Kind::Gzip:
		return DecodeGzip;
	case Kind::Bzip2:
		return DecodeBzip2;
	case Kind::Xz:
		return DecodeXz;
	case Kind::Lzop:
		return DecodeLzop;
#ifdef NORPA_HAVE_ZSTD
	case Kind::Zstd:
		return DecodeZstd;
#endif
#ifdef NORPA_HAVE_LZ4
	case Kind::Lz4:
		return DecodeLz4;
#endif
	default:
		return nullptr;
	}
}

} // namespace norpa
