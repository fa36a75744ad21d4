/*
 * Runs string edits and searches against expected results. Each edit row gives a start text and a
 * function; the parameterized test builds the string, applies the function and compares text and
 * length. Searches are compared by offset, with B_ERROR for no match, and a last test covers
 * comparison, joining and copies.
 */
#include <String.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{

struct EditCase {
	const char* what;
	const char* start;
	// Works on the string in place, so a row can chain several calls or use a second string.
	std::function<void(BString&)> edit;
	const char* expected;
};

class StringEdit : public testing::TestWithParam<EditCase>
{
};

TEST_P(StringEdit, GivesExpectedText)
{
	const EditCase& c = GetParam();
	BString s(c.start);
	c.edit(s);
	EXPECT_STREQ(s.String(), c.expected) << c.what;
	// The text comparison stops at the first zero byte, so a wrong stored length would show only
	// here.
	EXPECT_EQ(s.Length(), int32(strlen(c.expected))) << c.what;
}

const EditCase kEdits[] = {
    {"append", "ab", [](BString& s) { s.Append("cd").Append('x', 2); }, "abcdxx"},
    {"append own text", "ab", [](BString& s) { s.Append(s); }, "abab"},
    {"append bounded", "ab", [](BString& s) { s.Append("cdef", 2); }, "abcd"},
    {"prepend", "cd", [](BString& s) { s.Prepend("ab"); }, "abcd"},
    {"insert middle", "ad", [](BString& s) { s.Insert("bc", 1); }, "abcd"},
    {"insert past end ignored", "ab", [](BString& s) { s.Insert("x", 9); }, "ab"},
    {"+= and <<", "n=",
     [](BString& s) {
	     s += "x";
	     // Each << appends in turn; the float comes out with two decimals, as 1.50.
	     s << 42 << ' ' << -7LL << ' ' << 1.5f;
     },
     "n=x42 -7 1.50"},
    {"<< unsigned 64", "", [](BString& s) { s << 18446744073709551615ULL; },
     "18446744073709551615"},
    {"truncate", "abcdef", [](BString& s) { s.Truncate(3); }, "abc"},
    {"truncate longer keeps", "abc", [](BString& s) { s.Truncate(10); }, "abc"},
    {"remove", "abcdef", [](BString& s) { s.Remove(1, 2); }, "adef"},
    {"remove past end", "abc", [](BString& s) { s.Remove(2, 100); }, "ab"},
    {"remove bad offset", "abc", [](BString& s) { s.Remove(-1, 1); }, "abc"},
    {"replace all", "a.b.c", [](BString& s) { s.ReplaceAll(".", "::"); }, "a::b::c"},
    {"replace all grows no loop", "aa", [](BString& s) { s.ReplaceAll("a", "aa"); }, "aaaa"},
    {"replace first", "a.b.c", [](BString& s) { s.ReplaceFirst(".", "-"); }, "a-b.c"},
    {"replace last", "a.b.c", [](BString& s) { s.ReplaceLast(".", "-"); }, "a.b-c"},
    {"replace chars", "a.b.c", [](BString& s) { s.ReplaceAll('.', '/'); }, "a/b/c"},
    {"ireplace all", "Tmp TMP tmp", [](BString& s) { s.IReplaceAll("tmp", "x"); }, "x x x"},
    {"ireplace first", "aXbx", [](BString& s) { s.IReplaceFirst("x", "-"); }, "a-bx"},
    {"lower keeps utf-8",
     "\xC3\x84"
     "bC",
     [](BString& s) { s.ToLower(); },
     "\xC3\x84"
     "bc"},
    {"upper", "abc1", [](BString& s) { s.ToUpper(); }, "ABC1"},
    {"set bounded", "", [](BString& s) { s.SetTo("abcdef", 3); }, "abc"},
    {"set null", "abc", [](BString& s) { s.SetTo(static_cast<const char*>(NULL)); }, ""},
    {"copy into", "hello world",
     [](BString& s) {
	     BString t;
	     // Five bytes from offset 6 are "world". The next row uses the source as its own target.
	     s.CopyInto(t, 6, 5);
	     s = t;
     },
     "world"},
    {"copy into self", "hello", [](BString& s) { s.CopyInto(s, 1, 3); }, "ell"},
    {"lock buffer", "",
     [](BString& s) {
	     // strcpy() writes behind the string's back; UnlockBuffer() without a length has to find
	     // the new end by the terminator.
	     strcpy(s.LockBuffer(16), "direct");
	     s.UnlockBuffer();
     },
     "direct"},
    {"lock buffer length", "",
     [](BString& s) {
	     // No terminator is written here, so the length must be given: 4 of the 8 bytes stay.
	     memset(s.LockBuffer(8), 'z', 8);
	     s.UnlockBuffer(4);
     },
     "zzzz"},
    {"trim", " \tab c\n", [](BString& s) { s.Trim(); }, "ab c"},
    {"format", "", [](BString& s) { s.SetToFormat("%s-%03d", "x", 7); }, "x-007"},
};

// Makes every row a test of its own, so one failing row does not stop the rest.
INSTANTIATE_TEST_SUITE_P(Table, StringEdit, testing::ValuesIn(kEdits));

TEST(String, SearchesReturnOffsetsOrError)
{
	// For FindFirst the offset is the earliest start: from 2, the "bc" at 1 is passed over and 4
	// is found. For FindLast the match must lie before the offset: with 4, the "bc" at 4 no longer
	// counts and 1 is found.
	struct {
		int32 got;
		int32 expected;
	} cases[] = {
	    {BString("abcabc").FindFirst("bc"), 1},
	    {BString("abcabc").FindFirst("bc", 2), 4},
	    {BString("abcabc").FindFirst("zz"), B_ERROR},
	    {BString("abcabc").FindFirst('c'), 2},
	    {BString("abcabc").FindLast("bc"), 4},
	    {BString("abcabc").FindLast("bc", 4), 1},
	    {BString("abcabc").FindLast('a'), 3},
	    {BString("abcabc").FindLast('a', 3), 0},
	    {BString("archive.TAR.gz").IFindFirst(".tar"), 7},
	    {BString("archive.TAR.gz").FindFirst(".tar"), B_ERROR},
	    {BString("aXbX").IFindLast("x"), 3},
	    {BString("").FindFirst(""), 0},
	    {BString("abc").FindFirst("a", 10), B_ERROR},
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(String, ComparesAndConverts)
{
	BString a("abc");
	BString b("abd");
	EXPECT_TRUE(a < b);
	EXPECT_TRUE(a != b);
	EXPECT_TRUE(a == "abc");
	EXPECT_TRUE("abc" == a);
	EXPECT_EQ(a.ICompare("ABC"), 0);
	EXPECT_STREQ(static_cast<const char*>(a + "-" + b), "abc-abd");

	// A copy owns its text.
	BString copy(a);
	copy.Append("x");
	EXPECT_STREQ(a.String(), "abc");
	EXPECT_STREQ(BString().String(), "");
	// Three bytes make one character, then comes the "a". The literal is split because "a" is a
	// hex digit and would be read as part of the last escape.
	EXPECT_EQ(BString("\xE3\x83\xBB"
	                  "a")
	              .CountChars(),
	          2);
}

} // namespace
