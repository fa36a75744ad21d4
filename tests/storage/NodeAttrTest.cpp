/*
 * Checks node attributes against what the file system really stores. Values go in through BNode
 * and are read back both through it and through raw xattr calls, which show whether a value
 * carries a header or lies bare for other programs. The fixture gives each test a fresh file and
 * skips where user attributes are not kept. Later tests cover offsets, listing, copying values
 * written by other programs, and a file system that refuses attributes.
 */
#include <string.h>
#include <sys/xattr.h>

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <File.h>
#include <Node.h>
#include <String.h>
#include <TypeConstants.h>

#include "TempFolder.h"

namespace
{

std::string raw_xattr(const std::string& path, const char* name)
{
	// A size of zero asks only for the length. An empty value gives 0 and a missing one gives -1,
	// so the two stay distinct.
	ssize_t size = getxattr(path.c_str(), name, NULL, 0);
	if (size < 0)
		return "<missing>";
	std::string value(size_t(size), '\0');
	getxattr(path.c_str(), name, value.data(), value.size());
	return value;
}

std::map<std::string, std::string> all_raw_xattrs(const std::string& path)
{
	std::map<std::string, std::string> result;
	char names[4096];
	ssize_t length = listxattr(path.c_str(), names, sizeof(names));
	// listxattr packs the names one after another, each ended by a NUL, so the step is the name's
	// length plus one. On failure the length is -1, the loop does not run and the map stays empty.
	for (ssize_t i = 0; i < length; i += ssize_t(strlen(names + i)) + 1)
		result[names + i] = raw_xattr(path, names + i);
	return result;
}

class NodeAttrTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		// Without this check a temporary folder on such a file system would make every test here
		// fail for a reason outside the code under test.
		if (!fTemp.HasUserXattrs())
			GTEST_SKIP() << fTemp.Path() << " keeps no user extended attributes";
		fPath = fTemp.Write("file", "content");
	}

	TempFolder fTemp;
	std::string fPath;
};

