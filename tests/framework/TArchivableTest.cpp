/*
 * Saves records to files and loads them back, covering the good path, damaged or partial input and
 * failed saves. Save gets a message from Archive and stores it; Load hands the stored message to
 * Unarchive, whose readers change a field only when name and type fit. One helper record carries a
 * field of each kind, another stores any hand-made message, and folder listings show whether a
 * save left extra files behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Entry.h>
#include <Message.h>

#include <TArchivable.h>

#include "TempFolder.h"

namespace
{

// A record with one field of each kind the readers handle.
class TRecord : public korvel::TArchivable
{
public:
	bool Archive(BMessage* msg) override
	{
		// The flag makes a subclass fail after the base part is already in the message, so Save
		// has to cope with a half-filled one.
		if (!korvel::TArchivable::Archive(msg) || fFailArchive)
			return false;
		msg->AddString("text", text.c_str());
		msg->AddInt32("int32", int32Value);
		msg->AddInt64("int64", int64Value);
		msg->AddFloat("float", floatValue);
		msg->AddDouble("double", doubleValue);
		msg->AddBool("bool", boolValue);
		msg->AddRect("rect", rect);
		BMessage inner('innr');
		inner.AddInt32("n", innerValue);
		msg->AddMessage("inner", &inner);
		return true;
	}
	bool Unarchive(const BMessage& msg) override
	{
		bool ok = korvel::TArchivable::Unarchive(msg);
		// The call stands before "&& ok" so that it runs even after an earlier failure. Turned
		// round, the first missing field would keep all later ones from being read.
		ok = FindString(msg, "text", text) == B_OK && ok;
		ok = FindInt32(msg, "int32", int32Value) == B_OK && ok;
		ok = FindInt64(msg, "int64", int64Value) == B_OK && ok;
		ok = FindFloat(msg, "float", floatValue) == B_OK && ok;
		ok = FindDouble(msg, "double", doubleValue) == B_OK && ok;
		ok = FindBool(msg, "bool", boolValue) == B_OK && ok;
		ok = FindRect(msg, "rect", rect) == B_OK && ok;
		BMessage inner;
		// Only the presence of the inner message decides the result; the lookup of "n" inside it
		// isn't checked.
		if (FindMessage(msg, "inner", inner) == B_OK)
			inner.FindInt32("n", &innerValue);
		else
			ok = false;
		return ok;
	}

	// Starting values differ from those the tests store, so a field that was read can be told from
	// one left alone.
	std::string text = "default";
	int32 int32Value = -1;
	int64 int64Value = -1;
	float floatValue = -1.0f;
	double doubleValue = -1.0;
	bool boolValue = false;
	BRect rect = BRect(1, 2, 3, 4);
	int32 innerValue = -1;
	bool fFailArchive = false;
};

// Stores a hand-made message the way Save does.
class TRawRecord : public korvel::TArchivable
{
public:
	explicit TRawRecord(const BMessage& message) : fMessage(message) {}
	bool Archive(BMessage* msg) override
	{
		*msg = fMessage;
		return true;
	}

private:
	BMessage fMessage;
};

void expect_defaults(const TRecord& record)
{
	TRecord fresh;
	EXPECT_EQ(record.text, fresh.text);
	EXPECT_EQ(record.int32Value, fresh.int32Value);
	EXPECT_EQ(record.int64Value, fresh.int64Value);
	EXPECT_EQ(record.boolValue, fresh.boolValue);
	EXPECT_EQ(record.rect, fresh.rect);
}

// Keeps hidden names, dropping only "." and "..", so a leftover temporary file is noticed whatever
// it is called. A folder that can't be opened gives an empty list.
std::vector<std::string> folder_names(const std::string& folder)
{
	std::vector<std::string> names;
	DIR* dir = opendir(folder.c_str());
	while (dir != nullptr) {
		struct dirent* entry = readdir(dir);
		if (entry == nullptr)
			break;
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	if (dir != nullptr)
		closedir(dir);
	return names;
}

class TArchivableTest : public ::testing::Test
{
protected:
	TempFolder fTemp;
};

TEST_F(TArchivableTest, SaveThenLoadReproducesEveryField)
{
	TRecord saved;
	saved.text = "テキスト";
	saved.int32Value = 42;
	// Needs more than 32 bits, so a value cut to an int32 would come back as 0.
	saved.int64Value = 1LL << 40;
	// This and the double below are exact in binary, so the test may compare them with plain
	// equality.
	saved.floatValue = 1.5f;
	saved.doubleValue = 2.25;
	saved.boolValue = true;
	saved.rect = BRect(5, 24, 300, 200);
	saved.innerValue = 7;
	BEntry entry((fTemp / "record.arc").c_str());
	ASSERT_TRUE(saved.Save(entry));

	TRecord loaded;
	ASSERT_TRUE(loaded.Load(entry));
	EXPECT_EQ(loaded.text, saved.text);
	EXPECT_EQ(loaded.int32Value, 42);
	EXPECT_EQ(loaded.int64Value, 1LL << 40);
	EXPECT_EQ(loaded.floatValue, 1.5f);
	EXPECT_EQ(loaded.doubleValue, 2.25);
	EXPECT_TRUE(loaded.boolValue);
	EXPECT_EQ(loaded.rect, BRect(5, 24, 300, 200));
	EXPECT_EQ(loaded.innerValue, 7);
	// Nothing but the file itself is left in the folder.
	EXPECT_EQ(folder_names(fTemp.Path()), std::vector<std::string>{"record.arc"});
}

TEST_F(TArchivableTest, UnreadableFilesChangeNothing)
{
	fTemp.Write("empty.arc", "");
	fTemp.Write("text.arc", "this is not a message\n");
	// Three ways to fail: no file, a file without a single byte, and text that is no message.
	for (const char* name : {"missing.arc", "empty.arc", "text.arc"}) {
		TRecord record;
		BEntry entry((fTemp / name).c_str());
		EXPECT_FALSE(record.Load(entry)) << name;
		expect_defaults(record);
	}
}

TEST_F(TArchivableTest, MissingAndWrongTypedFieldsKeepTheirValues)
{
	BMessage message((uint32)0);
	message.AddString("text", "present");
	message.AddString("int32", "a string where an integer belongs");
	// A 32-bit value under the name of a 64-bit field; it is not widened, so int64Value stays at
	// -1.
	message.AddInt32("int64", 5);
	BEntry entry((fTemp / "partial.arc").c_str());
	ASSERT_TRUE(TRawRecord(message).Save(entry));

	TRecord record;
	// False doesn't mean that nothing was read: the text that was present has been taken over,
	// while the other fields keep their values.
	EXPECT_FALSE(record.Load(entry));
	EXPECT_EQ(record.text, "present");
	EXPECT_EQ(record.int32Value, -1);
	EXPECT_EQ(record.int64Value, -1);
	EXPECT_EQ(record.rect, BRect(1, 2, 3, 4));
}

TEST_F(TArchivableTest, ReadersTakeAnIndex)
{
	BMessage message;
	message.AddString("s", "first");
	message.AddString("s", "second");
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	korvel::TArchivable reader;
	std::string text;
	const char* pointer = nullptr;
	int32 number = 0;
	EXPECT_EQ(reader.FindString(message, "s", 1, text), B_OK);
	EXPECT_EQ(reader.FindString(message, "s", 1, pointer), B_OK);
	EXPECT_EQ(reader.FindInt32(message, "n", 1, number), B_OK);
	EXPECT_EQ(text, "second");
	EXPECT_STREQ(pointer, "second");
	EXPECT_EQ(number, 2);
	// Index 2 is past the two stored values; the call fails and the number keeps the 2 read
	// before.
	EXPECT_NE(reader.FindInt32(message, "n", 2, number), B_OK);
	EXPECT_EQ(number, 2);
}

TEST_F(TArchivableTest, FailedSaveLeavesTheOldFile)
{
	TRecord first;
	first.int32Value = 1;
	BEntry entry((fTemp / "keep.arc").c_str());
	ASSERT_TRUE(first.Save(entry));
	const std::string before = TempFolder::Read(fTemp / "keep.arc");

	TRecord failing;
	failing.int32Value = 2;
	failing.fFailArchive = true;
	EXPECT_FALSE(failing.Save(entry));
	// The failed save must leave the old bytes in place and, as the listing shows, no second file
	// beside them.
	EXPECT_EQ(TempFolder::Read(fTemp / "keep.arc"), before);
	EXPECT_EQ(folder_names(fTemp.Path()), std::vector<std::string>{"keep.arc"});

	TRecord elsewhere;
	EXPECT_FALSE(elsewhere.Save(BEntry((fTemp / "gone/x.arc").c_str())));
}

TEST_F(TArchivableTest, LinkedSettingsStayALinkAndKeepTheirMode)
{
	// Settings kept elsewhere (a dotfile repository) and linked into place.
	std::string real = fTemp.Write("repo/prefs.arc", "");
	// Tighter than the mode new files usually get, so a save that swaps in a new file without
	// carrying the mode over would be noticed.
	ASSERT_EQ(chmod(real.c_str(), 0600), 0);
	// The target is relative and resolves against the folder of the link, not the working
	// directory.
	ASSERT_EQ(symlink("repo/prefs.arc", (fTemp / "prefs.arc").c_str()), 0);

	TRecord saved;
	saved.int32Value = 42;
	ASSERT_TRUE(saved.Save(BEntry((fTemp / "prefs.arc").c_str())));
	struct stat st;
	// lstat looks at the link itself and stat at the file behind it; both are needed to show that
	// the link survived and the real file kept its mode.
	ASSERT_EQ(lstat((fTemp / "prefs.arc").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	ASSERT_EQ(stat(real.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
	TRecord loaded;
	// Loaded through the real path, which proves that the save went through the link.
	ASSERT_TRUE(loaded.Load(BEntry(real.c_str())));
	EXPECT_EQ(loaded.int32Value, 42);
	EXPECT_EQ(folder_names(fTemp.Path()), (std::vector<std::string>{"prefs.arc", "repo"}));
	EXPECT_EQ(folder_names(fTemp / "repo"), std::vector<std::string>{"prefs.arc"});
}

} // namespace
