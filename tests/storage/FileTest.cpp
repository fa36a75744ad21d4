/*
 * Checks BFile against real files: the status each open mode gives, reading, writing, seeking and
 * resizing, what a mode forbids, and the ways to open or copy a file. The fixture supplies a
 * readable file, a folder and a file without any permissions. Content is often read back by path
 * through TempFolder, so a write counts only if it reached the file. When the tests run as root,
 * the permission case goes to a child process with lowered rights.
 */
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>

#include "TempFolder.h"

namespace
{

struct OpenCase {
	const char* label;
	const char* path;
	uint32 mode;
	status_t expected;
};

// Root reads anything, so the check runs in a child that gave up its rights.
status_t open_as_nobody(const std::string& path, uint32 mode)
{
	// The status comes back through a pipe because an exit code keeps only eight bits of it.
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return B_ERROR;
	pid_t child = fork();
	if (child == 0) {
		status_t status = B_ERROR;
		// The group goes first, since after setuid the process no longer has the right to change
		// it.
		if (setgid(65534) == 0 && setuid(65534) == 0)
			status = BFile(path.c_str(), mode).InitCheck();
		ssize_t written = write(pipeFds[1], &status, sizeof(status));
		// _exit skips the exit handlers and buffered output that the child copied from the test
		// process.
		_exit(written == sizeof(status) ? 0 : 1);
	}
	// With the parent's write end closed, read returns end of file if the child dies without
	// writing, instead of waiting forever.
	close(pipeFds[1]);
	status_t status = B_ERROR;
	// A failed fork or a short read becomes B_ERROR, so it cannot pass for the expected
	// B_PERMISSION_DENIED.
	if (child < 0 || read(pipeFds[0], &status, sizeof(status)) != sizeof(status))
		status = B_ERROR;
	close(pipeFds[0]);
	// Collects the child so that no zombie stays behind.
	if (child > 0)
		waitpid(child, NULL, 0);
	return status;
}

class FileTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		fTemp.Write("existing", "hello");
		mkdir((fTemp / "folder").c_str(), 0755);
		fTemp.Write("locked", "secret");
		chmod((fTemp / "locked").c_str(), 0);
	}

	TempFolder fTemp;
};

TEST_F(FileTest, OpenModesGivePlatformStatuses)
{
	const OpenCase cases[] = {
	    {"existing read", "existing", B_READ_ONLY, B_OK},
	    {"missing", "missing", B_READ_ONLY, B_ENTRY_NOT_FOUND},
	    {"missing folder", "nowhere/file", B_READ_WRITE | B_CREATE_FILE, B_ENTRY_NOT_FOUND},
	    {"folder read", "folder", B_READ_ONLY, B_IS_A_DIRECTORY},
	    {"folder write", "folder", B_READ_WRITE, B_IS_A_DIRECTORY},
	    {"fail if exists", "existing", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
	     B_FILE_EXISTS},
	    {"create new", "new", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK},
	    {"erase read-only", "existing", B_READ_ONLY | B_ERASE_FILE, B_BAD_VALUE},
	    {"bad access", "existing", 3, B_BAD_VALUE},
	    {"no permission", "locked", B_READ_ONLY, B_PERMISSION_DENIED},
	};
	for (const OpenCase& c : cases) {
		// Opening the file directly as root would succeed, so this case alone is handed to the
		// child.
		if (c.expected == B_PERMISSION_DENIED && geteuid() == 0) {
			EXPECT_EQ(open_as_nobody(fTemp / c.path, c.mode), c.expected) << c.label;
			continue;
		}
		BFile file((fTemp / c.path).c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.expected) << c.label;
	}
	// The refused erase must not have touched the file.
	EXPECT_EQ(TempFolder::Read(fTemp / "existing"), "hello");
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
	BFile file((fTemp / "data").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());
	EXPECT_EQ(file.Write("abcdef", 6), 6);
	EXPECT_EQ(file.Position(), 6);
	EXPECT_EQ(file.WriteAt(2, "XY", 2), 2);
	// WriteAt leaves the position where it was. The content is now abXYef.
	EXPECT_EQ(file.Position(), 6);

	char buffer[16] = {};
	EXPECT_EQ(file.Seek(1, SEEK_SET), 1);
	EXPECT_EQ(file.Read(buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "bXY");
	// The size is 6, so two back from the end is 4.
	EXPECT_EQ(file.Seek(-2, SEEK_END), 4);
	// Sixteen bytes are asked for but only "ef" is left from offset 4. Reading past the end gives
	// 0 and no error, while a negative offset is an error.
	EXPECT_EQ(file.ReadAt(4, buffer, sizeof(buffer)), 2);
	EXPECT_EQ(file.ReadAt(100, buffer, sizeof(buffer)), 0);
	EXPECT_LT(file.ReadAt(-1, buffer, 1), 0);

	off_t size = 0;
	EXPECT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 6);
	EXPECT_EQ(file.SetSize(3), B_OK);
	EXPECT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 3);
	// abXYef cut to three bytes is abX, and the stream write at offset 3 then makes it abX!.
	EXPECT_EQ(TempFolder::Read(fTemp / "data"), "abX");

	// BFile is usable where a stream is wanted.
	BPositionIO* stream = &file;
	EXPECT_EQ(stream->WriteAt(3, "!", 1), 1);
	EXPECT_EQ(TempFolder::Read(fTemp / "data"), "abX!");
}

