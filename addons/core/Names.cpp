/*
 * Turns the raw bytes of entry names into UTF-8, and UTF-8 names into keys that can be displayed.
 * DecodeName tests the bytes with IsValidUtf8, then tries iconv through Convert, then falls back
 * to a table with an entry for every high byte, so it has a result for any input. MakeKey and
 * Quoted both go through ShowControls, whose pictures UndoControls maps back to single bytes. The
 * functions share nothing but the constant table, so they can be called in any order.
 */
#include "Names.h"

#include <iconv.h>

#include <vector>

#include "Utf8.h"

namespace norpa
{

bool IsValidUtf8(const std::string& s)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
	size_t n = s.size(), i = 0;
	while (i < n) {
		unsigned char c = p[i];
		size_t len;
		uint32_t cp;
		if (c < 0x80) {
			i++;
			continue;
		} else if ((c & 0xE0) == 0xC0) {
			len = 2;
			cp = c & 0x1F;
		} else if ((c & 0xF0) == 0xE0) {
			len = 3;
			cp = c & 0x0F;
		} else if ((c & 0xF8) == 0xF0) {
			len = 4;
			cp = c & 0x07;
		} else
			return false;
		// A sequence cut off by the end of the string fails here, before the loop below could read
		// past the end.
		if (i + len > n)
			return false;
		// Each continuation byte adds six bits: E2 90 81 gathers to 0x2401 and passes, while C0 AF
		// gathers to 0x2F, which fits in one byte, and is refused below as overlong.
		for (size_t k = 1; k < len; k++) {
			if ((p[i + k] & 0xC0) != 0x80)
				return false;
			cp = (cp << 6) | (p[i + k] & 0x3F);
		}
		// Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
		if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
		    cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			return false;
		i += len;
	}
	return true;
}

// Converts the whole of raw or fails; out is written on success alone, so a partial conversion
// never reaches the caller.
static bool Convert(const char* from, const std::string& raw, std::string* out)
{
	iconv_t cd = iconv_open("UTF-8", from);
	if (cd == (iconv_t)-1)
		return false;
	// Four output bytes per input byte, plus a little slack. Should that ever be too small, iconv
	// returns -1 and the conversion counts as failed instead of giving a cut name.
	std::vector<char> buf(raw.size() * 4 + 8);
	char* in = const_cast<char*>(raw.data());
	size_t inLeft = raw.size();
	char* o = buf.data();
	size_t outLeft = buf.size();
	size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
	iconv_close(cd);
	if (r == (size_t)-1 || inLeft != 0)
		return false;
	out->assign(buf.data(), o - buf.data());
	return true;
}

// Has no four-byte form, so cp must not exceed U+FFFF. The callers keep to that: they pass 16-bit
// table entries or control pictures near U+2400.
static void AppendUtf8(std::string* s, uint32_t cp)
{
	if (cp < 0x80)
		s->push_back(char(cp));
	else if (cp < 0x800) {
		s->push_back(char(0xC0 | (cp >> 6)));
		s->push_back(char(0x80 | (cp & 0x3F)));
	} else {
		s->push_back(char(0xE0 | (cp >> 12)));
		s->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
		s->push_back(char(0x80 | (cp & 0x3F)));
	}
}

// Indexed by the byte minus 0x80: byte 0x82 is entry 2, U+00E9.
static const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string DecodeName(const std::string& raw)
{
	if (IsValidUtf8(raw))
		return raw;
	std::string out;
	// Japanese archives from other systems are mostly Shift_JIS; the table is strict, so
	// most CP437 names fail it and fall through.
	if (Convert("CP932", raw, &out) && IsValidUtf8(out))
		return out;
	// Convert may have succeeded with text that IsValidUtf8 then refused, so out can hold
	// something here.
	out.clear();
	for (unsigned char c : raw) {
		if (c < 0x80)
			out.push_back(char(c));
		else
			AppendUtf8(&out, kCp437High[c - 0x80]);
	}
	return out;
}

std::string ShowControls(const std::string& utf8)
{
	std::string out;
	out.reserve(utf8.size());
	for (unsigned char c : utf8) {
		if (c < 0x20)
			AppendUtf8(&out, 0x2400 + c);
		else if (c == 0x7F)
			AppendUtf8(&out, 0x2421);
		else
			out.push_back(char(c));
	}
	return out;
}

std::string Quoted(const std::string& name)
{
	std::string q(1, '"');
	q.append(ShowControls(name));
	q.push_back('"');
	return q;
}

std::string UndoControls(const std::string& shown)
{
	std::string out;
	out.reserve(shown.size());
	for (size_t i = 0; i < shown.size(); i++) {
		unsigned char c = shown[i];
		// A picture is three bytes, E2 90 and a last one that carries the control code: E2 90 89
		// becomes 0x09. A sequence cut short at the end of the string is copied as it is.
		if (c == 0xE2 && i + 2 < shown.size() && (unsigned char)shown[i + 1] == 0x90) {
			unsigned char t = shown[i + 2];
			if (t >= 0x81 && t <= 0x9F) { // U+2401..U+241F (NUL never occurs in names)
				out.push_back(char(t - 0x80));
				i += 2;
				continue;
			}
			if (t == 0xA1) {
				out.push_back(char(0x7F));
				i += 2;
				continue;
			}
		}
		out.push_back(char(c));
	}
	return out;
}

std::string CutUtf8(const std::string& s, size_t max)
{
	if (s.size() <= max)
		return s;
	return s.substr(0, BPrivate::utf8_char_start(s.data(), s.size(), max));
}

std::string MakeKey(const std::string& name, bool isDir)
{
	// The length is measured after this step, since each control character grows from one byte to
	// three.
	std::string key = ShowControls(name);
	if (isDir && !key.empty() && key.back() != '/')
		key.push_back('/');
	if (key.size() <= 255)
		return key;
	// Keep the file name visible: the front of the path gives way to an ellipsis.
	const std::string ellipsis = "\xE2\x80\xA6/";
	// The ellipsis and its slash take 4 bytes, which leaves 251 for the tail. A 300-byte key is
	// cut at offset 49, or a little later when that falls inside a character.
	size_t keep = 255 - ellipsis.size();
	size_t start = BPrivate::utf8_skip_continuation(key.data(), key.size(), key.size() - keep);
	return ellipsis + key.substr(start);
}

} // namespace norpa
