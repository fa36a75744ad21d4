/*
 * Checks that a BMessage survives being flattened and read back, from memory and from files, and
 * that damaged bytes are refused. Messages are built through the public calls, turned into bytes
 * by flat(), and then either read back and compared or altered at fixed offsets with put32().
 * Those offsets assume a 24-byte header of six four-byte values: magic, version, total size, what,
 * flags and field count. A change to the format therefore means changing the offsets and wrap()
 * together.
 */
#include <Message.h>
#include <MessagePrivate.h>

#include <Entry.h>
#include <File.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

// A message with every kind of field, arrays and a nested message.
BMessage full_message()
{
	BMessage m('full');
	m.AddInt8("i8", -8);
	// 200, and below it 65000 and 4000000000, lie above the signed maximum of their width, so
	// mixing up signed and unsigned would change them.
	m.AddUInt8("u8", 200);
	m.AddInt16("i16", -16000);
	m.AddUInt16("u16", 65000);
	m.AddInt32("i32", -2);
	m.AddInt32("i32", 2147483647);
	m.AddUInt32("u32", 4000000000u);
	m.AddInt64("i64", -9000000000LL);
	m.AddUInt64("u64", 18000000000000000000ULL);
	m.AddFloat("f", 1.25f);
	m.AddDouble("d", -2.5e300);
	m.AddBool("b", true);
	m.AddBool("b", false);
	m.AddString("s", "plain");
	m.AddString("s", "\xE8\xA7\xA3\xE5\x87\x8D");
	m.AddString("s", "");
	m.AddRect("frame", BRect(10, 20, 410, 320));
	m.AddPoint("where", BPoint(-3.5f, 7));
	m.AddPointer("p", reinterpret_cast<void*>(uintptr_t(0x1234)));
	// The items differ in length (3 and 0 bytes), hence the false for fixed size. The first starts
	// with a NUL, so its length can't come from strlen().
	m.AddData("raw", B_RAW_TYPE, "\0\1\2", 3, false);
	m.AddData("raw", B_RAW_TYPE, "", 0, false);
	BMessage inner('innr');
	inner.AddString("deep", "yes");
	BMessage innermost('most');
	innermost.AddInt32("n", 3);
	inner.AddMessage("inner", &innermost);
	m.AddMessage("msg", &inner);
	entry_ref ref(3, 77, "a name");
	m.AddRef("refs", &ref);
	return m;
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros only compile in functions returning void.
std::string flat(const BMessage& m)
{
	ssize_t size = m.FlattenedSize();
	EXPECT_GT(size, 0);
	std::string out(size_t(size), '\0');
	EXPECT_EQ(m.Flatten(out.data(), size), B_OK);
	return out;
}

// A failed ASSERT leaves only this helper; the calling test goes on. Fields not read here, such as
// "u8" or "p", are covered by the byte comparison in the round trip test.
void expect_full(const BMessage& m)
{
	EXPECT_EQ(m.what, uint32('full'));
	int8 i8;
	uint16 u16;
	int32 i32;
	uint64 u64;
	double d;
	bool b;
	ASSERT_EQ(m.FindInt8("i8", &i8), B_OK);
	EXPECT_EQ(i8, -8);
	ASSERT_EQ(m.FindUInt16("u16", &u16), B_OK);
	EXPECT_EQ(u16, 65000);
	ASSERT_EQ(m.FindInt32("i32", 1, &i32), B_OK);
	EXPECT_EQ(i32, 2147483647);
	ASSERT_EQ(m.FindUInt64("u64", &u64), B_OK);
	EXPECT_EQ(u64, 18000000000000000000ULL);
	ASSERT_EQ(m.FindDouble("d", &d), B_OK);
	EXPECT_EQ(d, -2.5e300);
	ASSERT_EQ(m.FindBool("b", 1, &b), B_OK);
	EXPECT_FALSE(b);
	EXPECT_STREQ(m.GetString("s", 1, NULL), "\xE8\xA7\xA3\xE5\x87\x8D");
	// With NULL as the default, a missing third item would give NULL, which EXPECT_STREQ tells
	// apart from an empty string.
	EXPECT_STREQ(m.GetString("s", 2, NULL), "");
	EXPECT_EQ(m.GetRect("frame", BRect()), BRect(10, 20, 410, 320));
	EXPECT_EQ(m.GetPoint("where", BPoint()), BPoint(-3.5f, 7));
	const void* raw;
	ssize_t size;
	ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, 0, &raw, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(raw), size_t(size)), std::string("\0\1\2", 3));
	ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, 1, &raw, &size), B_OK);
	EXPECT_EQ(size, 0);
	BMessage inner, innermost;
	ASSERT_EQ(m.FindMessage("msg", &inner), B_OK);
	ASSERT_EQ(inner.FindMessage("inner", &innermost), B_OK);
	EXPECT_EQ(innermost.what, uint32('most'));
	EXPECT_EQ(innermost.GetInt32("n", 0), 3);
	entry_ref ref;
	ASSERT_EQ(m.FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref, entry_ref(3, 77, "a name"));
}