TEST_F(FileTest, ModesLimitWhatCanBeDone)
{
	{
		// B_OPEN_AT_END puts the write after "hello" instead of over it. The block closes the file
		// before the content is read back.
		BFile file((fTemp / "existing").c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
		ASSERT_EQ(file.InitCheck(), B_OK);
		char c;
		EXPECT_FALSE(file.IsReadable());
		EXPECT_LT(file.Read(&c, 1), 0);
		EXPECT_EQ(file.Write(" world", 6), 6);
	}
	EXPECT_EQ(TempFolder::Read(fTemp / "existing"), "hello world");
	{
		BFile file((fTemp / "existing").c_str(), B_READ_ONLY);
		EXPECT_FALSE(file.IsWritable());
		EXPECT_LT(file.Write("x", 1), 0);
		EXPECT_NE(file.SetSize(0), B_OK);
	}
	{
		// Opening with B_ERASE_FILE is enough to empty the file; nothing is written.
		BFile file((fTemp / "existing").c_str(), B_READ_WRITE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
	}
	EXPECT_EQ(TempFolder::Read(fTemp / "existing"), "");
	BFile unset;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	char c;
	EXPECT_EQ(unset.Read(&c, 1), B_NO_INIT);
}

TEST_F(FileTest, OpensByRefEntryAndFolderAndCopies)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((fTemp / "existing").c_str(), &ref), B_OK);
	BEntry entry(&ref);
	BDirectory dir(fTemp.Path().c_str());
	BFile byRef(&ref, B_READ_ONLY), byEntry(&entry, B_READ_ONLY),
	    byDir(&dir, "existing", B_READ_ONLY);
	for (BFile* file : {&byRef, &byEntry, &byDir}) {
		ASSERT_EQ(file->InitCheck(), B_OK);
		// Holds exactly the five bytes with no room for a null, so the string is built with a
		// length.
		char buffer[5];
		EXPECT_EQ(file->ReadAt(0, buffer, 5), 5);
		EXPECT_EQ(std::string(buffer, 5), "hello");
	}
	BFile copy(byRef);
	EXPECT_EQ(copy.InitCheck(), B_OK);
	EXPECT_TRUE(copy.IsReadable());
	// The two were opened separately, so equality is about the file they refer to and not about
	// the object.
	EXPECT_TRUE(copy == byEntry);
	// The copy must go on reading after its source is unset, so it needs a descriptor of its own.
	byRef.Unset();
	char buffer[5];
	EXPECT_EQ(copy.ReadAt(0, buffer, 5), 5);
}

} // namespace