TEST_F(NodeAttrTest, ValuesKeepTheirTypeCodes)
{
	struct Case {
		const char* name;
		type_code type;
		std::string value;
	};
	const int32 number = 0x01020304;
	// Lengths are given explicitly because several values contain NUL bytes that would otherwise
	// end the string early.
	const Case cases[] = {
	    {"number", B_INT32_TYPE, std::string((const char*)&number, sizeof(number))},
	    {"text", B_STRING_TYPE, std::string("hello\0", 6)},
	    {"raw", B_RAW_TYPE, std::string("\x01\x02\x03", 3)},
	    {"custom", 'abcd', std::string("x")},
	    {"empty", B_STRING_TYPE, std::string()},
	    // A bare value that looks like our header must not be taken for one.
	    {"lookalike", B_RAW_TYPE, std::string("\0vatLONGpayload", 15)},
	};
	BNode node(fPath.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	for (const Case& c : cases) {
		EXPECT_EQ(node.WriteAttr(c.name, c.type, 0, c.value.data(), c.value.size()),
		          ssize_t(c.value.size()))
		    << c.name;
	}
	// A second node on the same path shows that the types come from the file and not from state
	// kept in the first object.
	BNode reopened(fPath.c_str());
	for (const Case& c : cases) {
		attr_info info;
		ASSERT_EQ(reopened.GetAttrInfo(c.name, &info), B_OK) << c.name;
		EXPECT_EQ(info.type, c.type) << c.name;
		EXPECT_EQ(info.size, off_t(c.value.size())) << c.name;
		// Four bytes longer than the value, so the returned count must be the stored size and not
		// the size of the buffer.
		std::string back(c.value.size() + 4, '*');
		EXPECT_EQ(reopened.ReadAttr(c.name, 0, 0, back.data(), back.size()),
		          ssize_t(c.value.size()))
		    << c.name;
		EXPECT_EQ(back.substr(0, c.value.size()), c.value) << c.name;
	}
	// Raw values are stored bare for other programs to read.
	EXPECT_EQ(raw_xattr(fPath, "user.raw"), std::string("\x01\x02\x03", 3));

	char buffer[8];
	EXPECT_EQ(reopened.ReadAttr("missing", B_RAW_TYPE, 0, buffer, 8), B_ENTRY_NOT_FOUND);
	attr_info info;
	EXPECT_EQ(reopened.GetAttrInfo("missing", &info), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(reopened.RemoveAttr("raw"), B_OK);
	// The second removal has to report the missing name, which also proves that the first one took
	// effect.
	EXPECT_EQ(reopened.RemoveAttr("raw"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(reopened.WriteAttr(NULL, B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(reopened.WriteAttr(std::string(300, 'n').c_str(), B_RAW_TYPE, 0, "x", 1),
	          B_NAME_TOO_LONG);
}

TEST_F(NodeAttrTest, OffsetsReadAndWriteInsideValues)
{
	BNode node(fPath.c_str());
	ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 0, "hello", 5), 5);
	// Writing at 3 keeps "hel" and lets the value grow: "hello" becomes "helLOWORLD", 10 bytes.
	// Reading from 2 then yields the 8 bytes "lLOWORLD".
	EXPECT_EQ(node.WriteAttr("a", B_STRING_TYPE, 3, "LOWORLD", 7), 7);
	char buffer[16] = {};
	EXPECT_EQ(node.ReadAttr("a", 0, 2, buffer, sizeof(buffer)), 8);
	EXPECT_EQ(std::string(buffer, 8), "lLOWORLD");
	// An offset past the end is an empty read, not an error.
	EXPECT_EQ(node.ReadAttr("a", 0, 50, buffer, sizeof(buffer)), 0);
	// Offset 0 replaces the value.
	EXPECT_EQ(node.WriteAttr("a", B_STRING_TYPE, 0, "z", 1), 1);
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("a", &info), B_OK);
	EXPECT_EQ(info.size, 1);

	BString text("kept"), back;
	EXPECT_EQ(node.WriteAttrString("s", &text), B_OK);
	EXPECT_EQ(node.ReadAttrString("s", &back), B_OK);
	EXPECT_STREQ(back.String(), "kept");
}

TEST_F(NodeAttrTest, ListsNamesAndMapsTheTypeAttribute)
{
	BNode node(fPath.c_str());
	ASSERT_EQ(node.WriteAttr("one", B_RAW_TYPE, 0, "1", 1), 1);
	ASSERT_EQ(node.WriteAttr("two", B_INT32_TYPE, 0, "2222", 4), 4);
	const char type[] = "application/zip";
	// The size counts the terminator, 16 bytes here. The stored xattr has only the 15 characters,
	// yet GetAttrInfo further down must still report 16.
	ASSERT_EQ(node.WriteAttr(B_MIME_TYPE_ATTR, B_MIME_STRING_TYPE, 0, type, sizeof(type)),
	          ssize_t(sizeof(type)));
	// Other namespaces are not ours to list.
	setxattr(fPath.c_str(), "trusted.hidden", "x", 1, 0);

	// A set, because the file system gives no promise about the order of names.
	std::set<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK)
		names.insert(name);
	EXPECT_EQ(names, (std::set<std::string>{"one", "two", B_MIME_TYPE_ATTR}));
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
	// The listing keeps its position in the node and stays at the end until it is rewound.
	EXPECT_EQ(node.RewindAttrs(), B_OK);
	EXPECT_EQ(node.GetNextAttrName(name), B_OK);

	// The freedesktop convention: plain text without a terminator.
	EXPECT_EQ(raw_xattr(fPath, "user.mime_type"), "application/zip");
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo(B_MIME_TYPE_ATTR, &info), B_OK);
	EXPECT_EQ(info.type, uint32(B_MIME_STRING_TYPE));
	EXPECT_EQ(info.size, off_t(sizeof(type)));

	// Renaming must carry the value along and leave nothing under the old name.
	EXPECT_EQ(node.RenameAttr("one", "uno"), B_OK);
	EXPECT_EQ(raw_xattr(fPath, "user.uno"), "1");
	EXPECT_EQ(raw_xattr(fPath, "user.one"), "<missing>");
}

TEST_F(NodeAttrTest, CopyingAttributesPreservesForeignBytes)
{
	// Written by another program, without our header.
	const std::string foreign("\x00\x01binary\xff", 9);
	ASSERT_EQ(setxattr(fPath.c_str(), "user.foreign", foreign.data(), foreign.size(), 0), 0);
	ASSERT_EQ(setxattr(fPath.c_str(), "user.mime_type", "image/png", 9, 0), 0);
	ASSERT_EQ(setxattr(fPath.c_str(), "user.xdg.origin.url", "http://x", 8, 0), 0);
	BNode source(fPath.c_str());
	ASSERT_EQ(source.WriteAttr("ours", B_INT64_TYPE, 0, "12345678", 8), 8);

	attr_info info;
	ASSERT_EQ(source.GetAttrInfo("foreign", &info), B_OK);
	// A value without our header has no type code of its own, so it is reported as raw with its
	// bytes untouched. The MIME attribute is the exception: its name alone gives it the string
	// type.
	EXPECT_EQ(info.type, uint32(B_RAW_TYPE));
	std::string back(size_t(info.size), '\0');
	EXPECT_EQ(source.ReadAttr("foreign", B_RAW_TYPE, 0, back.data(), back.size()), 9);
	EXPECT_EQ(back, foreign);
	ASSERT_EQ(source.GetAttrInfo(B_MIME_TYPE_ATTR, &info), B_OK);
	EXPECT_EQ(info.type, uint32(B_MIME_STRING_TYPE));

	// The copy a file manager makes: name, info, read, write.
	std::string targetPath = fTemp.Write("copy", "");
	BFile target(targetPath.c_str(), B_READ_WRITE);
	char name[B_ATTR_NAME_LENGTH];
	// The type from GetAttrInfo is handed on to WriteAttr, which decides from it how the value is
	// stored; a wrong one would change the raw bytes in the copy.
	while (source.GetNextAttrName(name) == B_OK) {
		ASSERT_EQ(source.GetAttrInfo(name, &info), B_OK) << name;
		std::string value(size_t(info.size), '\0');
		ASSERT_EQ(source.ReadAttr(name, info.type, 0, value.data(), value.size()), info.size);
		ASSERT_EQ(target.WriteAttr(name, info.type, 0, value.data(), value.size()), info.size);
	}
	std::map<std::string, std::string> expected = all_raw_xattrs(fPath);
	// Three values set directly and one through the node. The count also keeps two empty maps from
	// passing as equal.
	EXPECT_EQ(expected.size(), 4u);
	// Compared at the xattr level, so a header added to or lost from a value would show even if
	// BNode read both files alike.
	EXPECT_EQ(all_raw_xattrs(targetPath), expected);
}

TEST_F(NodeAttrTest, FileSystemsWithoutAttributesGiveAStatus)
{
	// procfs keeps no user attributes.
	BNode node("/proc/self/stat");
	if (node.InitCheck() != B_OK)
		GTEST_SKIP() << "no /proc here";
	// Failures come back as a negative status in place of the byte count.
	EXPECT_LT(node.WriteAttr("x", B_RAW_TYPE, 0, "1", 1), 0);
	char buffer[4];
	EXPECT_LT(node.ReadAttr("x", B_RAW_TYPE, 0, buffer, 4), 0);
	char name[B_ATTR_NAME_LENGTH];
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
}

} // namespace
