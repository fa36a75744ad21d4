// A byte string that owns its text; lengths and offsets count bytes.
#ifndef _B_STRING_H
#define _B_STRING_H

#include <SupportDefs.h>

// Holds a text behind the single pointer fData and gives calls to read, compare, search and edit
// it. Reading, comparing and searching are const, while the editing calls return a BString& so
// that they can be chained. The text leaves the class as a const char*, through String() or the
// implicit conversion, and has to be fetched again after a change. Writing straight into the text
// takes LockBuffer first and UnlockBuffer after it.
class BString
{
public:
	BString();
	// Not explicit, so a literal passed where a const BString& is expected builds a temporary.
	BString(const char* string);
	BString(const char* string, int32 maxLength);
	BString(const BString& string);
	BString(BString&& string);
	// Not virtual: a subclass object must not be deleted through a BString pointer.
	~BString();

	// The text, never null; valid until the string changes.
	const char* String() const;
	// Bytes, not characters: "né" in UTF-8 has a Length of 3 but a CountChars of 2.
	int32 Length() const;
	int32 CountChars() const; // UTF-8 characters
	char ByteAt(int32 index) const;
	char operator[](int32 index) const;
	// A pointer taken from a temporary, as in const char* p = a + b, dangles once the statement
	// ends. Variadic calls such as printf or SetToFormat do not apply this conversion, so pass
	// String() there.
	operator const char*() const { return String(); }

	BString& operator=(const BString& string);
	BString& operator=(BString&& string);
	BString& operator=(const char* string);
	BString& operator=(char c);
	BString& SetTo(const char* string);
	BString& SetTo(const char* string, int32 maxLength);
	BString& SetTo(const BString& string);
	BString& SetTo(const BString& string, int32 maxLength);
	// Character first, then count. The two types convert silently, so SetTo(3, 'x') compiles and
	// asks for 120 bytes of value 3.
	BString& SetTo(char c, int32 count);
	BString& Adopt(BString& from);

	BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;
	// The size of into is not passed, so the caller must provide the room for length bytes.
	void CopyInto(char* into, int32 fromOffset, int32 length) const;

	BString& operator+=(const BString& string);
	BString& operator+=(const char* string);
	// An int converts to char here: += 65 passes the byte 'A'. Numbers go through operator<<.
	BString& operator+=(char c);
	BString& Append(const BString& string);
	BString& Append(const char* string);
	BString& Append(const BString& string, int32 length);
	BString& Append(const char* string, int32 length);
	BString& Append(char c, int32 count);
	BString& Prepend(const char* string);
	BString& Prepend(const BString& string);
	BString& Prepend(const char* string, int32 length);
	BString& Prepend(const BString& string, int32 length);
	BString& Prepend(char c, int32 count);
	// In every Insert the last argument is the position in this string. Insert("ab", 2) therefore
	// names a position, where Append("ab", 2) and Prepend("ab", 2) name a length.
	BString& Insert(const char* string, int32 position);
	BString& Insert(const char* string, int32 length, int32 position);
	BString& Insert(const char* string, int32 fromOffset, int32 length, int32 position);
	BString& Insert(const BString& string, int32 position);
	BString& Insert(const BString& string, int32 length, int32 position);
	BString& Insert(char c, int32 count, int32 position);

	BString& Truncate(int32 newLength, bool lazy = true);
	BString& Remove(int32 from, int32 length);
	BString& RemoveFirst(const char* string);
	BString& RemoveLast(const char* string);
	BString& RemoveAll(const char* string);
	BString& RemoveSet(const char* setOfCharsToRemove);
	BString& MoveInto(BString& into, int32 from, int32 length);

	bool operator==(const BString& string) const;
	bool operator!=(const BString& string) const;
	bool operator<(const BString& string) const;
	bool operator<=(const BString& string) const;
	bool operator>(const BString& string) const;
	bool operator>=(const BString& string) const;
	// An exact match for literals. With only the BString form, s == "x" would be ambiguous with
	// the built-in pointer comparison reached through the conversion to const char*.
	bool operator==(const char* string) const;
	bool operator!=(const char* string) const;
	bool operator<(const char* string) const;
	bool operator>(const char* string) const;

	int Compare(const BString& string) const;
	int Compare(const char* string) const;
	int Compare(const BString& string, int32 length) const;
	int Compare(const char* string, int32 length) const;
	int ICompare(const BString& string) const;
	int ICompare(const char* string) const;
	int ICompare(const BString& string, int32 length) const;
	int ICompare(const char* string, int32 length) const;

