// Stepping over UTF-8 characters by their bytes. Header-only, so that the kits, the
// framework and the add-on images share one. Offsets are byte offsets; nothing here
// checks that the text is valid UTF-8, it only never splits a character.
#ifndef _UTF8_H
#define _UTF8_H

#include <SupportDefs.h>

#include <stddef.h>

namespace BPrivate
{

inline bool utf8_is_continuation(char byte)
{
	return (uint8(byte) & 0xC0) == 0x80;
}

// Backs offset up to the start of the character it falls into.
inline size_t utf8_char_start(const char* text, size_t length, size_t offset)
{
	while (offset > 0 && offset < length && utf8_is_continuation(text[offset]))
		offset--;
	return offset;
}

// Moves offset forward to the start of the next character, or to length.
inline size_t utf8_skip_continuation(const char* text, size_t length, size_t offset)
{
	while (offset < length && utf8_is_continuation(text[offset]))
		offset++;
	return offset;
}

// The offset just past the character that starts at offset.
inline size_t utf8_next_char(const char* text, size_t length, size_t offset)
{
	return utf8_skip_continuation(text, length, offset + 1);
}

inline int32 utf8_count_chars(const char* text, size_t length)
{
	int32 count = 0;
	for (size_t i = 0; i < length; i++) {
		if (!utf8_is_continuation(text[i]))
			count++;
	}
	return count;
}

} // namespace BPrivate

#endif // _UTF8_H
