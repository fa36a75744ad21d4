// The file steps of a save: private temporary folders, the shelter of the old
// file, and the new archive appearing whole under the target's name.
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SaveSupport.h"

namespace
{
// A file that cannot be opened reads as an empty string, so the tests compare against contents
// that are not empty.
std::string read_all(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::string& path, const std::string& text)
{
	// The unnamed stream is destroyed at the end of the statement, which flushes and closes the
	// file, so a caller can read, stat or link it at once. Older contents are truncated.
	std::ofstream(path, std::ios::binary) << text;
}

class SaveSupportTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
		// a pointer to a literal.
		char pattern[] = "/tmp/va_savesupport_XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRoot = pattern;
		// The variable holds for the whole process. Pointing it at this test's own root is what
		// lets the tests expect the made folders under fRoot.
		setenv("TMPDIR", fRoot.c_str(), 1);
	}
	void TearDown() override
	{
		unsetenv("TMPDIR");
		save_support::remove_tree(fRoot);
	}
	std::string fRoot;
};
} // namespace

TEST_F(SaveSupportTest, TemporaryFoldersAreFreshPrivateAndNamedWithSixLetters)
{
	std::set<std::string> seen;
	// The folders of earlier rounds are left in place, so their names stay taken, and a repeated
	// one makes insert() return false in second.
	for (int i = 0; i < 50; i++) {
		std::string folder;
		ASSERT_EQ(save_support::make_tmp_folder(&folder), B_OK);
		ASSERT_FALSE(folder.empty());
		EXPECT_TRUE(std::regex_match(folder, std::regex(fRoot + "/VintoroArchiverTmp_[a-z]{6}")))
		    << folder;
		struct stat st;
		ASSERT_EQ(stat(folder.c_str(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode));
		// The mask takes in the set-id and sticky bits too, so none of those may be set either.
		EXPECT_EQ(st.st_mode & 07777, 0700u);
		EXPECT_TRUE(seen.insert(folder).second);
	}
}

TEST_F(SaveSupportTest, WithoutTmpdirTheFoldersGoToSlashTmp)
{
	unsetenv("TMPDIR");
	EXPECT_EQ(save_support::temp_root(), "/tmp");
	// A variable that names a missing folder must count the same as one that is not set.
	setenv("TMPDIR", (fRoot + "/missing").c_str(), 1);
	EXPECT_EQ(save_support::temp_root(), "/tmp");
}

TEST_F(SaveSupportTest, AnUnwritableTemporaryRootGivesNoFolder)
{
	std::string locked = fRoot + "/locked";
	ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
	if (geteuid() == 0) {
		// Permissions do not stop root; a read-only mount does.
		if (mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
			GTEST_SKIP() << "root without a read-only mount cannot make an unwritable folder";
	} else
		ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
	setenv("TMPDIR", locked.c_str(), 1);
	std::string folder;
	EXPECT_NE(save_support::make_tmp_folder(&folder), B_OK);
	EXPECT_EQ(folder, "");
	// The mount has to go before TearDown, since a mount point cannot be removed while it is in
	// use. The checks above are EXPECTs, which do not return early and skip this.
	if (geteuid() == 0)
		umount(locked.c_str());
}

TEST_F(SaveSupportTest, TheShelterKeepsTheOldFileAndLeavesItInPlace)
{
	std::string file = fRoot + "/old.zip";
	write_all(file, "old contents");
	std::string sheltered;
	ASSERT_EQ(save_support::shelter_file(file, &sheltered), B_OK);
	EXPECT_TRUE(
	    std::regex_match(sheltered, std::regex(fRoot + "/VintoroArchiverTmp_[a-z]{6}/old\\.zip")));
	EXPECT_EQ(read_all(file), "old contents");
	EXPECT_EQ(read_all(sheltered), "old contents");
	// Same file system: a hard link, no second copy of the data.
	struct stat a, b;
	ASSERT_EQ(stat(file.c_str(), &a), 0);
	ASSERT_EQ(stat(sheltered.c_str(), &b), 0);
	// Inode numbers compare only within one file system; both paths lie under fRoot, where nothing
	// is mounted in this test.
	EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST_F(SaveSupportTest, AcrossFileSystemsTheShelterIsACopy)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to mount a second file system";
	std::string other = fRoot + "/other";
	ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
	if (mount("tmpfs", other.c_str(), "tmpfs", 0, "size=1m") != 0)
		GTEST_SKIP() << "no tmpfs mount here";
	std::string file = other + "/old.tar";
	write_all(file, "tar bytes");
	std::string sheltered;
	// From here on the checks are EXPECTs: an ASSERT would return on failure and leave the file
	// system mounted under fRoot.
	EXPECT_EQ(save_support::shelter_file(file, &sheltered), B_OK);
	EXPECT_EQ(read_all(sheltered), "tar bytes");
	struct stat a, b;
	stat(file.c_str(), &a);
	stat(sheltered.c_str(), &b);
	EXPECT_NE(a.st_dev, b.st_dev);
	umount(other.c_str());
}

TEST_F(SaveSupportTest, TheSiblingReplacesTheTargetKeepingItsPermissions)
{
	std::string target = fRoot + "/a.zip";
	write_all(target, "old");
	// 0640 differs from the 0644 that a new file gets under a mask of 022, so the last check can
	// tell kept permissions from default ones.
	ASSERT_EQ(chmod(target.c_str(), 0640), 0);
	std::string sibling;
	ASSERT_EQ(save_support::make_sibling_file(target, &sibling), B_OK);
	ASSERT_FALSE(sibling.empty());
	// rfind from position 0 can match only at the very start, which makes this a prefix test.
	EXPECT_EQ(sibling.rfind(fRoot + "/.VintoroArchiverTmp_", 0), 0u) << sibling;
	// Making the sibling must not touch the target; its contents change only with the commit.
	EXPECT_EQ(read_all(target), "old");
	write_all(sibling, "new");
	ASSERT_EQ(save_support::commit_sibling(sibling, target), B_OK);
	EXPECT_EQ(read_all(target), "new");
	EXPECT_NE(access(sibling.c_str(), F_OK), 0);
	struct stat st;
	stat(target.c_str(), &st);
	EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SaveSupportTest, ANewTargetGetsTheDefaultPermissions)
{
	// The mask belongs to the process, so it is fixed here to make the result certain (0666
	// without 022 is 0644) and put back at the end.
	mode_t old = umask(022);
	std::string target = fRoot + "/new.7z";
	std::string sibling;
	ASSERT_EQ(save_support::make_sibling_file(target, &sibling), B_OK);
	ASSERT_EQ(save_support::commit_sibling(sibling, target), B_OK);
	struct stat st;
	stat(target.c_str(), &st);
	EXPECT_EQ(st.st_mode & 0777, 0644u);
	umask(old);
}
