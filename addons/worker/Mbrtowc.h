// The reader process's mbrtowc (Mbrtowc.cpp): glibc's answers, faster for UTF-8 names.
#ifndef NORPA_MBRTOWC_H
#define NORPA_MBRTOWC_H

#include <stddef.h>

namespace norpa
{

// One whole, valid UTF-8 character at s (at most n bytes): its length, with *out set; 0 for
// anything else (cut short, malformed, overlong, a surrogate, past U+10FFFF, or n == 0).
size_t DecodeUtf8Char(const unsigned char* s, size_t n, wchar_t* out);

} // namespace norpa

#endif
