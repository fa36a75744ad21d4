/*
 * Checks BDirectory and create_directory on a small real tree that is built anew for each test.
 * The tree holds a file, a subfolder, a link that leads out of the folder and a link that leads
 * nowhere, so iteration can be compared with and without following links. Further tests look
 * entries up by path and kind, create files and folders, and check the status for each refusal.
 * Results are read back through BPath, stat or TempFolder, not just from the returned status.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include "TempFolder.h"

namespace
{

class DirectoryTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		mkdir((fTemp / "dir").c_str(), 0755);
		mkdir((fTemp / "dir/sub").c_str(), 0755);
		fTemp.Write("dir/one", "1");
		fTemp.Write("dir/sub/deep", "2");
		fTemp.Write("target", "t");
		symlink((fTemp / "target").c_str(), (fTemp / "dir/link").c_str());
		// The link text is relative, so following it leads to dir/nowhere, which is never created.
		symlink("nowhere", (fTemp / "dir/dangling").c_str());
	}

	TempFolder fTemp;
};

TEST_F(DirectoryTest, IteratesEntriesAndFollowsLinksWhenAsked)
{
	BDirectory dir((fTemp / "dir").c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	// The four are one, sub, link and dangling. The file deep belongs to sub and is not counted,
	// nor are "." and "..".
	EXPECT_EQ(dir.CountEntries(), 4);

	std::set<std::string> plain, traversed;
	BEntry entry;
	while (dir.GetNextEntry(&entry) == B_OK)
		plain.insert(BPath(&entry).Path());
	// Asking again past the end gives the same status, and the entry is left unset instead of
	// keeping the last one found.
	EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
	// The first loop ran to the end, so without Rewind the second would find nothing.
	ASSERT_EQ(dir.Rewind(), B_OK);
	while (dir.GetNextEntry(&entry, true) == B_OK)
		traversed.insert(BPath(&entry).Path());

	std::string d = fTemp / "dir";
	EXPECT_EQ(plain, (std::set<std::string>{d + "/one", d + "/sub", d + "/link", d + "/dangling"}));
	// The link's target lives outside the folder; the dangling link points to
	// a name in the folder that does not exist.
	EXPECT_EQ(traversed,
	          (std::set<std::string>{d + "/one", d + "/sub", fTemp / "target", d + "/nowhere"}));

	dir.Rewind();
	std::set<std::string> names;
	entry_ref ref;
	// GetNextRef hands out the links' own names, so dangling appears here and not nowhere.
	while (dir.GetNextRef(&ref) == B_OK) {
		names.insert(ref.name);
		EXPECT_TRUE(BEntry(&ref).Exists() || std::string(ref.name) == "dangling");
	}
	EXPECT_EQ(names, (std::set<std::string>{"one", "sub", "link", "dangling"}));
}

TEST_F(DirectoryTest, FindsContainsAndCreates)
{
	BDirectory dir((fTemp / "dir").c_str());
	BEntry entry;
	EXPECT_EQ(dir.FindEntry("sub/deep", &entry), B_OK);
	EXPECT_TRUE(entry.IsFile());
	EXPECT_EQ(dir.FindEntry("none", &entry), B_ENTRY_NOT_FOUND);
	EXPECT_TRUE(dir.Contains("sub/deep"));
	EXPECT_TRUE(dir.Contains("sub", B_DIRECTORY_NODE));
	EXPECT_FALSE(dir.Contains("sub", B_FILE_NODE));
	EXPECT_TRUE(dir.Contains("link", B_SYMLINK_NODE));
	// This entry exists, but in the parent of dir, so Contains must look at where it is and not
	// just whether it is there.
	BEntry outside((fTemp / "target").c_str());
	EXPECT_FALSE(dir.Contains(&outside));

	BDirectory made;
	ASSERT_EQ(dir.CreateDirectory("made", &made), B_OK);
	EXPECT_EQ(dir.CreateDirectory("made", NULL), B_FILE_EXISTS);
	BFile file;
	ASSERT_EQ(made.CreateFile("new", &file), B_OK);
	EXPECT_EQ(file.Write("abc", 3), 3);
	// With the last argument true an existing file is refused, and the read below shows that its
	// three bytes survived.
	EXPECT_EQ(made.CreateFile("new", NULL, true), B_FILE_EXISTS);
	EXPECT_EQ(TempFolder::Read(fTemp / "dir/made/new"), "abc");

	BEntry self;
	ASSERT_EQ(made.GetEntry(&self), B_OK);
	EXPECT_STREQ(BPath(&self).Path(), (fTemp / "dir/made").c_str());
	EXPECT_FALSE(made.IsRootDirectory());
	EXPECT_TRUE(BDirectory("/").IsRootDirectory());

	EXPECT_EQ(BDirectory((fTemp / "target").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory((fTemp / "none").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, CreateDirectoryMakesEveryParent)
{
	std::string deep = fTemp / "x/y/z/w";
	ASSERT_EQ(create_directory(deep.c_str(), 0700), B_OK);
	struct stat st;
	ASSERT_EQ(stat(deep.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// 0700 has no group or other bits, so a usual mask such as 022 does not change it.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	// A folder that is already there counts as success, unlike with BDirectory::CreateDirectory
	// above.
	EXPECT_EQ(create_directory(deep.c_str(), 0700), B_OK);
	// target is a regular file, which gives the same status as a parent on the way and as the last
	// name.
	EXPECT_EQ(create_directory((fTemp / "target/below").c_str(), 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory((fTemp / "target").c_str(), 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory(NULL, 0755), B_BAD_VALUE);
}

} // namespace
