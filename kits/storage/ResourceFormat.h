// The resource block layout described in Resources.h, shared by the reader
// and the rescomp tool. Header only so the tool needs no kits library.
#ifndef _RESOURCE_FORMAT_H
#define _RESOURCE_FORMAT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace resource_format
{

static const char kMagic[8] = {'V', 'A', 'R', 'S', 'R', 'C', '0', '1'};
static const size_t kFooterSize = 24;
static const size_t kEntrySize = 24;
// Far more than any program carries; bounds what a damaged footer can ask for.
static const uint64_t kMaxBlockSize = 256u * 1024 * 1024;

inline uint32_t Get32(const uint8_t* p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t Get64(const uint8_t* p)
{
	return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
}

inline void Put32(uint8_t* p, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		p[i] = uint8_t(value >> (8 * i));
}

inline void Put64(uint8_t* p, uint64_t value)
{
	Put32(p, uint32_t(value));
	Put32(p + 4, uint32_t(value >> 32));
}

// CRC-32 (the zlib polynomial), bitwise: the blocks are small.
inline uint32_t Crc32(const uint8_t* data, size_t length)
{
	uint32_t crc = 0xffffffffu;
	for (size_t i = 0; i < length; i++) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; bit++)
			crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
	}
	return ~crc;
}

struct Footer {
	uint64_t blockSize;
	uint32_t count;
	uint32_t crc;
};

// Reads a footer from its 24 bytes; false when the magic is not there.
inline bool ReadFooter(const uint8_t* bytes, Footer* footer)
{
	if (memcmp(bytes, kMagic, sizeof(kMagic)) != 0)
		return false;
	footer->blockSize = Get64(bytes + 8);
	footer->count = Get32(bytes + 16);
	footer->crc = Get32(bytes + 20);
	return true;
}

} // namespace resource_format

#endif
