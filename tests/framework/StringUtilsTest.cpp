/*
 * Pins down the text helpers and the exception type with tables of inputs and expected results,
 * each run through one loop that names the failing case. The buffer functions write to memory of
 * the caller and return a number: the trim functions and mid a length, instr a position. Positions
 * count from one, so zero is free to mean "not found".
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include <StringUtils.h>
#include <TException.h>

namespace
{

struct PathCase {
	const char* function;
	std::string (*apply)(const std::string&);
	const char* input;
	const char* expected;
};

// Binds the extension, so the two-argument function fits the one-argument pointer in the table.
std::string add_txt(const std::string& path)
{
	return add_ext(path, "txt");
}

std::string reext_htm(const std::string& path)
{
	return reext(path, "htm");
}

TEST(StringUtils, PathFunctions)
{
	// Only dots after the last slash count, and of those the last: "c.tar.gz" has the body
	// "c.tar", while the dot in "a.d/c" is ignored. A leading dot counts too, so ".profile" has an
	// empty body. add_ext leaves a name alone that already has an extension.
	const PathCase cases[] = {
	    {"extract_file_name", extract_file_name, "a/b/c.txt", "c.txt"},
	    {"extract_file_name", extract_file_name, "c.txt", "c.txt"},
	    {"extract_file_name", extract_file_name, "a/b/", ""},
	    {"extract_file_path", extract_file_path, "a/b/c.txt", "a/b/"},
	    {"extract_file_path", extract_file_path, "c.txt", ""},
	    {"extract_file_path", extract_file_path, "/c", "/"},
	    {"extract_file_body", extract_file_body, "a/b/c.tar.gz", "c.tar"},
	    {"extract_file_body", extract_file_body, "a.d/c", "c"},
	    {"extract_file_body", extract_file_body, "a/.profile", ""},
	    {"extract_file_body", extract_file_body, "plain", "plain"},
	    {"add_ext", add_txt, "a.d/c", "a.d/c.txt"},
	    {"add_ext", add_txt, "c.gz", "c.gz"},
	    {"reext", reext_htm, "c.txt", "c.htm"},
	    {"reext", reext_htm, "a.d/c", "a.d/c.htm"},
	    {"reext", reext_htm, "a/c.tar.gz", "a/c.tar.htm"},
	};
	for (const PathCase& c : cases)
		EXPECT_EQ(c.apply(c.input), c.expected) << c.function << "(" << c.input << ")";
}

TEST(StringUtils, BufferReextLooksAtEveryDot)
{
	char buffer[64];
	// Unlike the string version, this overload also cuts at a dot in the folder part: "a.d/c"
	// becomes "a.htm", not "a.d/c.htm".
	EXPECT_STREQ(reext("a.d/c", "htm", buffer), "a.htm");
	EXPECT_STREQ(reext("c", "htm", buffer), "c.htm");
	EXPECT_STREQ(reext("c.txt", "htm", buffer), "c.htm");
}

TEST(StringUtils, TrimFamily)
{
	struct Case {
		int (*function)(char*, const char*);
		const char* name;
		const char* input;
		const char* expected;
	} cases[] = {
	    {trim, "trim", "  a b  ", "a b"},
	    {trim, "trim", "   ", ""},
	    {trim, "trim", "", ""},
	    {trim, "trim", "\t\r\n\v\fx\f", "x"},
	    {trimleft, "trimleft", "  a b  ", "a b  "},
	    {trimleft, "trimleft", "  ", ""},
	    {trimright, "trimright", "  a b  ", "  a b"},
	    {trimright, "trimright", " \n", ""},
	    // Bytes of 0x80 and above are never whitespace.
	    {trim, "trim", " \xA0x\xA0 ", "\xA0x\xA0"},
	};
	for (const auto& c : cases) {
		char buffer[64];
		// Filled with letters so that a missing terminator shows up in the comparison.
		memset(buffer, 'Z', sizeof(buffer));
		int length = c.function(buffer, c.input);
		EXPECT_STREQ(buffer, c.expected) << c.name << "(\"" << c.input << "\")";
		EXPECT_EQ(length, (int)strlen(c.expected)) << c.name;
	}
}

TEST(StringUtils, TrimInPlace)
{
	char buffer[] = "  in place ";
	// Source and destination may be the same buffer; 8 is the length of "in place".
	EXPECT_EQ(trim(buffer, buffer), 8);
	EXPECT_STREQ(buffer, "in place");
}

TEST(StringUtils, MidAndInstrCountFromOne)
{
	struct MidCase {
		int start;
		int count;
		const char* expected;
	} mids[] = {
	    {2, 3, "bcd"}, {2, 0, "bcdef"}, {2, 10, "bcdef"}, {1, 6, "abcdef"},
	    {6, 1, "f"},   {7, 1, ""},      {100, 0, ""},
	};
	// A count of 0 means the rest of the text, and too large a count stops at its end. A start
	// past the end, such as 7 in six letters, gives an empty string that still overwrites the old
	// buffer.
	for (const MidCase& c : mids) {
		char buffer[16] = "garbage";
		EXPECT_EQ(mid(buffer, "abcdef", c.start, c.count), (int)strlen(c.expected))
		    << "mid from " << c.start << " count " << c.count;
		EXPECT_STREQ(buffer, c.expected) << "mid from " << c.start << " count " << c.count;
	}

	struct InstrCase {
		const char* pattern;
		int start;
		int expected;
	} instrs[] = {
	    {"c", 1, 3}, {"c", 4, 6}, {"c", 7, 0}, {"x", 1, 0}, {"abc", 2, 4}, {"bca", 1, 2},
	};
	// The result counts from the beginning of the text, not from the start position: "c" searched
	// from 4 in "abcabc" is found at 6.
	for (const InstrCase& c : instrs)
		EXPECT_EQ(instr("abcabc", c.pattern, c.start), c.expected)
		    << "instr " << c.pattern << " from " << c.start;
}

TEST(StringUtils, RepstrReplacesFirstOccurrenceFromStart)
{
	char buffer[64];
	// Starting at 2 skips the first "one". The result is the length of the replaced pattern, 3
	// here and 2 for "ca" below, not the position or the new length.
	EXPECT_EQ(repstr(buffer, "one two one", "one", "three", 2), 3);
	EXPECT_STREQ(buffer, "one two three");
	EXPECT_EQ(repstr(buffer, "one two one", "one", "1", 1), 3);
	EXPECT_STREQ(buffer, "1 two one");

	strcpy(buffer, "untouched");
	// Without a match the result is 0 and the buffer isn't written, not even with a copy of the
	// source.
	EXPECT_EQ(repstr(buffer, "abc", "x", "y", 1), 0);
	EXPECT_STREQ(buffer, "untouched");

	char same[64] = "abcabc";
	EXPECT_EQ(repstr(same, same, "ca", "-", 1), 2);
	EXPECT_STREQ(same, "ab-bc");
}

TEST(Exception, KeepsIdentifierAndOwnCopyOfText)
{
	char text[] = "x";
	korvel::TException plain(text);
	// Changing the caller's array afterwards shows whether the exception kept its own copy.
	text[0] = 'y';
	EXPECT_EQ(plain.ID(), 0u);
	EXPECT_STREQ(plain.String(), "x");

	korvel::TException numbered(7, "");
	EXPECT_EQ(numbered.ID(), 7u);
	EXPECT_STREQ(numbered.String(), "");
}

} // namespace
