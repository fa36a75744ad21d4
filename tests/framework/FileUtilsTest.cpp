/*
 * Exercises file helpers on real files: resolving a name to an entry under a base folder, copying
 * contents with attributes and mode bits, and turning a save request into a ref. The fixture gives
 * each test a temporary folder and points XDG_CONFIG_HOME into it, so settings lookups land there
 * instead of in the user's own folder. Results are mostly read back with plain POSIX calls, so an
 * error in a helper cannot hide itself.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include <FileUtils.h>
#include <StringUtils.h>

#include "TempFolder.h"

namespace
{

std::string entry_path(const BEntry& entry)
{
	BPath path;
	// A failed lookup becomes a text no real path equals, so the comparison fails with a readable
	// message and no string is built from null.
	if (entry.GetPath(&path) != B_OK || path.Path() == nullptr)
		return "<no path>";
	return path.Path();
}

std::string get_xattr(const std::string& path, const char* name)
{
	char buffer[256];
	ssize_t size = getxattr(path.c_str(), name, buffer, sizeof(buffer));
	// The size is passed on, so values holding zero bytes come back whole. A value over 256 bytes
	// makes getxattr fail and reads as missing.
	return size < 0 ? std::string("<missing>") : std::string(buffer, (size_t)size);
}

bool is_folder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FileUtilsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_FALSE(fTemp.Path().empty());
		const char* old = getenv("XDG_CONFIG_HOME");
		// Copied before setenv runs, since that call may invalidate the pointer from getenv. The
		// separate flag tells an unset variable from one set to an empty string, so TearDown can
		// bring back either state.
		fOldConfig = old != nullptr ? old : "";
		fHadConfig = old != nullptr;
		setenv("XDG_CONFIG_HOME", (fTemp / "config").c_str(), 1);
	}
	void TearDown() override
	{
		if (fHadConfig)
			setenv("XDG_CONFIG_HOME", fOldConfig.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	TempFolder fTemp;
	std::string fOldConfig;
	bool fHadConfig = false;
};

TEST_F(FileUtilsTest, GetEntryResolvesAgainstEachBase)
{
	BEntry entry;
	// An empty name is refused before any base matters, and the entry stays uninitialised.
	EXPECT_FALSE(korvel::get_entry("", &entry, korvel::BASE_DIR_SETTINGS, "Sub"));
	EXPECT_EQ(entry.InitCheck() == B_OK, false);

	for (korvel::TBaseDir base :
	     {korvel::BASE_DIR_GIVEN, korvel::BASE_DIR_APP, korvel::BASE_DIR_SETTINGS}) {
		// An absolute name wins: neither the base nor "Sub" may show up in the result.
		BEntry absolute;
		EXPECT_TRUE(korvel::get_entry((fTemp / "abs.txt").c_str(), &absolute, base, "Sub")) << base;
		EXPECT_EQ(entry_path(absolute), fTemp / "abs.txt") << base;
	}

	// Must exist, because "sub/.." below can only be resolved through a real folder.
	mkdir((fTemp / "sub").c_str(), 0755);
	for (const std::string& folder : {fTemp.Path(), fTemp / "", fTemp / "sub/.."}) {
		BEntry given;
		EXPECT_TRUE(korvel::get_entry("a.txt", &given, korvel::BASE_DIR_GIVEN, folder.c_str()))
		    << folder;
		EXPECT_EQ(entry_path(given), fTemp / "a.txt") << folder;
	}
	// Neither "gone" nor "deeper" exists; a given folder is not created on demand, unlike the
	// settings folder further down.
	BEntry nowhere;
	EXPECT_FALSE(korvel::get_entry("a.txt", &nowhere, korvel::BASE_DIR_GIVEN,
	                               (fTemp / "gone/deeper").c_str()));

	char exe[4096];
	// readlink writes no terminator, so one byte is held back for the one added below.
	ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	ASSERT_GT(length, 0);
	exe[length] = '\0';
	BEntry app;
	EXPECT_TRUE(korvel::get_entry("VArchiver.htm", &app, korvel::BASE_DIR_APP, nullptr));
	// extract_file_path keeps the trailing slash, so the name can be appended directly.
	EXPECT_EQ(entry_path(app), extract_file_path(exe) + "VArchiver.htm");

	// First run: the maker's folder and the sub-folder are made on the way.
	BEntry settings;
	EXPECT_TRUE(korvel::get_entry("p.arc", &settings, korvel::BASE_DIR_SETTINGS, "Sub"));
	EXPECT_TRUE(is_folder(fTemp / "config/KORVEL/Sub"));
	EXPECT_EQ(entry_path(settings), fTemp / "config/KORVEL/Sub/p.arc");
	// Only the folders are made; the file is left for the caller to create.
	EXPECT_FALSE(settings.Exists());
}

TEST_F(FileUtilsTest, CopyIntoFolderWithOrWithoutSlash)
{
	// The explicit length of 7 (3 + 1 + 3) carries the zero byte; without it the string would end
	// after "one".
	std::string source = fTemp.Write("src/data.bin", std::string("one\0two", 7));
	struct {
		const char* folder;
		const char* created;
	} cases[] = {{"out1", "out1/data.bin"}, {"out2/", "out2/data.bin"}};
	for (const auto& c : cases) {
		mkdir((fTemp / c.folder).c_str(), 0755);
		EXPECT_EQ(korvel::copy_file(source.c_str(), (fTemp / c.folder).c_str()), 0) << c.folder;
		EXPECT_EQ(TempFolder::Read(fTemp / c.created), std::string("one\0two", 7)) << c.folder;
	}
}

TEST_F(FileUtilsTest, CopyOntoExistingFileReplacesContentsAndMergesAttributes)
{
	std::string source = fTemp.Write("a.txt", "new");
	std::string target = fTemp.Write("b.txt", "old contents that are longer");
	// A foreign raw value with bytes a text reader would stop at.
	const std::string foreign("\x00\x01\xff\x00tail", 8);
	ASSERT_EQ(setxattr(source.c_str(), "user.foreign", foreign.data(), foreign.size(), 0), 0);
	ASSERT_EQ(setxattr(source.c_str(), "user.shared", "src", 3, 0), 0);
	ASSERT_EQ(setxattr(target.c_str(), "user.shared", "dst", 3, 0), 0);
	ASSERT_EQ(setxattr(target.c_str(), "user.kept", "k", 1, 0), 0);

	// Covers the three attribute cases: one only on the source is copied, one on both takes the
	// source's value, one only on the target stays. The 3 new bytes must also replace all 28 old
	// ones, with no tail left over.
	ASSERT_EQ(korvel::copy_file(source.c_str(), target.c_str()), 0);
	EXPECT_EQ(TempFolder::Read(target), "new");
	EXPECT_EQ(get_xattr(target, "user.foreign"), foreign);
	EXPECT_EQ(get_xattr(target, "user.shared"), "src");
	EXPECT_EQ(get_xattr(target, "user.kept"), "k");
}

TEST_F(FileUtilsTest, CopyKeepsRwxBitsOnly)
{
	// Fixes the mask so the expected mode doesn't depend on the caller's shell. 04755 loses its
	// set-user-ID bit and becomes 0755, from which 022 takes nothing.
	mode_t oldMask = umask(022);
	std::string source = fTemp.Write("tool", "#!/bin/sh\n");
	ASSERT_EQ(chmod(source.c_str(), 04755), 0);
	std::string target = fTemp / "copy";
	EXPECT_EQ(korvel::copy_file(source.c_str(), target.c_str()), 0);
	umask(oldMask);
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(FileUtilsTest, CopyFailuresLeaveDataAlone)
{
	std::string source = fTemp.Write("self.txt", "precious");
	// Onto itself (its own folder as destination): the contents survive.
	EXPECT_EQ(korvel::copy_file(source.c_str(), fTemp.Path().c_str()), 0);
	EXPECT_EQ(TempFolder::Read(source), "precious");

	std::string target = fTemp / "never";
	EXPECT_EQ(korvel::copy_file((fTemp / "missing").c_str(), target.c_str()), -1);
	EXPECT_EQ(korvel::copy_file(fTemp.Path().c_str(), target.c_str()), -1);
	// Neither the missing source nor the folder given as source may leave an empty target behind.
	EXPECT_NE(access(target.c_str(), F_OK), 0);
	EXPECT_EQ(korvel::copy_file(source.c_str(), (fTemp / "no/such/folder/x").c_str()), -1);
}

TEST_F(FileUtilsTest, SaveRefNamesTheFileInsideTheFolder)
{
	entry_ref folder;
	ASSERT_EQ(get_ref_for_path(fTemp.Path().c_str(), &folder), B_OK);
	BMessage request('save');
	request.AddRef("directory", &folder);
	request.AddString("name", "new.zip");
	entry_ref ref;
	EXPECT_TRUE(korvel::get_save_ref(&request, &ref));
	BPath path(&ref);
	EXPECT_STREQ(path.Path(), (fTemp / "new.zip").c_str());

	BMessage empty('save');
	entry_ref untouched;
	// A request without a directory and name still returns true and leaves the ref as it was, so
	// the result alone doesn't tell whether a ref was filled in.
	EXPECT_TRUE(korvel::get_save_ref(&empty, &untouched));
	EXPECT_EQ(untouched, entry_ref());
}

} // namespace
