/*
 * Checks BMessage as a store of named fields, each holding one or more values of a single type. A
 * table of TypedCase entries hides each type's calls behind an integer seed, so one test body can
 * take them all through the same steps of adding, finding, replacing and failing. The other tests
 * cover where string data lives, walking and removing fields, refused input, refs and messengers,
 * and archiving a handler. Messages are used on the test's own thread, and the one looper made
 * here is never run.
 */
#include <Message.h>

#include <Entry.h>
#include <Handler.h>
#include <Looper.h>
#include <Messenger.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace
{

// One typed family of Add/Find/Replace/Has, driven by an integer seed.
struct TypedCase {
	// Used only to label failures through SCOPED_TRACE, since the cases share one test body.
	const char* what;
	type_code type;
	// add and replace build a typed value from the seed; find turns it back into an int and writes
	// it only on B_OK, so the caller can tell that a failed find changed nothing.
	std::function<status_t(BMessage&, const char*, int)> add;
	std::function<status_t(const BMessage&, const char*, int32, int*)> find;
	std::function<status_t(BMessage&, const char*, int32, int)> replace;
	std::function<bool(const BMessage&, const char*, int32)> has;
	// What a seed reads back as (a bool keeps only its truth).
	int (*expect)(int) = [](int v) { return v; };
};

// Pastes NAME into the method names: Int8 gives AddInt8, FindInt8, ReplaceInt8 and HasInt8, and
// the label "Int8". CTYPE converts the seed both ways, so seeds have to fit the narrowest type,
// int8. Leaving out expect keeps its default, which returns the seed unchanged.
#define NUMERIC_CASE(NAME, CTYPE, CODE)                                                            \
	TypedCase                                                                                      \
	{                                                                                              \
#NAME, CODE,                                                                              \
			[](BMessage& m, const char* n, int v) { return m.Add##NAME(n, CTYPE(v)); },           \
			[](const BMessage& m, const char* n, int32 i, int* out) {                             \
				CTYPE value = CTYPE(-1);                                                          \
				status_t s = m.Find##NAME(n, i, &value);                                          \
				if (s == B_OK)                                                                    \
					*out = int(value);                                                            \
				return s;                                                                         \
			},                                                                                    \
			[](BMessage& m, const char* n, int32 i, int v) { return m.Replace##NAME(n, i, CTYPE(v)); }, \
			[](const BMessage& m, const char* n, int32 i) { return m.Has##NAME(n, i); }        \
	}

// Types with several parts check in find that the parts still agree and report -999 if not, a
// number that no seed in use gives.
std::vector<TypedCase> typed_cases()
{
	return {
	    NUMERIC_CASE(Int8, int8, B_INT8_TYPE),
	    NUMERIC_CASE(UInt8, uint8, B_UINT8_TYPE),
	    NUMERIC_CASE(Int16, int16, B_INT16_TYPE),
	    NUMERIC_CASE(UInt16, uint16, B_UINT16_TYPE),
	    NUMERIC_CASE(Int32, int32, B_INT32_TYPE),
	    NUMERIC_CASE(UInt32, uint32, B_UINT32_TYPE),
	    NUMERIC_CASE(Int64, int64, B_INT64_TYPE),
	    NUMERIC_CASE(UInt64, uint64, B_UINT64_TYPE),
	    NUMERIC_CASE(Float, float, B_FLOAT_TYPE),
	    NUMERIC_CASE(Double, double, B_DOUBLE_TYPE),
	    TypedCase{"Bool", B_BOOL_TYPE,
	              [](BMessage& m, const char* n, int v) { return m.AddBool(n, v % 2 == 1); },
	              [](const BMessage& m, const char* n, int32 i, int* out) {
		              // Only odd or even survives: seeds 1, 0 and 5 are stored as true, false and
		              // true, and 5 reads back as 1. That is why this case brings its own expect.
		              bool b;
		              status_t s = m.FindBool(n, i, &b);
		              if (s == B_OK)
			              *out = b ? 1 : 0;
		              return s;
	              },
	              [](BMessage& m, const char* n, int32 i, int v) {
		              return m.ReplaceBool(n, i, v % 2 == 1);
	              },
	              [](const BMessage& m, const char* n, int32 i) { return m.HasBool(n, i); },
	              [](int v) { return v % 2; }},
	    TypedCase{"String", B_STRING_TYPE,
	              [](BMessage& m, const char* n, int v) {
		              return m.AddString(n, std::to_string(v).c_str());
	              },
	              [](const BMessage& m, const char* n, int32 i, int* out) {
		              // The seed travels as decimal text: 5 is stored as "5" and atoi turns it
		              // back into 5.
		              BString s;
		              status_t st = m.FindString(n, i, &s);
		              if (st == B_OK)
			              *out = atoi(s.String());
		              return st;
	              },
	              [](BMessage& m, const char* n, int32 i, int v) {
		              return m.ReplaceString(n, i, BString(std::to_string(v).c_str()));
	              },
	              [](const BMessage& m, const char* n, int32 i) { return m.HasString(n, i); }},
	    TypedCase{
	        "Rect", B_RECT_TYPE,
	        [](BMessage& m, const char* n, int v) { return m.AddRect(n, BRect(v, 0, v + 1, 2)); },
	        [](const BMessage& m, const char* n, int32 i, int* out) {
		        // Seed 5 is stored as BRect(5, 0, 6, 2). Rebuilding the rectangle from its left
		        // side checks the other three sides too, although only one int is returned.
		        BRect r;
		        status_t s = m.FindRect(n, i, &r);
		        if (s == B_OK)
			        *out = r == BRect(r.left, 0, r.left + 1, 2) ? int(r.left) : -999;
		        return s;
	        },
	        [](BMessage& m, const char* n, int32 i, int v) {
		        return m.ReplaceRect(n, i, BRect(v, 0, v + 1, 2));
	        },
	        [](const BMessage& m, const char* n, int32 i) { return m.HasRect(n, i); }},
	    TypedCase{"Point", B_POINT_TYPE,
	              [](BMessage& m, const char* n, int v) { return m.AddPoint(n, BPoint(v, -v)); },
	              [](const BMessage& m, const char* n, int32 i, int* out) {
		              // Seed 5 is stored as (5, -5), so a lost or altered y shows up as -999 even
		              // when x is right.
		              BPoint p;
		              status_t s = m.FindPoint(n, i, &p);
		              if (s == B_OK)
			              *out = p.y == -p.x ? int(p.x) : -999;
		              return s;
	              },
	              [](BMessage& m, const char* n, int32 i, int v) {
		              return m.ReplacePoint(n, i, BPoint(v, -v));
	              },
	              [](const BMessage& m, const char* n, int32 i) { return m.HasPoint(n, i); }},
	    TypedCase{"Pointer", B_POINTER_TYPE,
	              [](BMessage& m, const char* n, int v) {
		              // The seed itself serves as the address. It is only stored and compared,
		              // never followed, so it need not point at anything.
		              return m.AddPointer(n, reinterpret_cast<void*>(uintptr_t(v)));
	              },
	              [](const BMessage& m, const char* n, int32 i, int* out) {
		              void* p;
		              status_t s = m.FindPointer(n, i, &p);
		              if (s == B_OK)
			              *out = int(reinterpret_cast<uintptr_t>(p));
		              return s;
	              },
	              [](BMessage& m, const char* n, int32 i, int v) {
		              return m.ReplacePointer(n, i, reinterpret_cast<void*>(uintptr_t(v)));
	              },
	              [](const BMessage& m, const char* n, int32 i) { return m.HasPointer(n, i); }},
	    TypedCase{"Message", B_MESSAGE_TYPE,
	              [](BMessage& m, const char* n, int v) {
		              // The seed goes in twice, as the what code and as a field, so that find can
		              // tell whether both came through. inner is gone when this returns, so the
		              // outer message has to hold a copy of its own.
		              BMessage inner{uint32(v)};
		              inner.AddInt32("v", v);
		              return m.AddMessage(n, &inner);
	              },
	              [](const BMessage& m, const char* n, int32 i, int* out) {
		              BMessage inner;
		              status_t s = m.FindMessage(n, i, &inner);
		              if (s == B_OK)
			              *out =
			                  int(inner.what) == inner.GetInt32("v", -1) ? int(inner.what) : -999;
		              return s;
	              },
	              [](BMessage& m, const char* n, int32 i, int v) {
		              BMessage inner{uint32(v)};
		              inner.AddInt32("v", v);
		              return m.ReplaceMessage(n, i, &inner);
	              },
	              [](const BMessage& m, const char* n, int32 i) { return m.HasMessage(n, i); }},
	};
}

// Takes each case through the same steps on a fresh message. Field "f" holds the seeds 1, 0 and 5
// at indices 0, 1 and 2, which makes index 3 the first bad one.
TEST(MessageFields, EveryTypeAddsFindsReplacesAndRefusesMistakes)
{
	for (const TypedCase& c : typed_cases()) {
		SCOPED_TRACE(c.what);
		BMessage m('test');
		ASSERT_EQ(c.add(m, "f", 1), B_OK);
		// The 0 in the middle lets the later replace with 1 be seen for Bool as well, where it
		// turns false into true.
		ASSERT_EQ(c.add(m, "f", 0), B_OK);
		ASSERT_EQ(c.add(m, "f", 5), B_OK);

		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(m.GetInfo("f", &type, &count), B_OK);
		EXPECT_EQ(type, c.type);
		EXPECT_EQ(count, 3);

		int value = -1;
		EXPECT_EQ(c.find(m, "f", 0, &value), B_OK);
		EXPECT_EQ(value, 1);
		EXPECT_EQ(c.find(m, "f", 2, &value), B_OK);
		// Goes through expect because Bool gives 1 here where the other types give 5. Seed 1 needs
		// no such step, as it reads back as 1 for every type.
		EXPECT_EQ(value, c.expect(5));
		EXPECT_TRUE(c.has(m, "f", 2));
		EXPECT_FALSE(c.has(m, "f", 3));

		EXPECT_EQ(c.replace(m, "f", 1, 1), B_OK);
		EXPECT_EQ(c.find(m, "f", 1, &value), B_OK);
		EXPECT_EQ(value, 1);

		// Failures leave the destination as it was.
		value = 77;
		EXPECT_EQ(c.find(m, "f", 3, &value), B_BAD_INDEX);
		EXPECT_EQ(c.find(m, "missing", 0, &value), B_NAME_NOT_FOUND);
		// Replacing just past the last value is an error; it does not append a fourth one.
		EXPECT_EQ(c.replace(m, "f", 3, 1), B_BAD_INDEX);
		EXPECT_EQ(value, 77);

		// A field of another type counts as that type, not this one.
		ASSERT_EQ(m.AddData("other", 'XXXX', "abc", 3), B_OK);
		EXPECT_EQ(c.find(m, "other", 0, &value), B_BAD_TYPE);
		// The first value fixes the type of a name, so a value of another type is refused and does
		// not start a second field under the same name.
		EXPECT_EQ(c.add(m, "other", 1), B_BAD_TYPE);
		EXPECT_EQ(value, 77);
	}
}

TEST(MessageFields, StringPointsIntoTheMessageAndTheCopyIsIndependent)
{
	BMessage m;
	ASSERT_EQ(m.AddString("name", BString("first")), B_OK);
	const char* inside = NULL;
	ASSERT_EQ(m.FindString("name", &inside), B_OK);
	const void* data = NULL;
	ssize_t size = 0;
	ASSERT_EQ(m.FindData("name", B_STRING_TYPE, &data, &size), B_OK);
	// Equal addresses show that FindString() hands out the message's own storage, not a copy; the
	// caller must not free it.
	EXPECT_EQ(static_cast<const void*>(inside), data);
	// Five letters and the terminating null, which is part of the stored string.
	EXPECT_EQ(size, 6);

	// Other fields coming and going do not move the text.
	for (int i = 0; i < 50; i++)
		m.AddInt32(("n" + std::to_string(i)).c_str(), i);
	m.RemoveName("n0");
	EXPECT_STREQ(inside, "first");

	BString copy;
	// The BString form is fetched before the replace, to show that it does not follow the message.
	// inside is not read again after that, since replacing may free the text it points to.
	ASSERT_EQ(m.FindString("name", &copy), B_OK);
	ASSERT_EQ(m.ReplaceString("name", "second"), B_OK);
	EXPECT_STREQ(copy.String(), "first");

	// Raw string data without a terminator still reads as a C string.
	ASSERT_EQ(m.AddData("raw", B_STRING_TYPE, "abc", 3, false), B_OK);
	EXPECT_STREQ(m.GetString("raw"), "abc");
}

TEST(MessageFields, InfoIterationRemovalAndCopies)
{
	BMessage m('abcd');
	m.AddInt32("a", 1);
	m.AddString("b", "x");
	m.AddInt32("c", 2);
	m.AddInt32("c", 3);

	// Names are counted, not values: "c" holds two values but counts once. By type, only "a" and
	// "c" are int32.
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);
	EXPECT_EQ(m.CountNames(B_INT32_TYPE), 2);
	char* name = NULL;
	type_code type;
	int32 count;
	// The index runs over fields of the given type only: "a" is 0 and "c" is 1, with the string
	// "b" passed over.
	ASSERT_EQ(m.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "c");
	EXPECT_EQ(count, 2);
	EXPECT_EQ(m.GetInfo(B_INT32_TYPE, 2, &name, &type), B_BAD_INDEX);
	// No field has this type at all, which is told apart from the index past the end in the line
	// before.
	EXPECT_EQ(m.GetInfo(B_RECT_TYPE, 0, &name, &type), B_BAD_TYPE);

	std::string order;
	// The cookie has to start at 0; after that it is GetNextName() that moves it on.
	int32 cookie = 0;
	const char* next;
	while (m.GetNextName(&cookie, &next) == B_OK)
		order += next;
	EXPECT_EQ(order, "abc");

	// Both copies are taken before the removals, so the checks on them further down show that
	// changing m leaves them alone.
	BMessage copy(m);
	BMessage assigned;
	assigned = m;
	// Removing index 0 moves the later value down, so 3 is now found first. The second removal
	// takes the last value and the field goes with it, which is why RemoveName() then finds no
	// such name.
	EXPECT_EQ(m.RemoveData("c", 0), B_OK);
	EXPECT_EQ(m.GetInt32("c", -1), 3);
	EXPECT_EQ(m.RemoveData("c", 0), B_OK);
	EXPECT_FALSE(m.HasInt32("c"));
	EXPECT_EQ(m.RemoveName("c"), B_NAME_NOT_FOUND);
	// The refused rename must leave "a" in place, or the next one would have nothing to rename.
	EXPECT_EQ(m.Rename("a", "b"), B_NAME_IN_USE);
	EXPECT_EQ(m.Rename("a", "z"), B_OK);
	EXPECT_EQ(m.GetInt32("z", -1), 1);

	EXPECT_EQ(copy.what, uint32('abcd'));
	EXPECT_EQ(copy.GetInt32("c", 1, -1), 3);
	EXPECT_EQ(assigned.GetInt32("a", -1), 1);

	m.MakeEmpty();
	EXPECT_TRUE(m.IsEmpty());
	EXPECT_EQ(m.what, uint32('abcd'));
}

TEST(MessageFields, RefusesBadNamesSizesAndData)
{
	BMessage m;
	// One character over the limit, so the length is the only thing wrong with this name.
	std::string longName(B_FIELD_NAME_LENGTH + 1, 'n');
	EXPECT_EQ(m.AddInt32(longName.c_str(), 1), B_BAD_VALUE);
	EXPECT_EQ(m.AddInt32("", 1), B_BAD_VALUE);
	EXPECT_EQ(m.AddInt32(NULL, 1), B_BAD_VALUE);
	EXPECT_EQ(m.AddString("s", static_cast<const char*>(NULL)), B_BAD_VALUE);
	// Known types have one size; a nested message must be a real one.
	EXPECT_EQ(m.AddData("i", B_INT32_TYPE, "ab", 2), B_BAD_VALUE);
	EXPECT_EQ(m.AddData("m", B_MESSAGE_TYPE, "garbage", 7), B_BAD_VALUE);
	// The last argument says that the items have a fixed size. The first item sets it to 2 bytes,
	// so the 3 bytes that follow are refused; "var" passes false and takes both lengths.
	ASSERT_EQ(m.AddData("raw", B_RAW_TYPE, "ab", 2, true), B_OK);
	EXPECT_EQ(m.AddData("raw", B_RAW_TYPE, "abc", 3, true), B_BAD_VALUE);
	ASSERT_EQ(m.AddData("var", B_RAW_TYPE, "ab", 2, false), B_OK);
	EXPECT_EQ(m.AddData("var", B_RAW_TYPE, "abc", 3, false), B_OK);
	// Only "raw" and "var" exist: the refused adds left no empty fields behind.
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 2);
}

TEST(MessageFields, RefsAndMessengersKeepWhatTheyName)
{
	// An array and not a pointer to a literal, because mkdtemp() writes the final name over the X
	// characters.
	char folder[] = "/tmp/va_msg_XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string path = std::string(folder) + "/file one.txt";
	// The file stays empty; it only has to be there for the BEntry check, and the space in its
	// name has to survive the trip through the message.
	FILE* f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fclose(f);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
	BMessage m(B_REFS_RECEIVED);
	ASSERT_EQ(m.AddRef("refs", &ref), B_OK);
	entry_ref found;
	ASSERT_EQ(m.FindRef("refs", &found), B_OK);
	EXPECT_EQ(found, ref);
	EXPECT_STREQ(found.name, "file one.txt");
	EXPECT_TRUE(BEntry(&found).Exists());

	// Not run, yet a messenger to it is valid. Since no thread was started, Quit() deletes it
	// right here on this thread.
	BLooper* looper = new BLooper("refs");
	BMessenger messenger(looper);
	ASSERT_TRUE(messenger.IsValid());
	ASSERT_EQ(m.AddMessenger("to", messenger), B_OK);
	BMessenger back;
	ASSERT_EQ(m.FindMessenger("to", &back), B_OK);
	EXPECT_EQ(back, messenger);
	EXPECT_TRUE(back.IsValid());
	looper->Lock();
	looper->Quit();
	// A messenger names its target without keeping it alive, so the one read back from the message
	// turns invalid with the looper.
	EXPECT_FALSE(back.IsValid());

	// The file goes first, because rmdir() removes only an empty folder.
	unlink(path.c_str());
	rmdir(folder);
}

TEST(MessageFields, ArchiveNamesTheClass)
{
	BHandler handler("keeper");
	BMessage archive;
	ASSERT_EQ(handler.Archive(&archive), B_OK);
	EXPECT_STREQ(archive.GetString("class"), "BHandler");
	EXPECT_STREQ(archive.GetString("_name"), "keeper");
	BHandler restored(&archive);
	EXPECT_STREQ(restored.Name(), "keeper");
	// The base class makes no object of its own, even from a good archive; that is left to the
	// classes that can be rebuilt.
	EXPECT_EQ(BArchivable::Instantiate(&archive), nullptr);
	EXPECT_TRUE(validate_instantiation(&archive, "BHandler"));
	EXPECT_FALSE(validate_instantiation(&archive, "BLooper"));
	EXPECT_EQ(find_instantiation_func("B::Handler"), nullptr);
	// Found by its exported symbol, as an add-on's classes would be.
	BArchivable* object = instantiate_object(&archive);
	// instantiate_object() returns the base type, so the cast checks that a real BHandler was
	// made. The new object belongs to the caller, hence the delete below.
	BHandler* made = dynamic_cast<BHandler*>(object);
	ASSERT_NE(made, nullptr);
	EXPECT_STREQ(made->Name(), "keeper");
	delete made;
	EXPECT_EQ(handler.Perform(0, NULL), B_ERROR);
}

} // namespace
