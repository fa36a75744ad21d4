/*
 * Splits slash-separated paths by searching from the right, and edits zero-terminated strings in
 * buffers the caller supplies. The path functions return new strings and leave their input alone.
 * The buffer functions trust the caller for the size of dst. trim builds on trimleft, and repstr
 * finds its place with instr.
 */
#include "StringUtils.h"

#include <string.h>

namespace
{

// Only the ASCII whitespace set counts, whatever the locale says.
bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Index of the dot that starts the extension of the last component, or npos.
std::string::size_type ext_dot(const std::string& path)
{
	// A dot left of the last slash belongs to a folder: in "a.b/c" dot is 1 and slash is 3, so
	// there is no extension.
	std::string::size_type dot = path.rfind('.');
	std::string::size_type slash = path.rfind('/');
	if (dot == std::string::npos)
		return dot;
	if (slash != std::string::npos && dot < slash)
		return std::string::npos;
	return dot;
}

} // namespace

std::string extract_file_name(const std::string& path)
{
	std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return path;
	return path.substr(slash + 1);
}

std::string extract_file_path(const std::string& path)
{
	std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	// The slash is kept, so "a/b.txt" gives "a/" and a name can be appended directly.
	return path.substr(0, slash + 1);
}

std::string extract_file_body(const std::string& path)
{
	std::string::size_type slash = path.rfind('/');
	std::string::size_type begin = slash == std::string::npos ? 0 : slash + 1;
	std::string::size_type dot = path.rfind('.');
	if (dot == std::string::npos || dot < begin)
		return path.substr(begin);
	// Only the last extension goes: "a/b.c.txt" has begin 2 and dot 5, which leaves "b.c".
	return path.substr(begin, dot - begin);
}

std::string add_ext(const std::string& path, const std::string& ext)
{
	if (ext_dot(path) != std::string::npos)
		return path;
	return path + "." + ext;
}

std::string reext(const std::string& path, const std::string& ext)
{
	std::string::size_type dot = ext_dot(path);
	if (dot == std::string::npos)
		return path + "." + ext;
	// The old dot is kept, so ext comes without one: "a.txt" with "bak" gives "a." plus "bak".
	return path.substr(0, dot + 1) + ext;
}

int trimright(char* dst, const char* src)
{
	size_t length = strlen(src);
	while (length > 0 && is_space(src[length - 1]))
		length--;
	// memmove allows overlap, so dst may be src.
	memmove(dst, src, length);
	dst[length] = '\0';
	return (int)length;
}

int trimleft(char* dst, const char* src)
{
	while (*src != '\0' && is_space(*src))
		src++;
	size_t length = strlen(src);
	memmove(dst, src, length + 1);
	return (int)length;
}

int trim(char* dst, const char* src)
{
	int length = trimleft(dst, src);
	while (length > 0 && is_space(dst[length - 1]))
		length--;
	dst[length] = '\0';
	return length;
}

int mid(char* dst, const char* src, int start, int count)
{
	int length = (int)strlen(src);
	if (start < 1)
		start = 1;
	if (start > length) {
		dst[0] = '\0';
		return 0;
	}
	// For "hello" with start 4 and count 9, available is 5 - 3 = 2 and the result is "lo". A count
	// of 0 or less means the rest of the string.
	int available = length - (start - 1);
	if (count <= 0 || count > available)
		count = available;
	memmove(dst, src + start - 1, count);
	dst[count] = '\0';
	return count;
}

int instr(const char* str, const char* pattern, int start)
{
	int length = (int)strlen(str);
	if (start < 1)
		start = 1;
	// A start one past the last character is still valid: it points at the terminator, where only
	// an empty pattern matches.
	if (start > length + 1)
		return 0;
	const char* found = strstr(str + start - 1, pattern);
	if (found == nullptr)
		return 0;
	return (int)(found - str) + 1;
}

int repstr(char* dst, const char* src, const char* pattern, const char* replacement, int start)
{
	int position = instr(src, pattern, start);
	if (position == 0)
		return 0;
	size_t patternLength = strlen(pattern);
	// Build aside first: dst may be src itself.
	std::string result(src, position - 1);
	result += replacement;
	// One match is replaced: "abcabc" with "b" to "xy" from start 3 matches at position 5 and
	// gives "abca" + "xy" + "c". The return value is the pattern's length, not the new length.
	result += src + position - 1 + patternLength;
	memcpy(dst, result.c_str(), result.size() + 1);
	return (int)patternLength;
}

char* reext(const char* src, const char* ext, char* dst)
{
	std::string result(src);
	std::string::size_type dot = result.rfind('.');
	if (dot == std::string::npos)
		result += ".";
	else
		result.erase(dot + 1);
	result += ext;
	memcpy(dst, result.c_str(), result.size() + 1);
	return dst;
}
