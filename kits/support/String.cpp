/*
 * Implements a growable byte string on top of std::string, held through one heap-allocated Data
 * per object. Most overloads only forward: searches end in find_in or find_last_in, string
 * replacements mostly in replace_strings, and insertions in the longest Insert. Offsets and
 * lengths count bytes, and an offset out of range leaves the text alone or yields B_ERROR. Routes
 * that pass through a C string stop at the first zero byte, while those working on the std::string
 * keep such bytes. LockBuffer and UnlockBuffer form a pair that lends the raw buffer to the
 * caller.
 */
#include <String.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>

#include <Utf8.h>

// The locked flag links LockBuffer with UnlockBuffer and no other method looks at it; copying,
// moving and adopting carry over the text but not the flag.
struct BString::Data {
	std::string text;
	bool locked = false;
};

namespace
{

// Maps ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged and
// the length stays the same.
char ascii_lower(char c)
{
	return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char ascii_upper(char c)
{
	return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Length of s up to its terminator, but at most maxLength, so s needs no terminator within that
// range. "hello" with 3 gives 3, with 10 gives 5; NULL or a limit of zero or less gives 0.
size_t bounded_length(const char* s, int32 maxLength)
{
	if (s == NULL || maxLength <= 0)
		return 0;
	const void* end = memchr(s, 0, size_t(maxLength));
	return end != NULL ? size_t(static_cast<const char*>(end) - s) : size_t(maxLength);
}

// The copy has the same length as the input, which lets callers use an offset found in it directly
// on the original text.
std::string lowered(const std::string& s)
{
	std::string out(s);
	for (char& c : out)
		c = ascii_lower(c);
	return out;
}

// Offset of the first match at or after fromOffset. An offset equal to the size is allowed, so an
// empty needle matches even at the very end. Callers that edit the text treat a negative result as
// a miss, so B_ERROR has to be negative.
int32 find_in(const std::string& hay, const char* needle, int32 fromOffset, bool ignoreCase)
{
	if (needle == NULL || fromOffset < 0 || size_t(fromOffset) > hay.size())
		return B_ERROR;
	size_t at = ignoreCase ? lowered(hay).find(lowered(needle), size_t(fromOffset))
	                       : hay.find(needle, size_t(fromOffset));
	return at == std::string::npos ? B_ERROR : int32(at);
}

// Last occurrence that starts before beforeOffset.
int32 find_last_in(const std::string& hay, const char* needle, int32 beforeOffset, bool ignoreCase)
{
	if (needle == NULL || beforeOffset < 0)
		return B_ERROR;
	size_t needleLength = strlen(needle);
	// Offsets past the end are clamped, which also makes the empty-needle result below a valid
	// position.
	if (size_t(beforeOffset) > hay.size())
		beforeOffset = int32(hay.size());
	if (needleLength == 0)
		return beforeOffset;
	if (beforeOffset == 0)
		return B_ERROR;
	std::string h = ignoreCase ? lowered(hay) : hay;
	std::string n = ignoreCase ? lowered(needle) : std::string(needle);
	// rfind accepts a match that starts at its argument, hence the minus one. Only the start is
	// limited; the match may run past beforeOffset. In "abcabc", "abc" before 4 is found at 3,
	// before 3 at 0.
	size_t at = h.rfind(n, size_t(beforeOffset - 1));
	return at == std::string::npos ? B_ERROR : int32(at);
}

// Reduces the results of the C and std comparisons, whose size is unspecified, to exactly -1, 0 or
// 1.
int sign(int v)
{
	return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

BString::BString() : fData(new Data) {}

// NULL is accepted here and gives an empty string, as SetTo handles it.
BString::BString(const char* string) : fData(new Data)
{
	SetTo(string);
}

BString::BString(const char* string, int32 maxLength) : fData(new Data)
{
	SetTo(string, maxLength);
}

BString::BString(const BString& string) : fData(new Data)
{
	fData->text = string.fData->text;
}

// The new object gets its own Data and only the texts are swapped, so the source keeps a valid,
// empty Data and can still be used or destroyed.
BString::BString(BString&& string) : fData(new Data)
{
	fData->text.swap(string.fData->text);
}

BString::~BString()
{
	delete fData;
}

// The pointer belongs to this object and holds only until the text is next changed or the object
// is destroyed.
const char* BString::String() const
{
	return fData->text.c_str();
}

int32 BString::Length() const
{
	return int32(fData->text.size());
}

// Counts UTF-8 characters through the shared helper, unlike Length, which counts bytes.
int32 BString::CountChars() const
{
	return BPrivate::utf8_count_chars(fData->text.data(), fData->text.size());
}

// An index out of range gives 0, which looks the same as a zero byte stored in the text; compare
// with Length to tell them apart.
char BString::ByteAt(int32 index) const
{
	if (index < 0 || index >= Length())
		return 0;
	return fData->text[size_t(index)];
}

char BString::operator[](int32 index) const
{
	return ByteAt(index);
}

BString& BString::operator=(const BString& string)
{
	if (this != &string)
		fData->text = string.fData->text;
	return *this;
}

BString& BString::operator=(BString&& string)
{
	// Without the self check, clear would wipe the text before the swap. Clearing first leaves the
	// source empty instead of holding our old text.
	if (this != &string) {
		fData->text.clear();
		fData->text.swap(string.fData->text);
	}
	return *this;
}

BString& BString::operator=(const char* string)
{
	return SetTo(string);
}

BString& BString::operator=(char c)
{
	return SetTo(c, 1);
}

// NULL empties the string. A pointer into our own buffer, such as String() + 2, is copied to a
// temporary first, because assigning would overwrite the bytes being read.
BString& BString::SetTo(const char* string)
{
	if (string == NULL)
		fData->text.clear();
	else if (string >= fData->text.data() && string <= fData->text.data() + fData->text.size())
		fData->text = std::string(string); // from our own buffer
	else
		fData->text.assign(string);
	return *this;
}

BString& BString::SetTo(const char* string, int32 maxLength)
{
	// The temporary is complete before the old text is replaced, so string may point into this
	// object. For NULL the bounded length is 0, so nothing is read.
	fData->text = std::string(string == NULL ? "" : string, bounded_length(string, maxLength));
	return *this;
}

BString& BString::SetTo(const BString& string)
{
	return *this = string;
}

BString& BString::SetTo(const BString& string, int32 maxLength)
{
	return SetTo(string.String(), maxLength);
}

BString& BString::SetTo(char c, int32 count)
{
	// A negative count is raised to 0 and gives an empty string; cast directly to size_t it would
	// become a huge length.
	fData->text.assign(size_t(std::max<int32>(count, 0)), c);
	return *this;
}

// Takes over the text of from without copying and leaves from empty; adopting itself changes
// nothing.
BString& BString::Adopt(BString& from)
{
	if (this != &from) {
		fData->text.clear();
		fData->text.swap(from.fData->text);
	}
	return *this;
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
	// The target is cleared before the source is read, so copying into itself has to work from a
	// separate copy.
	if (&into == this) {
		BString copy(*this);
		return copy.CopyInto(into, fromOffset, length);
	}
	into.fData->text.clear();
	if (fromOffset < 0 || length <= 0 || fromOffset >= Length())
		return into;
	// substr cuts a length that reaches past the end, so "hello" from 3 with length 10 gives "lo".
	into.fData->text = fData->text.substr(size_t(fromOffset), size_t(length));
	return into;
}

// Writes no terminator. The caller's buffer must hold the smaller of length and the bytes left
// after fromOffset; from "hello", offset 3 and length 10 write 2 bytes. Invalid arguments leave
// the buffer untouched.
void BString::CopyInto(char* into, int32 fromOffset, int32 length) const
{
	if (into == NULL || fromOffset < 0 || length <= 0 || fromOffset >= Length())
		return;
	size_t n = std::min(size_t(length), fData->text.size() - size_t(fromOffset));
	memcpy(into, fData->text.data() + fromOffset, n);
}

BString& BString::operator+=(const BString& string)
{
	return Append(string);
}

BString& BString::operator+=(const char* string)
{
	return Append(string);
}

BString& BString::operator+=(char c)
{
	fData->text.push_back(c);
	return *this;
}

BString& BString::Append(const BString& string)
{
	// Appends the whole text, zero bytes included; the temporary copy keeps appending a string to
	// itself independent of the buffer growing.
	fData->text += std::string(string.fData->text);
	return *this;
}

BString& BString::Append(const char* string)
{
	if (string != NULL)
		fData->text += std::string(string);
	return *this;
}

// Goes through the C string, so unlike the overload without a length it stops at a zero byte.
BString& BString::Append(const BString& string, int32 length)
{
	return Append(string.String(), length);
}

BString& BString::Append(const char* string, int32 length)
{
	fData->text += std::string(string == NULL ? "" : string, bounded_length(string, length));
	return *this;
}

BString& BString::Append(char c, int32 count)
{
	if (count > 0)
		fData->text.append(size_t(count), c);
	return *this;
}

// The Prepend overloads are insertions at position 0 and share the checks made there.
BString& BString::Prepend(const char* string)
{
	return Insert(string, 0);
}

BString& BString::Prepend(const BString& string)
{
	return Insert(string, 0);
}

BString& BString::Prepend(const char* string, int32 length)
{
	return Insert(string, length, 0);
}

BString& BString::Prepend(const BString& string, int32 length)
{
	return Insert(string, length, 0);
}

BString& BString::Prepend(char c, int32 count)
{
	return Insert(c, count, 0);
}

BString& BString::Insert(const char* string, int32 position)
{
	// INT32_MAX stands for no limit; the terminator of string ends the piece.
	return Insert(string, 0, INT32_MAX, position);
}

BString& BString::Insert(const char* string, int32 length, int32 position)
{
	return Insert(string, 0, length, position);
}

// All string insertions end here. A NULL string, a negative offset, an offset past the end of
// string or a position outside 0 to Length() leaves the text unchanged; position Length() appends.
BString& BString::Insert(const char* string, int32 fromOffset, int32 length, int32 position)
{
	if (string == NULL || fromOffset < 0 || position < 0 || position > Length())
		return *this;
	size_t total = strlen(string);
	if (size_t(fromOffset) > total)
		return *this;
	// Copied out before the insertion, since string may point into our own buffer, which the
	// insertion can move.
	std::string piece(string + fromOffset, bounded_length(string + fromOffset, length));
	fData->text.insert(size_t(position), piece);
	return *this;
}

BString& BString::Insert(const BString& string, int32 position)
{
	return Insert(string.String(), position);
}

BString& BString::Insert(const BString& string, int32 length, int32 position)
{
	return Insert(string.String(), length, position);
}

BString& BString::Insert(char c, int32 count, int32 position)
{
	if (count > 0 && position >= 0 && position <= Length())
		fData->text.insert(size_t(position), size_t(count), c);
	return *this;
}

// Only ever shortens: a negative length counts as 0 and one beyond the end keeps the text. With
// lazy set the spare capacity is kept for later growth; otherwise the string is asked to give it
// back.
BString& BString::Truncate(int32 newLength, bool lazy)
{
	if (newLength < 0)
		newLength = 0;
	if (newLength < Length())
		fData->text.resize(size_t(newLength));
	if (!lazy)
		fData->text.shrink_to_fit();
	return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
	if (from < 0 || length <= 0 || from >= Length())
		return *this;
	// erase stops at the end of the text, so length may reach beyond it.
	fData->text.erase(size_t(from), size_t(length));
	return *this;
}

BString& BString::RemoveFirst(const char* string)
{
	int32 at = FindFirst(string);
	// A NULL string has already failed in FindFirst, so string[0] is read only for a real pointer.
	// An empty string is found at 0 but has nothing to remove.
	if (at >= 0 && string[0] != 0)
		Remove(at, int32(strlen(string)));
	return *this;
}

BString& BString::RemoveLast(const char* string)
{
	int32 at = FindLast(string);
	if (at >= 0 && string[0] != 0)
		Remove(at, int32(strlen(string)));
	return *this;
}

BString& BString::RemoveAll(const char* string)
{
	return ReplaceAll(string, "");
}

BString& BString::RemoveSet(const char* setOfCharsToRemove)
{
	if (setOfCharsToRemove == NULL)
		return *this;
	std::string& t = fData->text;
	// strchr also finds the terminator of the set, so without the c != 0 test every zero byte in
	// the text would be removed.
	t.erase(std::remove_if(t.begin(), t.end(),
	                       [&](char c) { return c != 0 && strchr(setOfCharsToRemove, c) != NULL; }),
	        t.end());
	return *this;
}

// CopyInto must run before Remove takes the bytes away. With a range that is not valid, into ends
// up empty and this text stays as it was. Moving into itself does nothing.
BString& BString::MoveInto(BString& into, int32 from, int32 length)
{
	if (&into == this)
		return into;
	CopyInto(into, from, length);
	Remove(from, length);
	return into;
}

// Compares the full texts, including anything after a zero byte. The const char* overloads and
// those with a length stop there, so the two kinds can disagree on such text.
int BString::Compare(const BString& string) const
{
	return sign(fData->text.compare(string.fData->text));
}

int BString::Compare(const char* string) const
{
	return sign(strcmp(String(), string == NULL ? "" : string));
}

int BString::Compare(const BString& string, int32 length) const
{
	return Compare(string.String(), length);
}

int BString::Compare(const char* string, int32 length) const
{
	// Comparing no bytes counts as equal, and a negative length must not reach the cast to size_t.
	if (length <= 0)
		return 0;
	return sign(strncmp(String(), string == NULL ? "" : string, size_t(length)));
}

int BString::ICompare(const BString& string) const
{
	return ICompare(string.String());
}

int BString::ICompare(const char* string) const
{
	return sign(strcasecmp(String(), string == NULL ? "" : string));
}

int BString::ICompare(const BString& string, int32 length) const
{
	return ICompare(string.String(), length);
}

int BString::ICompare(const char* string, int32 length) const
{
	if (length <= 0)
		return 0;
	return sign(strncasecmp(String(), string == NULL ? "" : string, size_t(length)));
}

bool BString::operator==(const BString& string) const
{
	return fData->text == string.fData->text;
}

bool BString::operator!=(const BString& string) const
{
	return !(*this == string);
}

bool BString::operator<(const BString& string) const
{
	return Compare(string) < 0;
}

bool BString::operator<=(const BString& string) const
{
	return Compare(string) <= 0;
}

bool BString::operator>(const BString& string) const
{
	return Compare(string) > 0;
}

bool BString::operator>=(const BString& string) const
{
	return Compare(string) >= 0;
}

bool BString::operator==(const char* string) const
{
	return Compare(string) == 0;
}

bool BString::operator!=(const char* string) const
{
	return Compare(string) != 0;
}

bool BString::operator<(const char* string) const
{
	return Compare(string) < 0;
}

bool BString::operator>(const char* string) const
{
	return Compare(string) > 0;
}

int32 BString::FindFirst(const BString& string) const
{
	return find_in(fData->text, string.String(), 0, false);
}

int32 BString::FindFirst(const char* string) const
{
	return find_in(fData->text, string, 0, false);
}

int32 BString::FindFirst(const BString& string, int32 fromOffset) const
{
	return find_in(fData->text, string.String(), fromOffset, false);
}

int32 BString::FindFirst(const char* string, int32 fromOffset) const
{
	return find_in(fData->text, string, fromOffset, false);
}

int32 BString::FindFirst(char c) const
{
	return FindFirst(c, 0);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
	// Unlike the string search, an offset equal to the length fails, since no character starts
	// there.
	if (fromOffset < 0 || fromOffset >= Length())
		return B_ERROR;
	size_t at = fData->text.find(c, size_t(fromOffset));
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(const BString& string) const
{
	return find_last_in(fData->text, string.String(), Length(), false);
}

int32 BString::FindLast(const char* string) const
{
	return find_last_in(fData->text, string, Length(), false);
}

int32 BString::FindLast(const BString& string, int32 beforeOffset) const
{
	return find_last_in(fData->text, string.String(), beforeOffset, false);
}

int32 BString::FindLast(const char* string, int32 beforeOffset) const
{
	return find_last_in(fData->text, string, beforeOffset, false);
}

int32 BString::FindLast(char c) const
{
	return FindLast(c, Length());
}

int32 BString::FindLast(char c, int32 beforeOffset) const
{
	if (beforeOffset <= 0 || Length() == 0)
		return B_ERROR;
	// rfind includes its start position, so the search begins one before the limit. For 'a' in
	// "banana" before 5 it starts at 4 and finds 3.
	size_t start = size_t(std::min(beforeOffset, Length())) - 1;
	size_t at = fData->text.rfind(c, start);
	return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::IFindFirst(const BString& string) const
{
	return find_in(fData->text, string.String(), 0, true);
}

int32 BString::IFindFirst(const char* string) const
{
	return find_in(fData->text, string, 0, true);
}

int32 BString::IFindFirst(const BString& string, int32 fromOffset) const
{
	return find_in(fData->text, string.String(), fromOffset, true);
}

int32 BString::IFindFirst(const char* string, int32 fromOffset) const
{
	return find_in(fData->text, string, fromOffset, true);
}

int32 BString::IFindLast(const BString& string) const
{
	return find_last_in(fData->text, string.String(), Length(), true);
}

int32 BString::IFindLast(const char* string) const
{
	return find_last_in(fData->text, string, Length(), true);
}

int32 BString::IFindLast(const BString& string, int32 beforeOffset) const
{
	return find_last_in(fData->text, string.String(), beforeOffset, true);
}

int32 BString::IFindLast(const char* string, int32 beforeOffset) const
{
	return find_last_in(fData->text, string, beforeOffset, true);
}

// NULL never matches, while an empty prefix matches every string; the other prefix and suffix
// tests follow the same rule.
bool BString::StartsWith(const char* prefix) const
{
	return prefix != NULL && fData->text.starts_with(prefix);
}

bool BString::EndsWith(const char* suffix) const
{
	return suffix != NULL && fData->text.ends_with(suffix);
}

bool BString::IStartsWith(const char* prefix) const
{
	return prefix != NULL && lowered(fData->text).starts_with(lowered(prefix));
}

bool BString::IEndsWith(const char* suffix) const
{
	return suffix != NULL && lowered(fData->text).ends_with(lowered(suffix));
}

BString& BString::ReplaceFirst(char replaceThis, char withThis)
{
	return Replace(replaceThis, withThis, 1, 0);
}

BString& BString::ReplaceLast(char replaceThis, char withThis)
{
	int32 at = FindLast(replaceThis);
	if (at >= 0)
		fData->text[size_t(at)] = withThis;
	return *this;
}

BString& BString::ReplaceAll(char replaceThis, char withThis, int32 fromOffset)
{
	return Replace(replaceThis, withThis, INT32_MAX, fromOffset);
}

BString& BString::Replace(char replaceThis, char withThis, int32 maxReplaceCount, int32 fromOffset)
{
	if (fromOffset < 0)
		return *this;
	// Both limits end the loop: an offset past the end changes nothing, and so does a count of
	// zero or less.
	for (size_t i = size_t(fromOffset); i < fData->text.size() && maxReplaceCount > 0; i++) {
		if (fData->text[i] == replaceThis) {
			fData->text[i] = withThis;
			maxReplaceCount--;
		}
	}
	return *this;
}

namespace
{

// Builds the result in a new string: the part before fromOffset unchanged, then the gaps between
// matches with the replacement after each, then the tail. Replacements are not searched again, so
// "aaa" with "aa" replaced by "a" gives "aa". An empty needle is refused, as it would match
// without moving forward.
void replace_strings(std::string& text, const char* replaceThis, const char* withThis,
                     int32 maxReplaceCount, int32 fromOffset, bool ignoreCase)
{
	if (replaceThis == NULL || replaceThis[0] == 0 || fromOffset < 0 ||
	    size_t(fromOffset) > text.size())
		return;
	// Both arguments are copied before text changes, so they may point into it.
	std::string with = withThis == NULL ? std::string() : std::string(withThis);
	std::string needle = ignoreCase ? lowered(replaceThis) : std::string(replaceThis);
	std::string result(text, 0, size_t(fromOffset));
	size_t at = size_t(fromOffset);
	// Matches are looked up in the lowered copy but copied from text, which keeps the case of
	// everything not replaced.
	std::string hay = ignoreCase ? lowered(text) : text;
	while (maxReplaceCount > 0) {
		size_t found = hay.find(needle, at);
		if (found == std::string::npos)
			break;
		result.append(text, at, found - at);
		result += with;
		at = found + needle.size();
		maxReplaceCount--;
	}
	result.append(text, at, std::string::npos);
	text.swap(result);
}

} // namespace

BString& BString::ReplaceFirst(const char* replaceThis, const char* withThis)
{
	replace_strings(fData->text, replaceThis, withThis, 1, 0, false);
	return *this;
}

BString& BString::ReplaceLast(const char* replaceThis, const char* withThis)
{
	int32 at = FindLast(replaceThis);
	// The comparison with 0 comes first because replaceThis may be NULL, in which case FindLast
	// has reported a miss. A NULL replacement deletes the match.
	if (at >= 0 && replaceThis[0] != 0)
		fData->text.replace(size_t(at), strlen(replaceThis), withThis == NULL ? "" : withThis);
	return *this;
}

BString& BString::ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset)
{
	replace_strings(fData->text, replaceThis, withThis, INT32_MAX, fromOffset, false);
	return *this;
}

BString& BString::Replace(const char* replaceThis, const char* withThis, int32 maxReplaceCount,
                          int32 fromOffset)
{
	replace_strings(fData->text, replaceThis, withThis, maxReplaceCount, fromOffset, false);
	return *this;
}

BString& BString::IReplaceFirst(char replaceThis, char withThis)
{
	char lower = ascii_lower(replaceThis);
	for (char& c : fData->text) {
		if (ascii_lower(c) == lower) {
			c = withThis;
			break;
		}
	}
	return *this;
}

BString& BString::IReplaceAll(char replaceThis, char withThis, int32 fromOffset)
{
	if (fromOffset < 0)
		return *this;
	char lower = ascii_lower(replaceThis);
	for (size_t i = size_t(fromOffset); i < fData->text.size(); i++) {
		if (ascii_lower(fData->text[i]) == lower)
			fData->text[i] = withThis;
	}
	return *this;
}

BString& BString::IReplaceFirst(const char* replaceThis, const char* withThis)
{
	replace_strings(fData->text, replaceThis, withThis, 1, 0, true);
	return *this;
}

BString& BString::IReplaceLast(const char* replaceThis, const char* withThis)
{
	int32 at = IFindLast(replaceThis);
	if (at >= 0 && replaceThis[0] != 0)
		fData->text.replace(size_t(at), strlen(replaceThis), withThis == NULL ? "" : withThis);
	return *this;
}

BString& BString::IReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset)
{
	replace_strings(fData->text, replaceThis, withThis, INT32_MAX, fromOffset, true);
	return *this;
}

BString& BString::ReplaceSet(const char* setOfChars, char with)
{
	if (setOfChars == NULL)
		return *this;
	for (char& c : fData->text) {
		if (c != 0 && strchr(setOfChars, c) != NULL)
			c = with;
	}
	return *this;
}

// Each matching byte may turn into several or none, so the text is rebuilt instead of edited in
// place; a NULL replacement drops the matches.
BString& BString::ReplaceSet(const char* setOfChars, const char* with)
{
	if (setOfChars == NULL)
		return *this;
	std::string result;
	for (char c : fData->text) {
		if (c != 0 && strchr(setOfChars, c) != NULL)
			result += with == NULL ? "" : with;
		else
			result += c;
	}
	fData->text.swap(result);
	return *this;
}

BString& BString::ToLower()
{
	for (char& c : fData->text)
		c = ascii_lower(c);
	return *this;
}

BString& BString::ToUpper()
{
	for (char& c : fData->text)
		c = ascii_upper(c);
	return *this;
}

BString& BString::Capitalize()
{
	ToLower();
	if (!fData->text.empty())
		fData->text[0] = ascii_upper(fData->text[0]);
	return *this;
}

BString& BString::CapitalizeEachWord()
{
	bool wordStart = true;
	for (char& c : fData->text) {
		// A byte counts as a letter when its two ASCII cases differ. Any other byte starts a new
		// word, digits and apostrophes included: "o'neil 2nd" becomes "O'Neil 2Nd".
		bool letter = ascii_lower(c) != ascii_upper(c);
		c = letter ? (wordStart ? ascii_upper(c) : ascii_lower(c)) : c;
		wordStart = !letter;
	}
	return *this;
}

BString& BString::Trim()
{
	const char* spaces = " \t\n\r\f\v";
	std::string& t = fData->text;
	size_t first = t.find_first_not_of(spaces);
	if (first == std::string::npos) {
		t.clear();
		return *this;
	}
	size_t last = t.find_last_not_of(spaces);
	// Both ends are inclusive, hence the plus one: in "  ab " first is 2 and last is 3, leaving 2
	// bytes.
	t = t.substr(first, last - first + 1);
	return *this;
}

// Lends the buffer for direct writing of up to the larger of maxLength and Length() bytes. Until
// UnlockBuffer the length includes the zero padding added here. A second call before then returns
// NULL.
char* BString::LockBuffer(int32 maxLength)
{
	if (fData->locked)
		return NULL;
	if (maxLength > Length())
		fData->text.resize(size_t(maxLength), '\0');
	fData->locked = true;
	return fData->text.data();
}

BString& BString::UnlockBuffer(int32 length)
{
	if (!fData->locked)
		return *this;
	fData->locked = false;
	// A negative length means up to the first zero byte. After LockBuffer(10) on "abc" the size is
	// 10, and writing nothing brings it back to 3.
	if (length < 0)
		length = int32(strnlen(fData->text.data(), fData->text.size()));
	// A length beyond the lent buffer is ignored, leaving the text at its full size.
	if (size_t(length) <= fData->text.size())
		fData->text.resize(size_t(length));
	return *this;
}

BString& BString::operator<<(const char* string)
{
	return Append(string);
}

BString& BString::operator<<(const BString& string)
{
	return Append(string);
}

BString& BString::operator<<(char c)
{
	return *this += c;
}

BString& BString::operator<<(bool value)
{
	return Append(value ? "true" : "false");
}

BString& BString::operator<<(int value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(unsigned int value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(long value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(unsigned long value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(long long value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(unsigned long long value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(float value)
{
	return *this << double(value);
}

BString& BString::operator<<(double value)
{
	char buffer[64];
	// Two decimals always, so 1.5 is appended as "1.50".
	snprintf(buffer, sizeof(buffer), "%.2f", value);
	// Numbers in the kits never follow the locale's decimal separator.
	for (char* p = buffer; *p != 0; p++) {
		if (*p == ',')
			*p = '.';
	}
	return Append(buffer);
}

// Formats in two passes, the first only to measure. The text is replaced at the very end, so
// arguments may point into this string; a formatting error leaves it empty.
BString& BString::SetToFormat(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	va_list copy;
	// A va_list cannot be used again after vsnprintf has read it, so the measuring pass consumes a
	// copy.
	va_copy(copy, args);
	int length = vsnprintf(NULL, 0, format, copy);
	va_end(copy);
	if (length < 0) {
		va_end(args);
		fData->text.clear();
		return *this;
	}
	// One byte more for the terminator that vsnprintf writes; the resize below drops it again.
	std::string out(size_t(length) + 1, '\0');
	vsnprintf(out.data(), out.size(), format, args);
	va_end(args);
	out.resize(size_t(length));
	fData->text.swap(out);
	return *this;
}

BString operator+(const BString& a, const BString& b)
{
	BString result(a);
	result += b;
	return result;
}

BString operator+(const BString& a, const char* b)
{
	BString result(a);
	result += b;
	return result;
}

// Needed for a C string on the left, where no member operator applies; a NULL a counts as empty.
BString operator+(const char* a, const BString& b)
{
	BString result(a);
	result += b;
	return result;
}

bool operator==(const char* a, const BString& b)
{
	return b == a;
}

bool operator!=(const char* a, const BString& b)
{
	return b != a;
}

int Compare(const BString& a, const BString& b)
{
	return a.Compare(b);
}

int ICompare(const BString& a, const BString& b)
{
	return a.ICompare(b);
}
