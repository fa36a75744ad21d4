// The folder model reads real folders: kinds, hidden entries, links, the
// panel's filter and the order the list shows.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <FilePanel.h>
#include <Node.h>

#include "../storage/TempFolder.h"
#include "FolderModel.h"
#include "PanelFormat.h"

using BPrivate::FolderEntry;
using BPrivate::FolderModel;

namespace
{

// FolderModelTest builds the same small tree in a temporary folder for each of its tests, which
// point a FolderModel at it and compare the rows with literal lists. Adding an entry to the
// fixture therefore changes the expected rows in several tests. The remaining tests need no
// folder: they run prefix search, size and date texts and typed paths through tables of inputs and
// answers.
entry_ref ref_of(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

// The slash after a directory lets one list check both order and kind. A link to a folder counts
// as a directory, so it shows as "to-alpha/".
std::vector<std::string> names(const FolderModel& model)
{
	std::vector<std::string> result;
	for (int32 i = 0; i < model.CountEntries(); i++)
		result.push_back(model.EntryAt(i).name + (model.EntryAt(i).isDirectory ? "/" : ""));
	return result;
}

class FolderModelTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A fatal failure here makes gtest skip the test body, so no test runs against a folder
		// that was not made.
		ASSERT_TRUE(fFolder.IsValid());
		mkdir((fFolder / "Zeta").c_str(), 0755);
		mkdir((fFolder / "alpha").c_str(), 0755);
		mkdir((fFolder / ".config").c_str(), 0755);
		// 1500 bytes differs from the length of the link's target path, so a size read from the
		// link itself would be noticed.
		fFolder.Write("b.zip", std::string(1500, 'z'));
		fFolder.Write("A.tar", "tar");
		fFolder.Write(".hidden", "h");
		fFolder.Write("日本語.lzh", "lzh");
		symlink((fFolder / "alpha").c_str(), (fFolder / "to-alpha").c_str());
		symlink((fFolder / "b.zip").c_str(), (fFolder / "to-b").c_str());
		// "gone" is never created, which leaves this link dangling. Of the ten entries, this one
		// and the two dot names stay out of a default listing, leaving seven.
		symlink((fFolder / "gone").c_str(), (fFolder / "broken").c_str());
	}

	TempFolder fFolder;
};

// The stat passed in must describe a link's target: "to-alpha" has no ".zip" in its name and is
// still expected to pass as a folder. "to-b" is judged by its own name and drops out.
class NameFilter : public BRefFilter
{
public:
	bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char*) override
	{
		seen++;
		EXPECT_EQ(node->InitCheck(), B_OK);
		// Folders pass so the user can still go through them.
		return S_ISDIR(st->st_mode) || strstr(ref->name, ".zip") != NULL;
	}
	int seen = 0;
};

} // namespace

TEST_F(FolderModelTest, ListsFoldersFirstThenNamesWithoutHiddenOrBrokenEntries)
{
	FolderModel model;
	ASSERT_EQ(model.SetTo(ref_of(fFolder.Path())), B_OK);
	// Case is ignored in the order: by plain bytes "Zeta" would come before "alpha".
	EXPECT_EQ(names(model), (std::vector<std::string>{"alpha/", "to-alpha/", "Zeta/", "A.tar",
	                                                  "b.zip", "to-b", "日本語.lzh"}));
	const FolderEntry& zip = model.EntryAt(model.IndexOf("b.zip"));
	EXPECT_EQ(zip.size, 1500);
	EXPECT_NEAR(double(zip.modified), double(time(NULL)), 60);
	// A link to a file has the file's size, and its own name and ref.
	EXPECT_EQ(model.EntryAt(model.IndexOf("to-b")).size, 1500);
	EXPECT_STREQ(model.EntryAt(model.IndexOf("to-b")).ref.name, "to-b");
	EXPECT_EQ(model.IndexOf("broken"), -1);
	EXPECT_EQ(model.IndexOf(".hidden"), -1);
}

TEST_F(FolderModelTest, ShowsHiddenEntriesWhenAsked)
{
	FolderModel model;
	model.SetShowHidden(true);
	ASSERT_EQ(model.SetTo(ref_of(fFolder.Path())), B_OK);
	EXPECT_EQ(model.IndexOf(".config"), 0);
	// Four folders come first (.config, alpha, to-alpha, Zeta), so a hidden file cannot be above
	// row 4.
	EXPECT_GE(model.IndexOf(".hidden"), 4);
	EXPECT_TRUE(model.EntryAt(0).isDirectory);
}

TEST_F(FolderModelTest, FolderPanelListsFoldersOnlyAndChoosesThem)
{
	FolderModel model;
	model.SetNodeFlavors(B_DIRECTORY_NODE);
	ASSERT_EQ(model.SetTo(ref_of(fFolder.Path())), B_OK);
	EXPECT_EQ(names(model), (std::vector<std::string>{"alpha/", "to-alpha/", "Zeta/"}));
	EXPECT_TRUE(model.IsChoosable(model.EntryAt(0)));

	FolderModel files;
	ASSERT_EQ(files.SetTo(ref_of(fFolder.Path())), B_OK);
	// Without SetNodeFlavors folders are still listed, so the user can enter them, but they cannot
	// be the answer.
	EXPECT_FALSE(files.IsChoosable(files.EntryAt(files.IndexOf("alpha"))));
	EXPECT_TRUE(files.IsChoosable(files.EntryAt(files.IndexOf("b.zip"))));
}