TEST(MessageFlatten, RoundTripKeepsEveryFieldAndTheBytes)
{
	BMessage original = full_message();
	std::string bytes = flat(original);
	// One byte too little room must be refused. The buffer is read again just below, so it must
	// still hold the whole message.
	EXPECT_EQ(original.Flatten(bytes.data(), ssize_t(bytes.size()) - 1), B_BAD_VALUE);

	BMessage back;
	// Shows that Unflatten() replaces the old content instead of adding to it.
	back.AddInt32("stale", 1);
	ASSERT_EQ(back.Unflatten(bytes.data()), B_OK);
	EXPECT_FALSE(back.HasInt32("stale"));
	expect_full(back);
	EXPECT_EQ(flat(back), bytes);

	// The total size in the header ends the message, so the eight extra bytes are ignored.
	BMessage bounded;
	std::string padded = bytes + "trailing";
	ASSERT_EQ(bounded.Unflatten(padded.data(), padded.size()), B_OK);
	EXPECT_EQ(flat(bounded), bytes);
}

TEST(MessageFlatten, FileHoldsMessagesBackToBack)
{
	// mkdtemp() writes the final name over the X's, so this has to be a writable array.
	char folder[] = "/tmp/va_flat_XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string path = std::string(folder) + "/settings.arc";
	{
		// The inner scope closes the file before it is opened again for reading.
		BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ssize_t written = 0;
		ASSERT_EQ(full_message().Flatten(&file, &written), B_OK);
		EXPECT_EQ(written, full_message().FlattenedSize());
		BMessage second('2nd ');
		second.AddRect("frame", BRect(1, 2, 3, 4));
		ASSERT_EQ(second.Flatten(&file), B_OK);
	}
	BFile file(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BMessage first;
	ASSERT_EQ(first.Unflatten(&file), B_OK);
	expect_full(first);
	// Reading stops exactly at the end of the first message.
	EXPECT_EQ(file.Position(), full_message().FlattenedSize());
	BMessage second;
	ASSERT_EQ(second.Unflatten(&file), B_OK);
	EXPECT_EQ(second.what, uint32('2nd '));
	EXPECT_EQ(second.GetRect("frame", BRect()), BRect(1, 2, 3, 4));
	BMessage none;
	// At the end of the file the answer is B_NOT_A_MESSAGE, which differs from the B_BAD_DATA of a
	// damaged message.
	EXPECT_EQ(none.Unflatten(&file), B_NOT_A_MESSAGE);

	unlink(path.c_str());
	rmdir(folder);
}

void put32(std::string& s, size_t at, uint32 v)
{
	// memcpy, because some offsets are unaligned: wrap() writes at 31 and 35. The string must
	// already reach at least four bytes past the offset.
	memcpy(&s[at], &v, 4);
}

// Offsets inside a one-field message: header, then the field.
const size_t kType = 24, kFlags = 28, kNameLen = 29, kName = 30;

// The two-letter name puts the item count at 32, the item size at 36 and the data at 40, so a
// four-byte value makes 44 bytes in all.
std::string one_field(type_code type, const void* data, size_t size)
{
	BMessage m('one ');
	EXPECT_EQ(m.AddData("nm", type, data, ssize_t(size), true), B_OK);
	return flat(m);
}

// Builds a message holding one nested message item, byte by byte.
std::string wrap(const std::string& inner)
{
	std::string s(24, '\0');
	put32(s, 0, BPrivate::kMessageMagic);
	put32(s, 4, BPrivate::kMessageFormatVersion);
	put32(s, 12, 'deep');
	put32(s, 20, 1);
	// Header 24, type 4, flags 1, name length 1, name 1, item count 4, item size 4: the nested
	// bytes start at 39.
	s.resize(24 + 4 + 1 + 1 + 1 + 4 + 4);
	put32(s, kType, B_MESSAGE_TYPE);
	s[kFlags] = 0;
	s[kNameLen] = 1;
	s[kName] = 'm';
	put32(s, kName + 1, 1);
	put32(s, kName + 5, uint32(inner.size()));
	s += inner;
	// The total size comes last because it includes the nested bytes; each wrap adds 39.
	put32(s, 8, uint32(s.size()));
	return s;
}

TEST(MessageFlatten, NestingHasALimit)
{
	std::string deep = flat(BMessage('deep'));
	// The innermost message is the first level, so one wrap fewer than the limit gives exactly the
	// deepest message allowed. Adding it to another message would make one level too many.
	for (int i = 0; i < BPrivate::kMaxMessageDepth - 1; i++)
		deep = wrap(deep);
	BMessage m;
	ASSERT_EQ(m.Unflatten(deep.data(), deep.size()), B_OK);
	BMessage outer;
	EXPECT_EQ(outer.AddMessage("m", &m), B_BAD_VALUE);
	EXPECT_TRUE(outer.IsEmpty());
}

TEST(MessageFlatten, RejectsDamagedInputAndLeavesTheMessageEmpty)
{
	const int32 value = 5;
	const std::string good = one_field(B_INT32_TYPE, &value, 4);
	const size_t kCount = kName + 2, kSize = kCount + 4;
	// Nesting past the limit can only come from outside: AddMessage refuses it.
	std::string deep = flat(BMessage('deep'));
	// One wrap more than in the test above, so one level past the limit.
	for (int i = 0; i < BPrivate::kMaxMessageDepth; i++)
		deep = wrap(deep);

	struct Case {
		const char* what;
		std::string bytes;
		status_t expected;
	};
	// Each lambda runs on the spot and returns a copy of a valid message with one thing broken, so
	// a wrong answer points to a single check.
	std::vector<Case> cases = {
	    {"empty", "", B_NOT_A_MESSAGE},
	    {"text", "this is a settings file, but text", B_NOT_A_MESSAGE},
	    {"bad magic",
	     [&] {
		     std::string s = good;
		     s[0] ^= 1;
		     return s;
	     }(),
	     B_NOT_A_MESSAGE},
	    {"bad version",
	     [&] {
		     std::string s = good;
		     put32(s, 4, 2);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"size beyond buffer",
	     [&] {
		     std::string s = good;
		     put32(s, 8, 4096);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"size too small",
	     [&] {
		     std::string s = good;
		     // Less than the header's own 24 bytes.
		     put32(s, 8, 10);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"flags",
	     [&] {
		     std::string s = good;
		     put32(s, 16, 1);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"huge field count",
	     [&] {
		     std::string s = good;
		     put32(s, 20, 0xFFFFFFFF);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"extra field count",
	     [&] {
		     std::string s = good;
		     put32(s, 20, 2);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"no fields but data",
	     [&] {
		     std::string s = good;
		     // Leaves the 20 bytes after the header belonging to no field.
		     put32(s, 20, 0);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"any type",
	     [&] {
		     std::string s = good;
		     put32(s, kType, B_ANY_TYPE);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"field flags",
	     [&] {
		     std::string s = good;
		     s[kFlags] = 4;
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"empty name",
	     [&] {
		     std::string s = good;
		     s[kNameLen] = 0;
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"name too long",
	     [&] {
		     std::string s = good;
		     s[kNameLen] = char(255);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"nul in name",
	     [&] {
		     std::string s = good;
		     s[kName] = 0;
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"zero items",
	     [&] {
		     std::string s = good;
		     put32(s, kCount, 0);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"huge item count",
	     [&] {
		     std::string s = good;
		     // Times the item size of 4 this is 0x100000000, which wraps to 0 in 32 bits and would
		     // seem to fit.
		     put32(s, kCount, 0x40000000);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"huge item size",
	     [&] {
		     std::string s = good;
		     // Added to the data offset 40 this wraps to 24 in 32 bits, which would seem to lie
		     // inside the buffer.
		     put32(s, kSize, 0xFFFFFFF0);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"wrong size for type",
	     [&] {
		     std::string s = good;
		     // The item keeps its 4 bytes while the type now calls for 8.
		     put32(s, kType, B_INT64_TYPE);
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"string without terminator",
	     [] {
		     // The length 3 includes the terminator, which is the last byte of the whole message
		     // and is overwritten next.
		     std::string s = one_field(B_STRING_TYPE, "ab", 3);
		     s[s.size() - 1] = 'c';
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"nested garbage",
	     [] {
		     BMessage inner('innr');
		     std::string s = one_field(B_MESSAGE_TYPE, flat(inner).data(), flat(inner).size());
		     // The nested message has no fields, so its last byte belongs to its field count,
		     // which now claims fields that aren't there.
		     s[s.size() - 1] ^= 0x55;
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"duplicate names",
	     [] {
		     // Adding "aa" twice would give one field with two items, so the second name is made
		     // equal in the bytes.
		     BMessage m;
		     m.AddInt32("aa", 1);
		     m.AddInt32("ab", 2);
		     std::string s = flat(m);
		     s[s.find("ab") + 1] = 'a';
		     return s;
	     }(),
	     B_BAD_DATA},
	    {"too deep", deep, B_BAD_DATA},
	};
	// Every cut of a good message fails too.
	for (size_t cut = 0; cut < good.size(); cut++)
		cases.push_back({"truncated", good.substr(0, cut),
		                 cut < 24 ? status_t(B_NOT_A_MESSAGE) : status_t(B_BAD_DATA)});

	// In the cuts above, fewer than 24 bytes hold no whole header and are no message; from 24 to
	// 43 the header is whole but promises more than is there.
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
		// Starts with content and a what code, so the checks below prove that a failed read clears
		// the message rather than leaving it alone.
		BMessage m('old ');
		m.AddString("kept?", "no");
		EXPECT_EQ(m.Unflatten(c.bytes.data(), c.bytes.size()), c.expected);
		EXPECT_TRUE(m.IsEmpty());
		EXPECT_EQ(m.what, 0u);
		EXPECT_EQ(BMessage::Private::Check(c.bytes.data(), c.bytes.size()), c.expected);

		BMemoryIO stream(c.bytes.data(), c.bytes.size());
		BMessage fromStream('old ');
		EXPECT_NE(fromStream.Unflatten(&stream), B_OK);
		EXPECT_TRUE(fromStream.IsEmpty());
	}
}

TEST(MessageFlatten, StreamWithLyingSizeFailsWithoutReadingPastIt)
{
	BMessage m('big ');
	m.AddString("s", "x");
	std::string bytes = flat(m);
	// The largest size allowed passes the size check, so the failure has to come from the stream
	// ending early.
	put32(bytes, 8, uint32(BPrivate::kMaxFlattenedSize));
	BMemoryIO stream(bytes.data(), bytes.size());
	BMessage back;
	EXPECT_EQ(back.Unflatten(&stream), B_BAD_DATA);

	put32(bytes, 8, uint32(BPrivate::kMaxFlattenedSize + 1));
	BMemoryIO tooBig(bytes.data(), bytes.size());
	EXPECT_EQ(back.Unflatten(&tooBig), B_BAD_DATA);
	// Both sizes give the same error; the position shows that this one was refused after the
	// header alone.
	EXPECT_EQ(tooBig.Position(), 24);
}

} // namespace
