// The one write-to-a-temporary-then-rename helper, on real files, links and folders.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "AtomicFile.h"
#include "TempFolder.h"

using BPrivate::AtomicFile;

namespace
{

// Dot files are listed too, so a temporary left behind shows up in the set. A folder that cannot
// be opened gives an empty set, the same as an empty folder.
std::set<std::string> Names(const std::string& folder)
{
	std::set<std::string> names;
	if (DIR* dir = opendir(folder.c_str())) {
		while (struct dirent* entry = readdir(dir))
			if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
				names.insert(entry->d_name);
		closedir(dir);
	}
	return names;
}

// lstat does not follow links, so a link reports itself and not its target. The file type bits are
// kept, which is why callers mask with 07777 or ask S_ISREG. A missing path gives 0.
mode_t ModeOf(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// readlink writes no terminating null, so the string is built from the returned length. A path
// that is not a link gives an empty string.
std::string LinkOf(const std::string& path)
{
	char buffer[4096];
	ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer));
	return length < 0 ? std::string() : std::string(buffer, size_t(length));
}

// Runs SetTo, Write and Commit in the order they need and returns the first status that is not
// B_OK. After a failure the file goes out of scope without Commit, so the old content should stay.
status_t WriteWhole(const std::string& path, const std::string& content, uint32 flags,
                    int folderFD = AT_FDCWD)
{
	AtomicFile file;
	status_t status = file.SetTo(folderFD, path.c_str(), flags);
	if (status == B_OK)
		status = file.Write(content.data(), content.size());
	if (status == B_OK)
		status = file.Commit();
	return status;
}

// Both kinds of temporary: the unnamed file and the named one of file systems without it.
class AtomicFileTest : public testing::TestWithParam<uint32>
{
protected:
	// Combines the temporary kind under test with link following, which is on unless a test passes
	// false.
	uint32 Flags(bool followLinks = true) const
	{
		return GetParam() | (followLinks ? AtomicFile::B_WRITE_THROUGH_LINKS : 0);
	}
	TempFolder fFolder;
};

} // namespace

TEST_P(AtomicFileTest, NewFileAppearsWholeOnlyAtCommitWithTheUmasksMode)
{
	std::string path = fFolder / "new.txt";
	AtomicFile file;
	ASSERT_EQ(file.SetTo(AT_FDCWD, path.c_str(), Flags()), B_OK);
	ASSERT_EQ(file.Write("hello", 5), B_OK);
	EXPECT_EQ(access(path.c_str(), F_OK), -1);
	// A named temporary may be visible in the folder before Commit, so the empty listing is asked
	// of the unnamed kind alone.
	if ((GetParam() & AtomicFile::B_NAMED_TEMPORARY) == 0) {
		EXPECT_TRUE(Names(fFolder.Path()).empty()) << "an unnamed file shows no name";
	}
	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_EQ(TempFolder::Read(path), "hello");
	// umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
	// 022 the expected mode is 0666 & ~022 = 0644.
	mode_t mask = umask(0);
	umask(mask);
	EXPECT_EQ(ModeOf(path) & 07777, 0666 & ~mask);
	EXPECT_EQ(Names(fFolder.Path()), std::set<std::string>{"new.txt"});
}

TEST_P(AtomicFileTest, ReplacedFileKeepsItsModeAndDiscardKeepsTheOld)
{
	std::string path = fFolder.Write("settings", "old");
	// 0640 is set outright because a new file under a mask of 022 would get 0644, so a mode that
	// was not carried over is noticed.
	chmod(path.c_str(), 0640);
	{
		// The inner block ends the object's life before the checks, so they see what its
		// destructor leaves behind.
		AtomicFile file;
		ASSERT_EQ(file.SetTo(AT_FDCWD, path.c_str(), Flags()), B_OK);
		ASSERT_EQ(file.Write("half", 4), B_OK);
		// Dropped without Commit, as a failed save does.
	}
	EXPECT_EQ(TempFolder::Read(path), "old");
	EXPECT_EQ(Names(fFolder.Path()), std::set<std::string>{"settings"});

	ASSERT_EQ(WriteWhole(path, "new", Flags()), B_OK);
	EXPECT_EQ(TempFolder::Read(path), "new");
	EXPECT_EQ(ModeOf(path) & 07777, mode_t(0640));
	EXPECT_EQ(Names(fFolder.Path()), std::set<std::string>{"settings"});
}

