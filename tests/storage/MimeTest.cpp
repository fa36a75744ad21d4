#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <File.h>
#include <Message.h>
#include <MimeType.h>
#include <NodeInfo.h>
#include <TypeConstants.h>

#include "TempFolder.h"

namespace
{

std::string type_of(const std::string& path)
{
	BFile file(path.c_str(), B_READ_ONLY);
	BNodeInfo info(&file);
	char type[B_MIME_TYPE_LENGTH];
	if (info.GetType(type) != B_OK)
		return "<none>";
	return type;
}

class MimeTest : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(fTemp.IsValid()); }

	// Runs a real archiver or converter into the temporary folder.
	void Make(const std::string& command)
	{
		std::string line = "cd '" + fTemp.Path() + "' && (" + command + ") >/dev/null 2>&1";
		ASSERT_EQ(system(line.c_str()), 0) << command;
	}

	TempFolder fTemp;
};

TEST_F(MimeTest, TypesComeFromAttributeNameOrContent)
{
	fTemp.Write("text.txt", "some words\n");
	Make("zip -q made.zip text.txt && cp made.zip zipdata");
	Make("gzip -c text.txt > gzipdata");
	Make("convert -size 4x4 xc:red png:pngdata");
	// A name that says zip over content that is gzip: the name wins.
	Make("cp gzipdata looks.zip");
	mkdir((fTemp / "folder").c_str(), 0755);

	struct Case {
		const char* file;
		const char* type;
	};
	const Case cases[] = {
	    {"made.zip", "application/zip"},  {"zipdata", "application/zip"},
	    {"gzipdata", "application/gzip"}, {"pngdata", "image/png"},
	    {"looks.zip", "application/zip"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(type_of(fTemp / c.file), c.type) << c.file;

	BNode folder((fTemp / "folder").c_str());
	BNodeInfo folderInfo(&folder);
	char type[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(folderInfo.GetType(type), B_OK);
	EXPECT_STREQ(type, B_DIRECTORY_MIME_TYPE);

	if (fTemp.HasUserXattrs()) {
		// The attribute comes first, whatever the content says.
		BNode node((fTemp / "gzipdata").c_str());
		BNodeInfo info(&node);
		ASSERT_EQ(info.SetType("application/x-test"), B_OK);
		EXPECT_EQ(type_of(fTemp / "gzipdata"), "application/x-test");
		EXPECT_EQ(info.SetType("not a type"), B_BAD_VALUE);
		ASSERT_EQ(info.SetType(NULL), B_OK);
		EXPECT_EQ(type_of(fTemp / "gzipdata"), "application/gzip");
		// A type another program stored is honoured.
		setxattr((fTemp / "pngdata").c_str(), "user.mime_type", "image/x-other", 13, 0);
		EXPECT_EQ(type_of(fTemp / "pngdata"), "image/x-other");
	}

	BNodeInfo unset;
	EXPECT_EQ(unset.GetType(type), B_NO_INIT);
	BNode missing((fTemp / "none").c_str());
	EXPECT_NE(BNodeInfo(&missing).InitCheck(), B_OK);
}

TEST_F(MimeTest, SniffingIsSafeFromManyThreads)
{
	Make("convert -size 4x4 xc:blue png:a && gzip -c a > b");
	std::vector<std::thread> threads;
	std::vector<int> wrong(8, 0);
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < 20; i++) {
				if (type_of(fTemp / "a") != "image/png" ||
				    type_of(fTemp / "b") != "application/gzip")
					wrong[t]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int count : wrong)
		EXPECT_EQ(count, 0);
}

TEST(MimeTypeTest, ExtensionsAndDescriptionsFromTheDatabase)
{
	BMimeType zip("application/zip");
	ASSERT_EQ(zip.InitCheck(), B_OK);
	BMessage extensions;
	extensions.AddString("extensions", "stale");
	extensions.AddInt32("other", 1);
	ASSERT_EQ(zip.GetFileExtensions(&extensions), B_OK);
	const char* first = NULL;
	ASSERT_EQ(extensions.FindString("extensions", &first), B_OK);
	EXPECT_STREQ(first, "zip");
	type_code type;
	int32 count = 0;
	ASSERT_EQ(extensions.GetInfo("extensions", &type, &count), B_OK);
	EXPECT_EQ(type, uint32(B_STRING_TYPE));
	EXPECT_GE(count, 1);
	for (int32 i = 0; i < count; i++) {
		const char* extension;
		ASSERT_EQ(extensions.FindString("extensions", i, &extension), B_OK);
		EXPECT_STRNE(extension, "stale");
		EXPECT_EQ(strchr(extension, '*'), nullptr);
	}
	EXPECT_TRUE(extensions.HasInt32("other"));

	// An alias answers for its canonical type; an unknown type has none.
	BMessage aliased, unknown;
	ASSERT_EQ(BMimeType("application/x-zip-compressed").GetFileExtensions(&aliased), B_OK);
	EXPECT_EQ(aliased.FindString("extensions", &first), B_OK);
	EXPECT_STREQ(first, "zip");
	ASSERT_EQ(BMimeType("application/x-no-such").GetFileExtensions(&unknown), B_OK);
	EXPECT_FALSE(unknown.HasString("extensions"));

	char description[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(zip.GetShortDescription(description), B_OK);
	EXPECT_STREQ(description, "Zip archive");
	EXPECT_EQ(zip.GetIcon(reinterpret_cast<BBitmap*>(&extensions), B_LARGE_ICON),
	          B_ENTRY_NOT_FOUND);

	BMimeType guessed;
	ASSERT_EQ(BMimeType::GuessMimeType("archive.tar.gz", &guessed), B_OK);
	EXPECT_STREQ(guessed.Type(), "application/x-compressed-tar");
	EXPECT_EQ(BMimeType::GuessMimeType("no-extension-here", &guessed), B_ENTRY_NOT_FOUND);
}

TEST(MimeTypeTest, ValidTypes)
{
	struct Case {
		const char* type;
		bool valid;
	};
	const Case cases[] = {
	    {"application/zip", true},
	    {"image", true},
	    {"application/x-vnd.some-app+xml", true},
	    {"", false},
	    {"/zip", false},
	    {"application/", false},
	    {"a/b/c", false},
	    {"text/plain; charset=utf-8", false},
	    {"../etc", false},
	    {"text/..", false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(BMimeType::IsValid(c.type), c.valid) << c.type;
		EXPECT_EQ(BMimeType(c.type).InitCheck() == B_OK, c.valid) << c.type;
	}
	EXPECT_FALSE(BMimeType::IsValid(std::string(300, 'a').c_str()));
	EXPECT_TRUE(BMimeType("Image/PNG") == "image/png");
	EXPECT_TRUE(BMimeType("image").IsSupertypeOnly());
	BMimeType super;
	ASSERT_EQ(BMimeType("image/png").GetSupertype(&super), B_OK);
	EXPECT_STREQ(super.Type(), "image");
}

} // namespace
