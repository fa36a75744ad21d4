#include "EntryPattern.h"

#include <string.h>

#include <string>

#include <SupportDefs.h>

namespace
{

// Length of the UTF-8 character at s (1 for a stray byte).
size_t char_length(const char* s)
{
	uint8 c = uint8(*s);
	size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
	for (size_t i = 1; i < length; i++) {
		if ((uint8(s[i]) & 0xc0) != 0x80)
			return 1;
	}
	return length;
}

// A bracket expression at p ("[...]", "[!...]", "[^...]") against the byte c;
// *end is after it. False with *end == NULL when p holds no closed bracket.
bool match_bracket(const char* p, uint8 c, const char** end)
{
	const char* q = p + 1;
	bool negate = *q == '!' || *q == '^';
	if (negate)
		q++;
	bool matched = false;
	bool first = true;
	for (; *q != '\0' && (first || *q != ']'); first = false) {
		uint8 low = uint8(*q);
		if (q[1] == '-' && q[2] != ']' && q[2] != '\0') {
			if (c >= low && c <= uint8(q[2]))
				matched = true;
			q += 3;
		} else {
			if (c == low)
				matched = true;
			q++;
		}
	}
	if (*q != ']') {
		*end = NULL;
		return false;
	}
	*end = q + 1;
	return matched != negate;
}

bool match_here(const char* p, const char* s)
{
	while (*p != '\0') {
		if (p[0] == '*' && p[1] == '*') {
			while (*p == '*')
				p++;
			// "**/" also stands for no folder at all.
			if (*p == '/' && match_here(p + 1, s))
				return true;
			for (const char* t = s;; t++) {
				if (match_here(p, t))
					return true;
				if (*t == '\0')
					return false;
			}
		}
		if (*p == '*') {
			p++;
			for (const char* t = s;; t += char_length(t)) {
				if (match_here(p, t))
					return true;
				if (*t == '\0' || *t == '/')
					return false;
			}
		}
		if (*s == '\0')
			return false;
		if (*p == '?') {
			if (*s == '/')
				return false;
			p++;
			s += char_length(s);
			continue;
		}
		if (*p == '[') {
			const char* end;
			bool matched = match_bracket(p, uint8(*s), &end);
			if (end != NULL) {
				if (!matched || *s == '/')
					return false;
				p = end;
				s++;
				continue;
			}
			// An unclosed "[" is itself.
		}
		if (*p == '\\' && p[1] != '\0')
			p++;
		if (*p != *s)
			return false;
		p++;
		s++;
	}
	return *s == '\0';
}

} // namespace

namespace norpa
{

bool path_matches(const char* pattern, const char* path)
{
	if (pattern == NULL || pattern[0] == '\0' || path == NULL)
		return false;
	while (*pattern == '/')
		pattern++;
	std::string subject(path);
	// A folder entry ("docs/sub/") is matched as its path without the slash.
	while (subject.size() > 1 && subject.back() == '/')
		subject.pop_back();
	// Without a "/" the pattern is for names, in any folder.
	if (strchr(pattern, '/') == NULL) {
		size_t slash = subject.rfind('/');
		if (slash != std::string::npos)
			subject.erase(0, slash + 1);
	}
	return match_here(pattern, subject.c_str());
}

} // namespace norpa