TEST_P(AtomicFileTest, LinksStayLinksAndTheirTargetIsReplaced)
{
	mkdir((fFolder / "real").c_str(), 0755);
	std::string target = fFolder.Write("real/data", "old");
	chmod(target.c_str(), 0600);
	// A relative link to a relative link, as dotfile managers make them.
	ASSERT_EQ(symlink("real/data", (fFolder / "hop").c_str()), 0);
	// Writing to link has to take two steps, link to hop and hop to real/data, each read relative
	// to the folder that holds the link.
	ASSERT_EQ(symlink("hop", (fFolder / "link").c_str()), 0);
	// A dangling link gets its target made.
	ASSERT_EQ(symlink("real/later", (fFolder / "dangling").c_str()), 0);

	ASSERT_EQ(WriteWhole(fFolder / "link", "new", Flags()), B_OK);
	// Both links must keep their text. Had the rename landed on link or hop, that name would now
	// be a regular file and LinkOf would return an empty string.
	EXPECT_EQ(LinkOf(fFolder / "link"), "hop");
	EXPECT_EQ(LinkOf(fFolder / "hop"), "real/data");
	EXPECT_EQ(TempFolder::Read(target), "new");
	EXPECT_EQ(ModeOf(target) & 07777, mode_t(0600));

	ASSERT_EQ(WriteWhole(fFolder / "dangling", "made", Flags()), B_OK);
	EXPECT_EQ(LinkOf(fFolder / "dangling"), "real/later");
	EXPECT_EQ(TempFolder::Read(fFolder / "real/later"), "made");

	EXPECT_EQ(Names(fFolder.Path()), (std::set<std::string>{"dangling", "hop", "link", "real"}));
	// Lists the target's folder as well, since a temporary could be left beside the target and not
	// beside the link.
	EXPECT_EQ(Names(fFolder / "real"), (std::set<std::string>{"data", "later"}));

	// Asked not to follow, the link itself is replaced and its target left alone.
	ASSERT_EQ(WriteWhole(fFolder / "link", "plain", Flags(false)), B_OK);
	// This holds only if the link is gone, because ModeOf does not look through links.
	EXPECT_TRUE(S_ISREG(ModeOf(fFolder / "link")));
	EXPECT_EQ(TempFolder::Read(target), "new");
}

TEST_P(AtomicFileTest, WritesRelativeToAFolderDescriptorAndParks)
{
	mkdir((fFolder / "sub").c_str(), 0755);
	int folder = open(fFolder.Path().c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(folder, 0);
	// The path is relative to the descriptor and not to the working directory, which this test
	// never changes.
	ASSERT_EQ(WriteWhole("sub/x", "inside", Flags(false), folder), B_OK);
	EXPECT_EQ(TempFolder::Read(fFolder / "sub/x"), "inside");

	AtomicFile parked;
	ASSERT_EQ(parked.SetTo(folder, "sub/x", Flags(false)), B_OK);
	ASSERT_EQ(parked.Write("held", 4), B_OK);
	// Park gives the written content a name of its own in the target's folder, here sub, and
	// leaves x with what it held before.
	ASSERT_EQ(parked.Park(".held-1"), B_OK);
	EXPECT_EQ(TempFolder::Read(fFolder / "sub/.held-1"), "held");
	EXPECT_EQ(TempFolder::Read(fFolder / "sub/x"), "inside");
	close(folder);
}

TEST_P(AtomicFileTest, RefusesFoldersAndMissingFolders)
{
	mkdir((fFolder / "dir").c_str(), 0755);
	// One object serves all the refused calls, so a failed SetTo must leave it fit for another.
	// Commit then reports B_NO_INIT since nothing was set.
	AtomicFile file;
	EXPECT_EQ(file.SetTo(AT_FDCWD, (fFolder / "dir").c_str(), Flags()), B_IS_A_DIRECTORY);
	EXPECT_EQ(file.SetTo(AT_FDCWD, (fFolder / "none/x").c_str(), Flags()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(file.SetTo(AT_FDCWD, "", Flags()), B_BAD_VALUE);
	EXPECT_EQ(file.Commit(), B_NO_INIT);
	// Root is not bound by permission bits, so the check makes sense for other users only. Mode
	// 0500 allows listing and entering the folder but not making a file in it.
	if (geteuid() != 0) {
		chmod(fFolder.Path().c_str(), 0500);
		EXPECT_EQ(file.SetTo(AT_FDCWD, (fFolder / "x").c_str(), Flags()), B_PERMISSION_DENIED);
		// Write permission is needed again before anything in the folder can be removed.
		chmod(fFolder.Path().c_str(), 0700);
	}
	EXPECT_EQ(Names(fFolder.Path()), std::set<std::string>{"dir"});
}

// Runs each test of the suite twice, with no extra flag and with the named temporary. The lambda
// supplies the suffix, which must be unique and made of characters allowed in test names.
INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileTest,
                         testing::Values(0u, uint32(AtomicFile::B_NAMED_TEMPORARY)),
                         [](const testing::TestParamInfo<uint32>& info) {
	                         return info.param == 0 ? "Unnamed" : "Named";
                         });
