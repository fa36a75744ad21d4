// The reader's own mbrtowc, which libarchive calls for every byte of every name it turns wide
// (a tar's every file name, to look for a trailing "/"): in a UTF-8 locale a whole, valid
// character from the initial state is decoded here; anything else (another charset, a
// character cut short, a byte glibc rejects, a state left mid-character) goes to glibc's own,
// so the answers are glibc's. glibc reaches its decoder through the locale's gconv steps, a
// cost per character that was a seventh of a tar listing.
#include "Mbrtowc.h"

#include <langinfo.h>
#include <string.h>
#include <wchar.h>

extern "C" size_t __mbrtowc(wchar_t* pwc, const char* s, size_t n, mbstate_t* ps);

namespace
{

// The codeset's name is a pointer into the locale's data: the same pointer, the same answer.
thread_local const char* sCodeset = nullptr;
thread_local bool sUtf8 = false;

bool InUtf8()
{
	const char* codeset = nl_langinfo(CODESET);
	if (codeset != sCodeset) {
		sCodeset = codeset;
		sUtf8 = codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
	}
	return sUtf8;
}

// Without a state of the caller's, glibc's hidden one may be mid-character.
bool Initial(const mbstate_t* ps)
{
	return ps != nullptr && mbsinit(ps) != 0;
}

} // namespace

namespace norpa
{

size_t DecodeUtf8Char(const unsigned char* s, size_t n, wchar_t* out)
{
	if (n == 0)
		return 0;
	unsigned c = s[0];
	if (c < 0x80) {
		*out = wchar_t(c);
		return 1;
	}
	size_t length;
	unsigned value, least;
	if (c >= 0xC2 && c <= 0xDF) {
		length = 2;
		value = c & 0x1F;
		least = 0x80;
	} else if (c >= 0xE0 && c <= 0xEF) {
		length = 3;
		value = c & 0x0F;
		least = 0x800;
	} else if (c >= 0xF0 && c <= 0xF4) {
		length = 4;
		value = c & 0x07;
		least = 0x10000;
	} else
		return 0;
	if (n < length)
		return 0;
	for (size_t i = 1; i < length; i++) {
		if ((s[i] & 0xC0) != 0x80)
			return 0;
		value = value << 6 | (s[i] & 0x3F);
	}
	if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*out = wchar_t(value);
	return length;
}

} // namespace norpa

extern "C" size_t mbrtowc(wchar_t* pwc, const char* s, size_t n, mbstate_t* ps)
{
	wchar_t wc;
	size_t length;
	if (s != nullptr && Initial(ps) && InUtf8() &&
	    (length = norpa::DecodeUtf8Char(reinterpret_cast<const unsigned char*>(s), n, &wc)) != 0) {
		if (pwc != nullptr)
			*pwc = wc;
		return wc == 0 ? 0 : length;
	}
	return __mbrtowc(pwc, s, n, ps);
}