	// Searches return the byte offset found, or B_ERROR.
	int32 FindFirst(const BString& string) const;
	// Offset 0 is a match at the very start, so compare the result with B_ERROR instead of testing
	// it as true or false.
	int32 FindFirst(const char* string) const;
	int32 FindFirst(const BString& string, int32 fromOffset) const;
	int32 FindFirst(const char* string, int32 fromOffset) const;
	int32 FindFirst(char c) const;
	int32 FindFirst(char c, int32 fromOffset) const;
	int32 FindLast(const BString& string) const;
	int32 FindLast(const char* string) const;
	int32 FindLast(const BString& string, int32 beforeOffset) const;
	int32 FindLast(const char* string, int32 beforeOffset) const;
	int32 FindLast(char c) const;
	int32 FindLast(char c, int32 beforeOffset) const;
	int32 IFindFirst(const BString& string) const;
	int32 IFindFirst(const char* string) const;
	int32 IFindFirst(const BString& string, int32 fromOffset) const;
	int32 IFindFirst(const char* string, int32 fromOffset) const;
	int32 IFindLast(const BString& string) const;
	int32 IFindLast(const char* string) const;
	int32 IFindLast(const BString& string, int32 beforeOffset) const;
	int32 IFindLast(const char* string, int32 beforeOffset) const;

	bool StartsWith(const char* prefix) const;
	bool EndsWith(const char* suffix) const;
	bool IStartsWith(const char* prefix) const;
	bool IEndsWith(const char* suffix) const;

	BString& ReplaceFirst(char replaceThis, char withThis);
	BString& ReplaceLast(char replaceThis, char withThis);
	BString& ReplaceAll(char replaceThis, char withThis, int32 fromOffset = 0);
	// The third argument is a count here but an offset in ReplaceAll: a 2 limits the replacements
	// in one and sets the starting byte in the other.
	BString& Replace(char replaceThis, char withThis, int32 maxReplaceCount, int32 fromOffset = 0);
	BString& ReplaceFirst(const char* replaceThis, const char* withThis);
	BString& ReplaceLast(const char* replaceThis, const char* withThis);
	BString& ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
	BString& Replace(const char* replaceThis, const char* withThis, int32 maxReplaceCount,
	                 int32 fromOffset = 0);
	BString& IReplaceFirst(char replaceThis, char withThis);
	BString& IReplaceAll(char replaceThis, char withThis, int32 fromOffset = 0);
	BString& IReplaceFirst(const char* replaceThis, const char* withThis);
	BString& IReplaceLast(const char* replaceThis, const char* withThis);
	BString& IReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
	BString& ReplaceSet(const char* setOfChars, char with);
	BString& ReplaceSet(const char* setOfChars, const char* with);

	// ASCII case mapping only; other bytes are left as they are.
	BString& ToLower();
	BString& ToUpper();
	BString& Capitalize();
	BString& CapitalizeEachWord();
	BString& Trim();

	// Direct access: a buffer of at least maxLength bytes plus the terminator.
	// UnlockBuffer(-1) takes the length from the terminator.
	char* LockBuffer(int32 maxLength);
	// Pass the length when the bytes may contain a zero: after writing 'a', 'b', 0, 'c' the
	// default finds a length of 2, while UnlockBuffer(4) names all four.
	BString& UnlockBuffer(int32 length = -1);

	BString& operator<<(const char* string);
	BString& operator<<(const BString& string);
	BString& operator<<(char c);
	// A void* converts to bool and so picks this overload.
	BString& operator<<(bool value);
	// Also chosen for int8 and uint8 values, which promote to int: a uint8 of 65 arrives as a
	// number, not as 'A'.
	BString& operator<<(int value);
	BString& operator<<(unsigned int value);
	BString& operator<<(long value);
	BString& operator<<(unsigned long value);
	BString& operator<<(long long value);
	BString& operator<<(unsigned long long value);
	BString& operator<<(float value);
	BString& operator<<(double value);

	// printf-style; replaces the contents.
	BString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
	// Only declared here, so code that uses BString does not depend on its fields.
	struct Data;
	Data* fData;
};

// One operand must be a BString, and + groups from the left: s + "a" + "b" compiles, "a" + "b" + s
// does not.
BString operator+(const BString& a, const BString& b);
BString operator+(const BString& a, const char* b);
BString operator+(const char* a, const BString& b);
// Before C++20, "x" == s would without this overload compile as a comparison of addresses.
bool operator==(const char* a, const BString& b);
bool operator!=(const char* a, const BString& b);

// Inside a BString member the name Compare finds the members first, so this one needs ::Compare
// there.
int Compare(const BString& a, const BString& b);
int ICompare(const BString& a, const BString& b);

#endif
