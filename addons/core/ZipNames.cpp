#include "ZipNames.h"

#include <zlib.h>

#include "Names.h"

namespace norpa
{

static uint16_t Le16(const unsigned char* p)
{
	return uint16_t(p[0] | (p[1] << 8));
}
static uint32_t Le32(const unsigned char* p)
{
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// As the directory reader takes it: a 0x7075 field whose CRC matches the stored name.
static bool HasUnicodePath(const unsigned char* name, uint16_t nameLen, const unsigned char* x,
                           const unsigned char* xEnd)
{
	while (x + 4 <= xEnd) {
		uint16_t id = Le16(x), len = Le16(x + 2);
		const unsigned char* d = x + 4;
		if (len > xEnd - d)
			return false;
		if (id == 0x7075 && len > 5 && d[0] == 1 && crc32(0, name, nameLen) == Le32(d + 1) &&
		    IsValidUtf8(std::string(reinterpret_cast<const char*>(d + 5), len - 5)))
			return true;
		x = d + len;
	}
	return false;
}

std::vector<std::string> UndeclaredZipNames(const std::vector<unsigned char>& cd, uint64_t count)
{
	std::vector<std::string> names;
	size_t pos = 0;
	for (uint64_t n = 0; n < count; n++) {
		if (cd.size() < 46 || pos > cd.size() - 46 || Le32(&cd[pos]) != 0x02014b50)
			break;
		const unsigned char* h = &cd[pos];
		uint16_t flags = Le16(h + 8);
		size_t nameLen = Le16(h + 28), extraLen = Le16(h + 30), commentLen = Le16(h + 32);
		if (46 + nameLen + extraLen + commentLen > cd.size() - pos)
			break;
		const unsigned char* name = h + 46;
		std::string raw(reinterpret_cast<const char*>(name), nameLen);
		if (!(flags & 0x800) && !IsValidUtf8(raw) &&
		    !HasUnicodePath(name, nameLen, name + nameLen, name + nameLen + extraLen))
			names.push_back(std::move(raw));
		pos += 46 + nameLen + extraLen + commentLen;
	}
	return names;
}

} // namespace norpa
