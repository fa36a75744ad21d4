/*
 * Gathers names from which a zip's charset can be judged. UndeclaredZipNames walks the directory's
 * bytes, sorts each name into declared or undeclared, tallies the undeclared ones' hosts, and
 * returns the undeclared names first with a few declared ones behind them.
 */
#include "ZipNames.h"

#include <zlib.h>

#include <cstring>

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
static bool UnicodePath(const unsigned char* name, uint16_t nameLen, const unsigned char* x,
                        const unsigned char* xEnd, std::string* path)
{
	while (x + 4 <= xEnd) {
		uint16_t id = Le16(x), len = Le16(x + 2);
		const unsigned char* d = x + 4;
		// Compares with the bytes left, so no pointer is formed past the extra field.
		if (len > xEnd - d)
			return false;
		if (id == 0x7075 && len > 5 && d[0] == 1 && crc32(0, name, nameLen) == Le32(d + 1)) {
			path->assign(reinterpret_cast<const char*>(d + 5), len - 5);
			// A path that is not valid UTF-8 does not end the search; path then holds it, so the
			// caller may use path only on true.
			if (IsValidUtf8(*path))
				return true;
		}
		x = d + len;
	}
	return false;
}

// Eight bytes at a time: every name of an archive passes here.
static bool HasNonAscii(const std::string& s)
{
	// Bytes are OR-ed together and their top bits tested once at the end. The last up to seven go
	// into the lowest byte, which the mask covers too.
	size_t i = 0;
	uint64_t any = 0;
	for (; i + 8 <= s.size(); i += 8) {
		uint64_t word;
		memcpy(&word, s.data() + i, 8);
		any |= word;
	}
	for (; i < s.size(); i++)
		any |= (unsigned char)s[i];
	return (any & 0x8080808080808080ull) != 0;
}

ZipNameEvidence UndeclaredZipNames(const std::vector<unsigned char>& cd, uint64_t count)
{
	ZipNameEvidence evidence;
	std::vector<std::string> declared;
	uint64_t dos = 0, unix = 0;
	size_t pos = 0;
	std::string path;
	for (uint64_t n = 0; n < count; n++) {
		// Written as a subtraction, after the size test, so that nothing can wrap around.
		if (cd.size() < 46 || pos > cd.size() - 46 || Le32(&cd[pos]) != 0x02014b50)
			break;
		const unsigned char* h = &cd[pos];
		uint8_t host = h[5];
		uint16_t flags = Le16(h + 8);
		size_t nameLen = Le16(h + 28), extraLen = Le16(h + 30), commentLen = Le16(h + 32);
		if (46 + nameLen + extraLen + commentLen > cd.size() - pos)
			break;
		const unsigned char* name = h + 46;
		std::string raw(reinterpret_cast<const char*>(name), nameLen);
		bool utf8 = IsValidUtf8(raw);
		// A name flagged UTF-8 that is not valid is dropped: it is neither undeclared nor usable
		// as a hint.
		if (utf8 || (flags & 0x800)) {
			// At most 64 are kept, and plain ASCII ones are passed over, as they read the same in
			// most charsets.
			if (utf8 && declared.size() < 64 && HasNonAscii(raw))
				declared.push_back(std::move(raw));
		} else if (UnicodePath(name, nameLen, name + nameLen, name + nameLen + extraLen, &path)) {
			if (declared.size() < 64 && HasNonAscii(path))
				declared.push_back(path);
		} else {
			// FAT, HPFS, NTFS and VFAT hosts wrote the OEM code page; Unix and macOS ones
			// their locale's charset.
			if (host == 0 || host == 6 || host == 10 || host == 14)
				dos++;
			else if (host == 3 || host == 19)
				unix++;
			evidence.names.push_back(std::move(raw));
		}
		pos += 46 + nameLen + extraLen + commentLen;
	}
	// A tie counts as DOS: two of each give Dos. If no name came from a host counted above, origin
	// stays Unknown.
	if (dos + unix > 0)
		evidence.origin = dos >= unix ? NameOrigin::Dos : NameOrigin::Unix;
	for (std::string& name : declared)
		evidence.names.push_back(std::move(name));
	return evidence;
}

} // namespace norpa
