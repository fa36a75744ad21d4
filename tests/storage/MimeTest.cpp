/*
 * Checks how a file gets its MIME type (stored attribute first, then name, then content) and what
 * the MIME database says about a type: extensions, descriptions and validity. The fixture makes
 * its sample files with real command-line tools in a temporary folder, and type_of reads each one
 * back through a node info object. Description tests depend on the process-wide locale variables,
 * so they hold a LocaleEnvironment for just as long as the lookups need it. The plain tests use
 * the database without creating files.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <File.h>
#include <Message.h>
#include <MimeDatabase.h>
#include <MimeType.h>
#include <NodeInfo.h>
#include <TypeConstants.h>

#include "TempFolder.h"

namespace
{

// Opens the file anew on each call, so an attribute changed between two calls is seen. A failed
// lookup gives a text that is no MIME type, so comparisons fail with a readable message.
std::string type_of(const std::string& path)
{
	BFile file(path.c_str(), B_READ_ONLY);
	BNodeInfo info(&file);
	char type[B_MIME_TYPE_LENGTH];
	if (info.GetType(type) != B_OK)
		return "<none>";
	return type;
}

// Sets the locale variables for one scope and puts them back after.
class LocaleEnvironment
{
public:
	// NULL unsets a variable, while an empty string sets it to empty; the description cases rely
	// on that difference.
	LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages,
	                  const char* lang)
	{
		const char* values[] = {language, lcAll, lcMessages, lang};
		for (int i = 0; i < 4; i++) {
			const char* old = getenv(kNames[i]);
			// The text is copied before setenv runs, since changing the environment may invalidate
			// the pointer from getenv. No value means the variable was unset, which the destructor
			// restores with unsetenv.
			fSaved[i] = old != NULL ? std::optional<std::string>(old) : std::nullopt;
			if (values[i] != NULL)
				setenv(kNames[i], values[i], 1);
			else
				unsetenv(kNames[i]);
		}
	}

	~LocaleEnvironment()
	{
		for (int i = 0; i < 4; i++) {
			if (fSaved[i])
				setenv(kNames[i], fSaved[i]->c_str(), 1);
			else
				unsetenv(kNames[i]);
		}
	}

private:
	// The order must match the values array in the constructor, because both are walked with one
	// index.
	static constexpr const char* kNames[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
	std::optional<std::string> fSaved[4];
};

class MimeTest : public ::testing::Test
{
protected:
	// A fatal failure here keeps the test body from running with an empty folder path.
	void SetUp() override { ASSERT_TRUE(fTemp.IsValid()); }

	// Runs a real archiver or converter into the temporary folder.
	void Make(const std::string& command)
	{
		// The parentheses make the redirection cover every part of a chained command, and the cd
		// lets commands use bare file names.
		std::string line = "cd '" + fTemp.Path() + "' && (" + command + ") >/dev/null 2>&1";
		// A fatal assertion leaves only this helper: the calling test is marked as failed but
		// carries on with its next line.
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
	// The files whose names end in "data" have no suffix to go by, so only their content can give
	// the type.
	const Case cases[] = {
	    {"made.zip", "application/zip"},  {"zipdata", "application/zip"},
	    {"gzipdata", "application/gzip"}, {"pngdata", "image/png"},
	    {"looks.zip", "application/zip"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(type_of(fTemp / c.file), c.type) << c.file;

	// A folder has neither a telling suffix nor bytes to sniff, yet it must still get a type.
	BNode folder((fTemp / "folder").c_str());
	BNodeInfo folderInfo(&folder);
	char type[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(folderInfo.GetType(type), B_OK);
	EXPECT_STREQ(type, B_DIRECTORY_MIME_TYPE);

	// These steps build on each other: the stored type hides the gzip content, the refused one
	// leaves it alone, and NULL removes it so that the content answers again.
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
	// The node for a missing file is not initialised, and the info object built on it must pass
	// that failure on.
	EXPECT_NE(BNodeInfo(&missing).InitCheck(), B_OK);
}

// libmagic and the globs name some types differently (application/x-bzip2
// and application/x-bzip): a file has one type whichever of them answers.
TEST_F(MimeTest, NameAndContentGiveATypeOneName)
{
	fTemp.Write("text.txt", "some words\n");
	mkdir((fTemp / "tree").c_str(), 0755);
	fTemp.Write("tree/inside.txt", "more words\n");
	struct Case {
		const char* file;
		const char* make;
		const char* type;
	};
	const Case cases[] = {
	    {"made.bz2", "bzip2 -c text.txt > made.bz2", "application/x-bzip"},
	    {"made.iso", "genisoimage -quiet -o made.iso tree", "application/x-cd-image"},
	    {"made.lzh", "lha -aq made.lzh text.txt", "application/x-lha"},
	    {"made.xz", "xz -c text.txt > made.xz", "application/x-xz"},
	    {"made.7z", "7z a -bd made.7z text.txt", "application/x-7z-compressed"},
	    {"made.tar", "tar cf made.tar text.txt", "application/x-tar"},
	};
	// Each format is asked for three times: by its full name, by a copy without the suffix at the
	// end, and as a plain buffer. All three must give the same string.
	for (const Case& c : cases) {
		Make(c.make);
		// For example made.xz is copied to made.xz-data, which no longer ends in .xz.
		std::string bare = std::string(c.file) + "-data";
		Make("cp " + std::string(c.file) + " " + bare);
		EXPECT_EQ(type_of(fTemp / c.file), c.type) << c.file;
		EXPECT_EQ(type_of(fTemp / bare), c.type) << bare;
		// The bytes alone, as a caller with a buffer asks.
		std::string head(64 * 1024, '\0');
		BFile file((fTemp / bare).c_str(), B_READ_ONLY);
		// The buffer has to reach past the start of a file: an ISO 9660 image has its first volume
		// descriptor 32 KiB in, so a head of a few KiB would miss it.
		ssize_t got = file.Read(head.data(), head.size());
		ASSERT_GT(got, 0) << bare;
		BMimeType sniffed;
		ASSERT_EQ(BMimeType::GuessMimeType(head.data(), int32(got), &sniffed), B_OK) << bare;
		EXPECT_STREQ(sniffed.Type(), c.type) << bare;
	}
}

TEST_F(MimeTest, SniffingIsSafeFromManyThreads)
{
	Make("convert -size 4x4 xc:blue png:a && gzip -c a > b");
	std::vector<std::thread> threads;
	// One slot for each thread, so the counts need no lock; they are read only after every thread
	// has been joined.
	std::vector<int> wrong(8, 0);
	for (int t = 0; t < 8; t++) {
		// The index is captured by value because the loop goes on changing t while the threads
		// run.
		threads.emplace_back([&, t] {
			for (int i = 0; i < 20; i++) {
				// Two different types are asked for in turn, so a result leaking from one thread's
				// lookup into another's would show up as a wrong type.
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
	// Planted to show that the call replaces the "extensions" field instead of adding to it, while
	// the unrelated "other" field survives.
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
		// Extensions come back bare, "zip" and not the glob "*.zip".
		EXPECT_EQ(strchr(extension, '*'), nullptr);
	}
	EXPECT_TRUE(extensions.HasInt32("other"));

	// An alias answers for its canonical type; an unknown type has none.
	BMessage aliased, unknown;
	ASSERT_EQ(BMimeType("application/x-zip-compressed").GetFileExtensions(&aliased), B_OK);
	EXPECT_EQ(aliased.FindString("extensions", &first), B_OK);
	EXPECT_STREQ(first, "zip");
	// An unknown type is not an error: the call succeeds and the message simply has no extensions.
	ASSERT_EQ(BMimeType("application/x-no-such").GetFileExtensions(&unknown), B_OK);
	EXPECT_FALSE(unknown.HasString("extensions"));

	// A compressed tar is named by its compound suffix first, whatever order the database
	// lists its globs in.
	const struct {
		const char* type;
		const char* first;
	} kTars[] = {{"application/x-compressed-tar", "tar.gz"},
	             {"application/x-bzip-compressed-tar", "tar.bz2"},
	             {"application/x-xz-compressed-tar", "tar.xz"},
	             {"application/x-zstd-compressed-tar", "tar.zst"},
	             {"application/x-tar", "tar"}};
	for (const auto& tar : kTars) {
		BMessage found;
		ASSERT_EQ(BMimeType(tar.type).GetFileExtensions(&found), B_OK);
		// The empty default turns a missing field into an ordinary mismatch. Only the first entry
		// is compared, so further suffixes in the database do no harm.
		EXPECT_STREQ(found.GetString("extensions", ""), tar.first) << tar.type;
	}

	char description[B_MIME_TYPE_LENGTH];
	{
		// Fixes the locale so that the English text is expected whatever language the machine
		// running the test uses. The old values are back once the block ends.
		LocaleEnvironment untranslated(NULL, NULL, NULL, "C");
		ASSERT_EQ(zip.GetShortDescription(description), B_OK);
	}
	EXPECT_STREQ(description, "Zip archive");
	EXPECT_EQ(zip.GetIcon(reinterpret_cast<BBitmap*>(&extensions), B_LARGE_ICON),
	          B_ENTRY_NOT_FOUND);

	BMimeType guessed;
	// The name also ends in .gz, so the longer suffix tar.gz has to win over plain gzip.
	ASSERT_EQ(BMimeType::GuessMimeType("archive.tar.gz", &guessed), B_OK);
	EXPECT_STREQ(guessed.Type(), "application/x-compressed-tar");
	EXPECT_EQ(BMimeType::GuessMimeType("no-extension-here", &guessed), B_ENTRY_NOT_FOUND);
}

// The descriptions are the database's own translations (shared-mime-info's
// application/zip).
TEST(MimeTypeTest, DescriptionsFollowTheUsersLanguage)
{
	struct Case {
		const char* language;
		const char* lcAll;
		const char* lcMessages;
		const char* lang;
		const char* description;
	};
	// LC_ALL outranks LC_MESSAGES, which outranks LANG; LANGUAGE goes before them all unless the
	// locale is C. With "xx:fr_CA:de", xx has no translation and fr_CA falls back to fr, giving
	// "archive zip" before de is tried. With "xx" alone the search goes on to LANG and finds the
	// Japanese text.
	const Case cases[] = {
	    {NULL, NULL, NULL, "ja_JP.UTF-8", "Zip アーカイブ"},
	    {NULL, NULL, NULL, "pt_BR.UTF-8", "Pacote Zip"},
	    {NULL, NULL, NULL, "pt_PT.UTF-8", "arquivo Zip"}, // the language without the country
	    {NULL, NULL, NULL, "de_DE@euro", "Zip-Archiv"},
	    {NULL, "fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", "archive zip"},
	    {NULL, NULL, "de_DE.UTF-8", "ja_JP.UTF-8", "Zip-Archiv"},
	    {NULL, "", "", "ja_JP.UTF-8", "Zip アーカイブ"}, // empty counts as unset
	    {"xx:fr_CA:de", NULL, NULL, "ja_JP.UTF-8", "archive zip"},
	    {"xx", NULL, NULL, "ja_JP.UTF-8", "Zip アーカイブ"},
	    {"de", NULL, NULL, "C", "Zip archive"}, // the C locale is untranslated
	    {NULL, NULL, NULL, "xx_YY.UTF-8", "Zip archive"},
	    {NULL, NULL, NULL, NULL, "Zip archive"},
	};
	BMimeType zip("application/zip");
	BMimeType alias("application/x-zip-compressed");
	for (const Case& c : cases) {
		// Lives for one round of the loop, so each case starts from the original environment and
		// not from the one before it.
		LocaleEnvironment environment(c.language, c.lcAll, c.lcMessages, c.lang);
		char description[B_MIME_TYPE_LENGTH];
		ASSERT_EQ(zip.GetShortDescription(description), B_OK);
		EXPECT_STREQ(description, c.description) << (c.lang != NULL ? c.lang : "(none)");
		// The alias and the long description must lead to the same text as the canonical type's
		// short one.
		ASSERT_EQ(alias.GetLongDescription(description), B_OK);
		EXPECT_STREQ(description, c.description);
	}
}

TEST(MimeTypeTest, LocaleNamesGiveTheirLanguageVariants)
{
	struct Case {
		const char* language;
		const char* lang;
		std::vector<std::string> languages;
	};
	// The codeset is dropped and the variants run from most to least specific: sr_RS.UTF-8@latin
	// gives the country with the modifier, the country, the language with the modifier, then the
	// language. LANGUAGE entries precede those from LANG, and without a real locale the list is
	// empty even when LANGUAGE is set.
	const Case cases[] = {
	    {NULL, "sr_RS.UTF-8@latin", {"sr_RS@latin", "sr_RS", "sr@latin", "sr"}},
	    {NULL, "ja_JP.UTF-8", {"ja_JP", "ja"}},
	    {NULL, "ja", {"ja"}},
	    {"pt_BR:pt", "de_DE.UTF-8", {"pt_BR", "pt", "de_DE", "de"}},
	    {NULL, "POSIX", {}},
	    {"de", NULL, {}},
	};
	for (const Case& c : cases) {
		// LC_ALL and LC_MESSAGES are unset, as a value left in either would outrank LANG and
		// change the list.
		LocaleEnvironment environment(c.language, NULL, NULL, c.lang);
		EXPECT_EQ(mime_database::PreferredLanguages(), c.languages)
		    << (c.lang != NULL ? c.lang : "(none)");
	}
}

TEST(MimeTypeTest, ValidTypes)
{
	struct Case {
		const char* type;
		bool valid;
	};
	// A supertype alone is valid, but a slash needs a non-empty name on both sides, and there may
	// be only one. Parameters such as a charset are not part of a type.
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
		// The constructor must agree with IsValid, so a rejected string never yields an
		// initialised object.
		EXPECT_EQ(BMimeType(c.type).InitCheck() == B_OK, c.valid) << c.type;
	}
	// Its characters are all acceptable, so length alone makes this one invalid.
	EXPECT_FALSE(BMimeType::IsValid(std::string(300, 'a').c_str()));
	// Types compare without regard to case.
	EXPECT_TRUE(BMimeType("Image/PNG") == "image/png");
	EXPECT_TRUE(BMimeType("image").IsSupertypeOnly());
	BMimeType super;
	ASSERT_EQ(BMimeType("image/png").GetSupertype(&super), B_OK);
	EXPECT_STREQ(super.Type(), "image");
}

} // namespace
