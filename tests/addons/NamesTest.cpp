// Entry names from other systems become readable keys that map back to the real name.
#include <gtest/gtest.h>

#include "Names.h"

using namespace norpa;

TEST(Names, DecodesLegacyEncodingsAndKeepsUtf8)
{
	struct Case {
		std::string raw, expected;
	} cases[] = {
	    {"plain/name.txt", "plain/name.txt"},
	    {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}, // UTF-8 kept
	    {"\x93\xfa\x96\x7b.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},         // Shift_JIS
	    {"caf\x82", "caf\xC3\xA9"},                                       // CP437 e-acute
	    {"\xff\xfe", "\xC2\xA0\xE2\x96\xA0"},                             // not Shift_JIS
	};
	for (const Case& c : cases) {
		EXPECT_EQ(DecodeName(c.raw), c.expected) << c.raw;
		EXPECT_TRUE(IsValidUtf8(DecodeName(c.raw)));
	}
	EXPECT_FALSE(IsValidUtf8("\xC0\xAF")); // overlong "/"
	EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
}

TEST(Names, KeysShowControlsAndFitTheField)
{
	std::string name = "bad\nname\x01\x7F";
	std::string key = MakeKey(name, false);
	EXPECT_EQ(key.find('\n'), std::string::npos);
	EXPECT_EQ(UndoControls(key), name);
	EXPECT_EQ(MakeKey("folder", true), "folder/");

	std::string deep;
	for (int i = 0; i < 60; i++)
		deep += "\xE3\x81\x82\xE3\x81\x84/"; // two 3-byte characters per level
	deep += "leaf.txt";
	std::string longKey = MakeKey(deep, false);
	EXPECT_LE(longKey.size(), 255u);
	EXPECT_TRUE(IsValidUtf8(longKey));
	EXPECT_EQ(longKey.substr(longKey.size() - 9), "/leaf.txt");
	EXPECT_EQ(CutUtf8("\xE3\x81\x82\xE3\x81\x84", 4), "\xE3\x81\x82");
}