TEST_F(FolderModelTest, FilterDecidesWhatIsListed)
{
	// Declared before the model that is given its address, so it is destroyed after the model.
	NameFilter filter;
	FolderModel model;
	model.SetRefFilter(&filter);
	ASSERT_EQ(model.SetTo(ref_of(fFolder.Path())), B_OK);
	EXPECT_EQ(names(model), (std::vector<std::string>{"alpha/", "to-alpha/", "Zeta/", "b.zip"}));
	// At least the seven entries of a default listing reach the filter. The bound is open because
	// hidden or broken ones may be offered too.
	EXPECT_GE(filter.seen, 7);
}

TEST_F(FolderModelTest, UnreadableOrMissingFolderKeepsWhatWasListed)
{
	FolderModel model;
	ASSERT_EQ(model.SetTo(ref_of(fFolder.Path())), B_OK);
	int32 count = model.CountEntries();
	// ref_of still expects B_OK for this name: a ref can name an entry that does not exist, so the
	// failure has to come from SetTo.
	EXPECT_NE(model.SetTo(ref_of(fFolder / "missing")), B_OK);
	EXPECT_NE(model.SetTo(ref_of(fFolder / "b.zip")), B_OK);
	EXPECT_EQ(model.CountEntries(), count);
	EXPECT_STREQ(model.Folder().name, ref_of(fFolder.Path()).name);

	// A folder removed under the panel: Reload fails, the old list stays.
	ASSERT_EQ(model.SetTo(ref_of(fFolder / "Zeta")), B_OK);
	rmdir((fFolder / "Zeta").c_str());
	EXPECT_NE(model.Reload(), B_OK);
}

TEST_F(FolderModelTest, ReloadSeesNewEntriesAndParentLeadsUp)
{
	FolderModel model;
	ASSERT_EQ(model.SetTo(ref_of(fFolder / "alpha")), B_OK);
	// An empty folder is a success with no rows, not an error.
	EXPECT_EQ(model.CountEntries(), 0);
	fFolder.Write("alpha/new.7z", "7z");
	ASSERT_EQ(model.Reload(), B_OK);
	EXPECT_EQ(names(model), (std::vector<std::string>{"new.7z"}));

	entry_ref parent;
	ASSERT_EQ(model.GetParent(&parent), B_OK);
	EXPECT_EQ(parent, ref_of(fFolder.Path()));
	FolderModel root;
	ASSERT_EQ(root.SetTo(ref_of("/")), B_OK);
	EXPECT_NE(root.GetParent(&parent), B_OK);
}

TEST(FolderModelPrefixTest, FindsTheFirstNameWithThePrefixLetterCaseAside)
{
	// Sized up front because rows keeps pointers into it; growing it later could move the entries
	// and leave them dangling.
	std::vector<FolderEntry> entries(4);
	const char* names[] = {"Archive", "backup", "Beta.zip", "日本語"};
	std::vector<const FolderEntry*> rows;
	for (int i = 0; i < 4; i++) {
		entries[i].name = names[i];
		rows.push_back(&entries[i]);
	}
	// The search begins at row start: "b" finds "backup" at row 1 from 0, but "Beta.zip" at row 2
	// from 2. An empty prefix matches nothing, and neither does one longer than the name, such as
	// "archive2".
	struct Case {
		const char* prefix;
		int32 start;
		int32 row;
	} cases[] = {{"a", 0, 0},    {"B", 0, 1},  {"be", 0, 2}, {"b", 2, 2},
	             {"日本", 0, 3}, {"x", 0, -1}, {"", 0, -1},  {"archive2", 0, -1}};
	for (const Case& c : cases)
		EXPECT_EQ(FolderModel::FindPrefix(rows, c.prefix, c.start), c.row) << c.prefix;
}

TEST(PanelFormatTest, SizesAndDates)
{
	// 1023 is the last size told in bytes. 1536 / 1024 gives 1.5, and one byte over 5 MiB
	// disappears in the single decimal. The off_t cast keeps the shift by 40 from overflowing an
	// int.
	struct Case {
		off_t size;
		const char* text;
	} cases[] = {{0, "0 bytes"},
	             {1, "1 byte"},
	             {1023, "1023 bytes"},
	             {1024, "1.0 KiB"},
	             {1536, "1.5 KiB"},
	             {5 * 1024 * 1024 + 1, "5.0 MiB"},
	             {off_t(3) << 40, "3.0 TiB"}};
	for (const Case& c : cases)
		EXPECT_EQ(BPrivate::format_size(c.size), c.text) << c.size;

	// Pins the local time zone so that the expected texts hold on any machine. 1714571100 lies
	// 49500 seconds, or 13:45, into its UTC day.
	setenv("TZ", "UTC", 1);
	tzset();
	EXPECT_EQ(BPrivate::format_date(0), "1970-01-01 00:00");
	EXPECT_EQ(BPrivate::format_date(1714571100), "2024-05-01 13:45");
}

TEST(PanelFormatTest, TypedPathsBecomeAbsolute)
{
	setenv("HOME", "/home/user", 1);
	// "~" means HOME only when alone or before a slash, so "~other" is an ordinary name below the
	// base. ".." stops at the root, and empty input stays empty instead of becoming the base.
	struct Case {
		const char* typed;
		const char* base;
		const char* path;
	} cases[] = {{"", "/tmp", ""},
	             {"docs", "/tmp", "/tmp/docs"},
	             {"docs/a.zip", "/tmp/x", "/tmp/x/docs/a.zip"},
	             {"../up", "/tmp/x", "/tmp/up"},
	             {"/etc//./hosts", "/tmp", "/etc/hosts"},
	             {"/..", "/tmp", "/"},
	             {"~", "/tmp", "/home/user"},
	             {"~/b.tar", "/tmp", "/home/user/b.tar"},
	             {"~other", "/tmp", "/tmp/~other"},
	             {"folder/", "/tmp", "/tmp/folder"}};
	for (const Case& c : cases)
		EXPECT_EQ(BPrivate::absolute_typed_path(c.typed, c.base), c.path) << c.typed;
}
