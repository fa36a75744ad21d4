#include "EntryPattern.h"

#include <string.h>

namespace cli
{

namespace
{

// The length of the character at s (a UTF-8 sequence counts as one).
size_t char_length(const char* s)
{
	size_t n = 1;
	while (s[n] != '\0' && ((unsigned char)s[n] & 0xC0) == 0x80)
		n++;
	return n;
}

// A set "[...]" at p matching the character c (its first byte; sets hold ASCII); sets
// *end past it. False with *end null when p holds no whole set.
bool set_matches(const char* p, unsigned char c, const char** end)
{
	const char* q = p + 1;
	bool negated = *q == '!' || *q == '^';
	if (negated)
		q++;
	bool found = false;
	bool first = true;
	for (; *q != '\0' && (first || *q != ']'); q++, first = false) {
		if (q[1] == '-' && q[2] != '\0' && q[2] != ']') {
			if (c >= (unsigned char)q[0] && c <= (unsigned char)q[2])
				found = true;
			q += 2;
		} else if ((unsigned char)*q == c)
			found = true;
	}
	if (*q != ']') {
		*end = NULL;
		return false;
	}
	*end = q + 1;
	return found != negated;
}

bool match(const char* p, const char* s)
{
	for (;;) {
		if (*p == '\0')
			return *s == '\0';
		if (p[0] == '*' && p[1] == '*') {
			const char* rest = p + 2;
			// "a/**/b" also matches "a/b".
			if (*rest == '/' && match(rest + 1, s))
				return true;
			for (const char* t = s;; t++) {
				if (match(rest, t))
					return true;
				if (*t == '\0')
					return false;
			}
		}
		if (*p == '*') {
			for (const char* t = s;; t += char_length(t)) {
				if (match(p + 1, t))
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
			const char* end = NULL;
			bool in = set_matches(p, (unsigned char)*s, &end);
			if (end != NULL) {
				if (!in || *s == '/')
					return false;
				p = end;
				s += char_length(s);
				continue;
			}
			// No closing bracket: a plain '['.
		}
		if (*p == '\\' && p[1] != '\0')
			p++;
		if (*p != *s)
			return false;
		p++;
		s++;
	}
}

} // namespace

bool path_matches(const std::string& pattern, const std::string& path)
{
	if (match(pattern.c_str(), path.c_str()))
		return true;
	// A folder's entry ("docs/") matches as its name does.
	std::string bare = path;
	while (bare.size() > 1 && bare.back() == '/')
		bare.pop_back();
	return bare != path && match(pattern.c_str(), bare.c_str());
}

} // namespace cli
