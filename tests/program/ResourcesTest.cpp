// The built program's resources and the files beside it, read back as the
// platform reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <File.h>
#include <Message.h>
#include <Resources.h>

namespace
{

// Holds no trailing slash, so each path built from it adds its own.
const std::string kBin = VA_PROGRAM_FOLDER;

// Reads in binary, so no byte is translated. A file that cannot be opened gives an empty string,
// not an error; callers notice it through their emptiness check or a failing Unflatten.
std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

class ProgramResources : public ::testing::Test
{
protected:
	// A failed ASSERT here keeps the test body from running, so the tests can use fResources
	// without checking it.
	void SetUp() override
	{
		fFile.SetTo((kBin + "/varchiver").c_str(), B_READ_ONLY);
		ASSERT_EQ(fFile.InitCheck(), B_OK);
		ASSERT_EQ(fResources.SetTo(&fFile), B_OK);
	}

	// Copies by the reported size, not up to a null, so embedded and trailing zero bytes stay in
	// the result. A missing resource gives an empty string.
	std::string Data(type_code type, const char* name)
	{
		size_t size = 0;
		const void* data = fResources.LoadResource(type, name, &size);
		return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
	}

	BFile fFile;
	BResources fResources;
};

} // namespace

TEST_F(ProgramResources, SignatureTypesAndSingleLaunch)
{
	// The signature has 40 characters; the length of 41 takes in the terminating null, which is
	// stored too.
	EXPECT_EQ(Data('MIMS', "BEOS:APP_SIG"),
	          std::string("application/x-vnd.KORVEL-VintoroArchiver", 41));
	// A missing resource would be empty and fail here, so the four zero bytes must really be
	// stored.
	EXPECT_EQ(Data('APPF', "BEOS:APP_FLAGS"), std::string(4, '\0'));
	std::string types = Data('MSGG', "BEOS:FILE_TYPES");
	BMessage message;
	ASSERT_EQ(message.Unflatten(types.data(), types.size()), B_OK);
	const char* type = nullptr;
	ASSERT_EQ(message.FindString("types", 0, &type), B_OK);
	EXPECT_STREQ(type, "application/octet-stream");
	// Index 1 must fail: the list holds exactly one type.
	EXPECT_NE(message.FindString("types", 1, &type), B_OK);
}

TEST_F(ProgramResources, VersionNamesTheProduct)
{
	std::string version = Data('APPV', "BEOS:APP_VERSION");
	// Must stop the test on a wrong size, as the reads at offsets 20 and 84 below rely on it. The
	// layout is 20 bytes of numbers, 64 of short text (20 + 64 = 84) and 256 of long text, 340 in
	// all.
	ASSERT_EQ(version.size(), 340u);
	EXPECT_EQ(version.substr(0, 20), std::string(20, '\0'));
	EXPECT_STREQ(version.c_str() + 20, "Vintoro Archiver");
	EXPECT_NE(std::strstr(version.c_str() + 84, "Vintoro Archiver"), nullptr);
	EXPECT_NE(std::strstr(version.c_str() + 84, "KORVEL"), nullptr);
}

TEST_F(ProgramResources, IconsAreDrawnInBothSizes)
{
	for (auto [type, name, side] :
	     {std::tuple{'ICON', "BEOS:L:STD_ICON", 32}, std::tuple{'MICN', "BEOS:M:STD_ICON", 16}}) {
		std::string icon = Data(type, name);
		// One byte for each pixel: 32 * 32 = 1024 for the large icon, 16 * 16 = 256 for the small
		// one.
		ASSERT_EQ(icon.size(), size_t(side * side)) << name;
		// Some of it transparent, most of it drawn, in more than a few colours.
		size_t transparent = 0;
		bool seen[256] = {};
		// The unsigned type matters: with a signed char the transparent index 255 would read as -1
		// and index before the array.
		for (unsigned char index : icon) {
			transparent += index == 255;
			seen[index] = true;
		}
		EXPECT_GT(transparent, 0u) << name;
		EXPECT_LT(transparent, icon.size() / 2) << name;
		int colours = 0;
		for (bool s : seen)
			colours += s;
		EXPECT_GE(colours, 5) << name;
	}
}

TEST_F(ProgramResources, BuiltInLanguageTable)
{
	std::string table = Data('RAWT', "_LLM");
	BMessage message;
	ASSERT_EQ(message.Unflatten(table.data(), table.size()), B_OK);
	const char* text = nullptr;
	ASSERT_EQ(message.FindString("_zLM", 0, &text), B_OK);
	EXPECT_STREQ(text, "ヴィントロアーカイバ");
	// Index 9 present and index 10 absent pin the table to exactly ten texts.
	ASSERT_EQ(message.FindString("_zLM", 9, &text), B_OK);
	EXPECT_NE(message.FindString("_zLM", 10, &text), B_OK);
	int32 id = 0;
	size_t size = 0;
	ASSERT_TRUE(fResources.GetResourceInfo('RAWT', "_LLM", &id, &size));
	EXPECT_EQ(id, 2000);
}

TEST(ProgramFolder, HelpPageCoversEveryTopicInBothLanguages)
{
	std::string page = read_file(kBin + "/VArchiver.htm");
	ASSERT_FALSE(page.empty());
	for (const char* part :
	     {"id=\"open\"", "id=\"melt\"", "id=\"save\"", "id=\"convert\"", "id=\"drop\"",
	      "id=\"keys\"", "id=\"addons\"", "id=\"english\"", "charset=\"utf-8\"", "</html>",
	      "Opening archives", "Installing add-ons", "O・開く ..."})
		EXPECT_NE(page.find(part), std::string::npos) << part;
}

TEST(ProgramFolder, EnglishLanguageFileBesideTheProgram)
{
	std::string file = read_file(kBin + "/VArchiver_Eng.llm");
	BMessage message, table;
	ASSERT_EQ(message.Unflatten(file.data(), file.size()), B_OK);
	// The file wraps the table in a "_LLM" message field, whereas the built-in resource is the
	// flattened table itself.
	ASSERT_EQ(message.FindMessage("_LLM", &table), B_OK);
	const char* text = nullptr;
	ASSERT_EQ(table.FindString("_zLM", 0, &text), B_OK);
	EXPECT_STREQ(text, "Vintoro Archiver");
	ASSERT_EQ(table.FindString("_zLM", 7, &text), B_OK);
	EXPECT_STREQ(text, "New Archive");
}
