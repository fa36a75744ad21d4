/*
 * Checks the resource block that the rescomp tool appends to a program and BResources reads back.
 * The test executable carries such a block itself, so it serves both as input for reading and,
 * copied into a temporary folder, as raw material for damaged or rewritten files. The block is
 * located from the end of the file: a footer gives its size, entry count and checksum, and in
 * front of that lie the data and the entry table. The remaining tests run the tool on copies and
 * check that everything outside the block is preserved.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include <File.h>
#include <ResourceFormat.h>
#include <Resources.h>
#include <TypeConstants.h>

#include "TempFolder.h"

namespace
{

// The size comes from the call, not from a terminator, so values with NUL bytes inside compare in
// full.
std::string resource_text(BResources& resources, type_code type, int32 id)
{
	size_t size = 0;
	const void* data = resources.LoadResource(type, id, &size);
	return data != NULL ? std::string((const char*)data, size) : "<missing>";
}

void check_test_resources(BResources& resources)
{
	ASSERT_EQ(resources.InitCheck(), B_OK);
	EXPECT_EQ(resources.CountResources(), 4);
	EXPECT_EQ(resource_text(resources, B_RAW_TYPE, 1), "line one\nline two\n");
	// A string resource includes its terminating NUL, hence the strlen plus one.
	EXPECT_EQ(resource_text(resources, B_STRING_TYPE, 2),
	          std::string("ヴィ \"quoted\"\n\0", strlen("ヴィ \"quoted\"\n") + 1));
	EXPECT_EQ(resource_text(resources, B_INT32_TYPE, 3), "\x01\x02\x03\x04");
	EXPECT_EQ(resource_text(resources, 'MICN', 101), std::string("\xff\x00\xff", 3));
	// Id 2 exists as a string only: the type is part of the key, so the same id under another type
	// is not found.
	EXPECT_EQ(resource_text(resources, B_RAW_TYPE, 2), "<missing>");

	size_t size = 0;
	const void* byName = resources.LoadResource(B_RAW_TYPE, "settings", &size);
	// Equal pointers, not just equal bytes: lookup by name and by id must reach the same data.
	EXPECT_EQ(byName, resources.LoadResource(B_RAW_TYPE, 1, NULL));
	EXPECT_TRUE(resources.HasResource(B_STRING_TYPE, "title"));
	EXPECT_FALSE(resources.HasResource(B_STRING_TYPE, "settings"));

	type_code type;
	int32 id;
	const char* name;
	// Indexes start at 0, so with four resources 3 is the last and 4 must be refused.
	ASSERT_TRUE(resources.GetResourceInfo(3, &type, &id, &name, &size));
	EXPECT_EQ(type, uint32('MICN'));
	EXPECT_EQ(id, 101);
	EXPECT_STREQ(name, "icon");
	EXPECT_EQ(size, 3u);
	EXPECT_FALSE(resources.GetResourceInfo(4, &type, &id, &name, &size));
	ASSERT_TRUE(resources.GetResourceInfo(B_INT32_TYPE, 3, &name, &size));
	// A resource without a name reports an empty string, not NULL.
	EXPECT_STREQ(name, "");
	ASSERT_TRUE(resources.GetResourceInfo(B_STRING_TYPE, "title", &id, &size));
	EXPECT_EQ(id, 2);
}

class ResourcesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		// The running executable, with its resource block at the very end.
		fImage = TempFolder::Read("/proc/self/exe");
		ASSERT_GT(fImage.size(), resource_format::kFooterSize);
	}

	status_t Open(const std::string& content)
	{
		std::string path = fTemp.Write("image", content);
		BResources resources;
		// The status is all that is needed here; the object goes away with the call.
		return resources.SetTo(path.c_str());
	}

	TempFolder fTemp;
	std::string fImage;
};

TEST_F(ResourcesTest, TheToolWritesWhatTheProgramReads)
{
	BResources own;
	ASSERT_EQ(own.SetToExecutable(), B_OK);
	check_test_resources(own);

	BResources image;
	// The address of a function in this executable tells SetToImage which loaded image to look in.
	// It must find the same four resources as the other two routes.
	ASSERT_EQ(image.SetToImage((const void*)&check_test_resources), B_OK);
	check_test_resources(image);

	BFile file("/proc/self/exe", B_READ_ONLY);
	BResources viaFile(&file);
	check_test_resources(viaFile);
}

TEST_F(ResourcesTest, FilesWithoutResourcesHaveNone)
{
	BResources resources;
	std::string path = fTemp.Write("plain", "just text");
	// No block at all is a normal state with a count of zero, unlike a damaged block, which is an
	// error.
	ASSERT_EQ(resources.SetTo(path.c_str()), B_OK);
	EXPECT_EQ(resources.CountResources(), 0);
	EXPECT_EQ(resources.LoadResource(B_RAW_TYPE, 1, NULL), nullptr);
	EXPECT_EQ(resources.SetTo((fTemp / "missing").c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(resources.SetTo((const BFile*)NULL), B_BAD_VALUE);
}

TEST_F(ResourcesTest, DamagedBlocksAreRejected)
{
	using namespace resource_format;
	const size_t footer = fImage.size() - kFooterSize;
	Footer original;
	ASSERT_TRUE(ReadFooter((const uint8_t*)fImage.data() + footer, &original));

	std::string flipped = fImage;
	// The block size covers data, entries and footer, so counting it back from the end of the file
	// lands on the first data byte. The footer stays well formed, which leaves the checksum to
	// reveal the change.
	flipped[fImage.size() - original.blockSize] ^= 0x55; // first data byte
	EXPECT_EQ(Open(flipped), B_BAD_DATA);

	std::string tooBig = fImage;
	// Bytes 8 to 15 of the footer hold the block size. One more than the file would put the start
	// of the block before the file itself.
	Put64((uint8_t*)tooBig.data() + footer + 8, fImage.size() + 1);
	EXPECT_EQ(Open(tooBig), B_BAD_DATA);

	std::string tooSmall = fImage;
	// Smaller than the footer, which the size is meant to include.
	Put64((uint8_t*)tooSmall.data() + footer + 8, 3);
	EXPECT_EQ(Open(tooSmall), B_BAD_DATA);

	std::string tooMany = fImage;
	// The checksum covers data and entries but not the footer, so it still matches and the count
	// has to be checked against the size of the block.
	Put32((uint8_t*)tooMany.data() + footer + 16, 0x7fffffff);
	EXPECT_EQ(Open(tooMany), B_BAD_DATA);

	// Consistent checksum, but entries that point outside the block.
	struct Bad {
		const char* label;
		uint32_t dataOffset, dataSize, nameOffset, nameSize;
		status_t expected;
	};
	// Offsets count from the start of the 6 data bytes. The sound case takes "abcd" as data and an
	// empty name at 4, where the NUL stands. In the wrapping case 0xffffffff + 2 is 1 in 32 bits,
	// which would pass a careless range check. In the last case the name covers "ab" and is
	// followed by "c" instead of a NUL.
	const Bad bads[] = {
	    {"sound", 0, 4, 4, 0, B_OK},
	    {"data past the table", 0, 100, 4, 0, B_BAD_DATA},
	    {"offset wraps", 0xffffffff, 2, 4, 0, B_BAD_DATA},
	    {"name past the table", 0, 0, 4, 200, B_BAD_DATA},
	    {"name without NUL", 0, 0, 0, 2, B_BAD_DATA},
	};
	for (const Bad& bad : bads) {
		std::string block("abcd\0f", 6);
		uint8_t entry[kEntrySize];
		Put32(entry, 'RAWT');
		Put32(entry + 4, 1);
		Put32(entry + 8, bad.dataOffset);
		Put32(entry + 12, bad.dataSize);
		Put32(entry + 16, bad.nameOffset);
		Put32(entry + 20, bad.nameSize);
		block.append((const char*)entry, kEntrySize);
		uint8_t tail[kFooterSize];
		memcpy(tail, kMagic, sizeof(kMagic));
		// Appending the entry first matters: both this size and the checksum below must take it
		// in.
		Put64(tail + 8, block.size() + kFooterSize);
		Put32(tail + 16, 1);
		Put32(tail + 20, Crc32((const uint8_t*)block.data(), block.size()));
		// The leading text stands for the program, so offsets must be taken from the block and not
		// from the start of the file.
		EXPECT_EQ(Open("prefix" + block + std::string((const char*)tail, kFooterSize)),
		          bad.expected)
		    << bad.label;
	}
}

TEST_F(ResourcesTest, RerunningTheToolReplacesTheBlock)
{
	std::string target = fTemp.Write("program", fImage);
	std::string description = fTemp.Write(
	    "second.rdef", "# one resource only\nresource 'CSTR' 7 \"only\" string \"x\"\n");
	std::string command = std::string(RESCOMP_PATH) + " '" + description + "' '" + target + "'";
	ASSERT_EQ(system(command.c_str()), 0);

	BResources resources;
	ASSERT_EQ(resources.SetTo(target.c_str()), B_OK);
	EXPECT_EQ(resources.CountResources(), 1);
	// The tool adds the NUL, so one character makes two bytes.
	EXPECT_EQ(resource_text(resources, B_STRING_TYPE, 7), std::string("x\0", 2));
	resource_format::Footer old;
	ASSERT_TRUE(resource_format::ReadFooter(
	    (const uint8_t*)fImage.data() + fImage.size() - resource_format::kFooterSize, &old));
	std::string written = TempFolder::Read(target);
	// Everything before the old block must be unchanged, and the new block takes the old one's
	// place instead of following it.
	EXPECT_EQ(written.substr(0, fImage.size() - old.blockSize),
	          fImage.substr(0, fImage.size() - old.blockSize));
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);

	// A bad description fails and leaves the program as it was.
	const char* badLines[] = {
	    "resource 'CSTR' 7 \"only\" string \"unterminated\n",
	    "resource 'TOOLONG' 1 \"n\" string \"x\"\n",
	    "resource 'CSTR' 1 \"n\" file \"no-such-file\"\n",
	    "resource 'CSTR' 1 \"n\" hex \"abc\"\n",
	    "resource 'CSTR' 1 \"a\" string \"x\"\nresource 'CSTR' 1 \"b\" string \"y\"\n",
	    "thing 'CSTR' 1 \"n\" string \"x\"\n",
	};
	// Each line breaks a different rule, such as an odd number of hex digits or the same type and
	// id used twice. The comparison is with the file as the successful run left it, so even a
	// partly written block would be noticed.
	for (const char* line : badLines) {
		std::string bad = fTemp.Write("bad.rdef", line);
		std::string run = std::string(RESCOMP_PATH) + " '" + bad + "' '" + target + "' 2>/dev/null";
		EXPECT_NE(system(run.c_str()), 0) << line;
		EXPECT_EQ(TempFolder::Read(target), written) << line;
	}
}

TEST_F(ResourcesTest, ALinkedProgramStaysALinkAndKeepsItsMode)
{
	std::string target = fTemp.Write("program", fImage);
	// An unusual mode, so a file newly made with default rights would not match by chance.
	ASSERT_EQ(chmod(target.c_str(), 0750), 0);
	std::string link = fTemp / "linked";
	// The link is relative and resolves inside the temporary folder.
	ASSERT_EQ(symlink("program", link.c_str()), 0);
	std::string description =
	    fTemp.Write("one.rdef", "resource 'CSTR' 3 \"n\" string \"linked\"\n");
	std::string command = std::string(RESCOMP_PATH) + " '" + description + "' '" + link + "'";
	ASSERT_EQ(system(command.c_str()), 0);

	struct stat st;
	// lstat looks at the link itself, while the stat below follows it to the program.
	ASSERT_EQ(lstat(link.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, mode_t(0750));
	BResources resources;
	ASSERT_EQ(resources.SetTo(target.c_str()), B_OK);
	EXPECT_EQ(resource_text(resources, B_STRING_TYPE, 3), std::string("linked\0", 7));
	// Nothing may be left behind, neither beside the program nor beside the link.
	EXPECT_EQ(access((target + ".rescomp").c_str(), F_OK), -1);
	EXPECT_EQ(access((link + ".rescomp").c_str(), F_OK), -1);
}

} // namespace
