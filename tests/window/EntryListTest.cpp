// The entry list's own actions in a real archive window: sorting the rows
// (never the records), selecting by pattern, typing ahead to a name and the
// context menu, with archives made by the real tools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <QMenu>

#include <ColumnListView.h>
#include <TextControl.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "ServerMenuWidget.h"
#include "TArchiverItem.h"
#include "TPatternDialog.h"
#include "EntryPattern.h"
#include "TVArchiverViewSort.h"
#include "TempFolder.h"

using namespace arc_test;
using BPrivate::server::ActionAt;

namespace
{

// Builds a record from only the values that the sorts compare, so the sort code can be tested
// without a window or an archive. snprintf cuts a path or method that is longer than its field and
// still terminates it.
TItemInfo record(const char* path, int64 size, int64 time, const char* method)
{
	TItemInfo info;
	info.mIsArcEntry = true;
	snprintf(info.mInfo.mPath, sizeof(info.mInfo.mPath), "%s", path);
	snprintf(info.mInfo.mMethod, sizeof(info.mInfo.mMethod), "%s", method);
	info.mInfo.mSize = size;
	info.mInfo.mModificationTime = time;
	return info;
}

// Returns the row order for a key: element n is the index in infos of the record that row n shows.
// The indices go in reversed, for five records 4, 3, 2, 1, 0, so records with equal keys come out
// in archive order only if the sort itself puts them there.
std::vector<int32> sorted(const std::vector<TItemInfo>& infos, int32 key, bool descending)
{
	std::vector<int32> order(infos.size());
	// Any order in: the result depends only on the records.
	for (size_t i = 0; i < order.size(); i++)
		order[i] = int32(order.size() - 1 - i);
	sort_support::sort_records(infos, &order, key, descending);
	return order;
}

} // namespace

TEST(EntrySort, NamesCompareNaturallyAndWithoutCase)
{
	// A run of digits counts as one number, so file2 comes before file10 although "1" sorts before
	// "2" as a character, and leading zeros do not count: img007 equals img7. The numbers of 20
	// and 21 digits do not fit in 64 bits, so the comparison must not depend on converting a run
	// to such an integer.
	struct {
		const char* a;
		const char* b;
		int sign;
	} cases[] = {
	    {"file2", "file10", -1},
	    {"file10", "file2", 1},
	    {"File2", "file2", 0},
	    {"a", "B", -1},
	    {"img007", "img7", 0},
	    {"img007", "img8", -1},
	    {"x1y2", "x1y10", -1},
	    {"abc", "abcd", -1},
	    {"", "a", -1},
	    {"10", "9", 1},
	    {"日本2", "日本10", -1},
	    {"z", "日本", -1},
	    {"99999999999999999999", "100000000000000000000", -1},
	    // Letters beyond ASCII without case too; kana as they are.
	    {"Ärger", "ärger", 0},
	    {"ÄRMEL2", "ärmel10", -1},
	    {"Жук", "жук", 0},
	    {"Ωmega", "ωmega", 0},
	    {"Ｆｉｌｅ", "ｆｉｌｅ", 0},
	    {"あ", "ア", -1},
	};
	for (const auto& c : cases) {
		int got = sort_support::natural_compare(c.a, c.b);
		EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b;
	}
}

TEST(EntrySort, EachKeyBothWaysAndStable)
{
	// Ties are built in: records 0 and 2 share the size 300 and, without case, the method, 1 and 4
	// share the date 40, and 1 and 3 the method Store. Each tie shows whether equal records keep
	// their order.
	std::vector<TItemInfo> infos = {
	    record("docs/file10.txt", 300, 50, "Deflate"), // 0
	    record("docs/File2.txt", 100, 40, "Store"),    // 1
	    record("b.txt", 300, 10, "deflate"),           // 2
	    record("a/", 0, 30, "Store"),                  // 3
	    record("file2.txt", 200, 40, "LZMA"),          // 4
	};
	// Where records tie, descending is not the ascending list read backwards. By size, ascending
	// gives 3, 1, 4, 0, 2 and descending 0, 2, 4, 1, 3: the tied records 0 and 2 stay in that
	// order both ways.
	struct {
		int32 key;
		bool descending;
		std::vector<int32> expected;
	} cases[] = {
	    {SORT_ARCHIVE_ORDER, false, {0, 1, 2, 3, 4}},
	    {SORT_ARCHIVE_ORDER, true, {4, 3, 2, 1, 0}},
	    // "a/" is named a; File2 and file2 are equal and keep the archive's order.
	    {SORT_BY_NAME, false, {3, 2, 1, 4, 0}},
	    {SORT_BY_NAME, true, {0, 1, 4, 2, 3}},
	    {SORT_BY_SIZE, false, {3, 1, 4, 0, 2}},
	    {SORT_BY_SIZE, true, {0, 2, 4, 1, 3}},
	    {SORT_BY_DATE, false, {2, 3, 1, 4, 0}},
	    {SORT_BY_DATE, true, {0, 1, 4, 3, 2}},
	    {SORT_BY_METHOD, false, {0, 2, 4, 1, 3}},
	    {SORT_BY_METHOD, true, {1, 3, 4, 0, 2}},
	    {SORT_BY_PATH, false, {3, 2, 1, 0, 4}},
	    {SORT_BY_PATH, true, {4, 0, 1, 2, 3}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(sorted(infos, c.key, c.descending), c.expected)
		    << "key " << c.key << (c.descending ? " descending" : " ascending");
}

// The keys the sort builds order names as natural_compare does, in any script.
TEST(EntrySort, KeysAgreeWithTheComparison)
{
	// Holds pairs that are equal to the comparison, such as file2 and File2, and names where
	// digits meet punctuation, such as a-b, a0b and a:b, since a key built in advance must order
	// these as a direct comparison does.
	const char* names[] = {"file10", "File2",    "file2",     "img007", "img7",  "img8",   "Ärger",
	                       "ärmel",  "Zebra",    "zebra10",   "zebra9", "Жук",   "жук2",   "ωmega",
	                       "Ωmega1", "あ",       "ア",        "日本",   "日本2", "日本10", "a-b",
	                       "a0b",    "a00b",     "a:b",       "",       "0",     "00",     "x.txt",
	                       "X.TXT",  "ｆｉｌｅ", "Ｆｉｌｅ2", "file1a", "file1"};
	std::vector<TItemInfo> infos;
	for (const char* name : names)
		infos.push_back(record(name, 0, 0, ""));
	for (bool descending : {false, true}) {
		std::vector<int32> expected(infos.size());
		for (size_t i = 0; i < expected.size(); i++)
			expected[i] = int32(i);
		// The direct comparison is the reference. Descending flips the test instead of reversing
		// the result, and stable_sort keeps equal names in index order, so ties read the same both
		// ways, as the sort under test must also deliver.
		std::stable_sort(expected.begin(), expected.end(), [&](int32 a, int32 b) {
			int c = sort_support::natural_compare(names[a], names[b]);
			return descending ? c > 0 : c < 0;
		});
		EXPECT_EQ(sorted(infos, SORT_BY_NAME, descending), expected) << descending;
		EXPECT_EQ(sorted(infos, SORT_BY_PATH, descending), expected) << descending;
	}
}

TEST(EntryFind, ShellPatternsOnPaths)
{
	struct {
		const char* pattern;
		const char* path;
		bool matches;
	} cases[] = {
	    {"*.txt", "readme.txt", true},
	    {"*.txt", "docs/deep/note.txt", true}, // no "/": the name, in any folder
	    {"*.txt", "readme.md", false},
	    {"docs/*", "docs/guide.txt", true},
	    {"docs/*", "docs/deep/note.txt", false}, // "*" stays in its folder
	    {"docs/*", "docs/deep/", true},
	    {"docs/**", "docs/deep/note.txt", true},
	    {"docs/**", "docs/guide.txt", true},
	    {"docs/**", "docs/", false}, // below docs, not docs itself
	    {"docs/**", "docsx/a.txt", false},
	    {"docs/**", "other/docs/a.txt", false},
	    {"**/note.txt", "note.txt", true},
	    {"**/note.txt", "docs/deep/note.txt", true},
	    {"docs/**/note.txt", "docs/note.txt", true},
	    {"docs/**/note.txt", "docs/a/b/note.txt", true},
	    {"d?cs/*.txt", "docs/guide.txt", true},
	    {"?.txt", "日.txt", true}, // one character, not one byte
	    {"??.txt", "日.txt", false},
	    {"[a-c]*.txt", "b.txt", true},
	    {"[!a-c]*.txt", "b.txt", false},
	    {"[!a-c]*.txt", "x.txt", true},
	    {"日本語/*", "日本語/ファイル.txt", true},
	    {"*ファイル*", "日本語/ファイル.txt", true},
	    {"\\*.txt", "*.txt", true},
	    {"\\*.txt", "a.txt", false},
	    {"/docs/*", "docs/guide.txt", true},
	    {"[abc", "[abc", true}, // an unclosed bracket is itself
	    {"", "a", false},
	    {"*", "", true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(norpa::path_matches(c.pattern, c.path), c.matches)
		    << c.pattern << " on " << c.path;
}

namespace
{

class EntryListTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fTemp = fTmp / "temp";
		mkdir(fTemp.c_str(), 0755);
		// TMPDIR moves the temporary files of a save or an extraction into the test's own folder,
		// so it has to be set before a window is made.
		setenv("TMPDIR", fTemp.c_str(), 1);
		// Sizes, dates and names that each order differently.
		struct {
			const char* path;
			size_t size;
			time_t time;
		} files[] = {
		    {"src/file10.txt", 3000, 1500000000},
		    {"src/File2.txt", 10, 1400000000},
		    {"src/docs/guide.txt", 20000, 1300000000},
		    {"src/docs/deep/note.txt", 4, 1600000000},
		    {"src/b.bin", 500, 1200000000},
		    {"src/日本語.txt", 77, 1450000000},
		};
		for (const auto& f : files) {
			std::string path = fTmp.Write(f.path, std::string(f.size, 'x'));
			struct utimbuf times = {f.time, f.time};
			// Set after writing, because a write renews the modification time, and before zip
			// runs, because zip stores the time it finds.
			utime(path.c_str(), &times);
		}
		fZip = fTmp / "sorted.zip";
		// Files only, in a fixed order: the archive's order.
		run("cd " + shq(fTmp / "src") + " && zip -qD " + shq(fZip) +
		    " file10.txt File2.txt docs/guide.txt docs/deep/note.txt b.bin 日本語.txt");
	}

	void TearDown() override { unsetenv("TMPDIR"); }

	// The paths the rows show, top to bottom.
	static std::vector<std::string> Rows(ArcWindow& window)
	{
		std::vector<std::string> rows;
		// rows is filled through a reference and returned right afterwards, so this depends on Run
		// finishing the lambda before it returns. The cast is unchecked and holds only while the
		// list contains nothing but TArchiverItem rows.
		window.Run([&] {
			ColumnListView* list = window.View()->ListView();
			for (int32 i = 0; i < list->CountItems(); i++)
				rows.push_back(
				    static_cast<TArchiverItem*>(list->ItemAt(i))->ItemInfo()->mInfo.mPath);
		});
		return rows;
	}

	// Turns selected row numbers into paths, so tests can compare selections while rows move.
	// CurrentSelection is asked for n = 0, 1, 2 and so on until it gives a negative row. The paths
	// are read in an earlier Run, so the rows must not change between the two.
	static std::vector<std::string> Selected(ArcWindow& window)
	{
		std::vector<std::string> rows = Rows(window);
		std::vector<std::string> selected;
		window.Run([&] {
			ColumnListView* list = window.View()->ListView();
			for (int32 n = 0, row; (row = list->CurrentSelection(n)) >= 0; n++)
				selected.push_back(rows[row]);
		});
		return selected;
	}

	static void SelectPaths(ArcWindow& window, const std::vector<std::string>& paths)
	{
		std::vector<std::string> rows = Rows(window);
		window.Run([&] {
			ColumnListView* list = window.View()->ListView();
			list->DeselectAll();
			for (size_t i = 0; i < rows.size(); i++) {
				for (const std::string& p : paths)
					if (rows[i] == p)
						list->Select(int32(i), true);
			}
		});
	}

	static BMessage Sort(int32 key, bool descending)
	{
		BMessage message(MSG_SORT);
		message.AddInt32(FIELD_SORT_KEY, key);
		message.AddBool(FIELD_DESCENDING, descending);
		return message;
	}

	TempFolder fTmp;
	std::string fTemp;
	std::string fZip;
};

// Must follow the order of the names in the zip command of SetUp. It stands for the unsorted rows,
// for the unmoved records and for the entry order of a saved copy.
const std::vector<std::string> kArchiveOrder = {"file10.txt",         "File2.txt", "docs/guide.txt",
                                                "docs/deep/note.txt", "b.bin",     "日本語.txt"};

} // namespace

TEST_F(EntryListTest, SortingOrdersTheRowsKeepsTheSelectionAndComesBack)
{
	ArcWindow window(fZip);
	ASSERT_EQ(Rows(window), kArchiveOrder);
	SelectPaths(window, {"File2.txt", "b.bin"});
	struct {
		int32 key;
		bool descending;
		std::vector<std::string> rows;
	} cases[] = {
	    {SORT_BY_SIZE,
	     true,
	     {"docs/guide.txt", "file10.txt", "b.bin", "日本語.txt", "File2.txt",
	      "docs/deep/note.txt"}},
	    {SORT_BY_NAME,
	     false,
	     {"b.bin", "File2.txt", "file10.txt", "docs/guide.txt", "docs/deep/note.txt",
	      "日本語.txt"}},
	    {SORT_BY_DATE,
	     false,
	     {"b.bin", "docs/guide.txt", "File2.txt", "日本語.txt", "file10.txt",
	      "docs/deep/note.txt"}},
	    {SORT_BY_PATH,
	     true,
	     {"日本語.txt", "file10.txt", "File2.txt", "docs/guide.txt", "docs/deep/note.txt",
	      "b.bin"}},
	    {SORT_ARCHIVE_ORDER, false, kArchiveOrder},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.key);
		window.Post(Sort(c.key, c.descending));
		EXPECT_EQ(Rows(window), c.rows);
		std::vector<std::string> selected = Selected(window);
		std::sort(selected.begin(), selected.end());
		EXPECT_EQ(selected, (std::vector<std::string>{"File2.txt", "b.bin"}));
		int32 key = -1;
		bool descending = !c.descending;
		window.Run([&] {
			key = window.View()->CurrentSortKey();
			descending = window.View()->CurrentSortDescending();
		});
		EXPECT_EQ(key, c.key);
		EXPECT_EQ(descending, c.descending);
	}
	// The records never moved.
	EXPECT_EQ(window.Names(), kArchiveOrder);
}

TEST_F(EntryListTest, AfterSortingExtractionAndSavingUseTheRecordsAndTheirOrder)
{
	ArcWindow window(fZip);
	window.Post(Sort(SORT_BY_SIZE, true));
	// Rows 0 and 4 now: the largest and the second smallest.
	std::vector<std::string> rows = Rows(window);
	// Row and record numbers differ here: rows 0 and 4 hold docs/guide.txt and File2.txt, while
	// records 0 and 4 are file10.txt and b.bin. Mixing the two up would extract the wrong files.
	window.Run([&] {
		window.View()->ListView()->Select(0);
		window.View()->ListView()->Select(4, true);
	});
	std::string dest = fTmp / "sel";
	window.Run([&] { window.View()->DestField()->SetText(dest.c_str()); });
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_SEL)).empty());
	std::string tree = tree_of(dest);
	EXPECT_NE(tree.find("./" + rows[0] + " "), std::string::npos) << tree;
	EXPECT_NE(tree.find("./" + rows[4] + " "), std::string::npos) << tree;
	for (size_t i : {1, 2, 3, 5})
		EXPECT_EQ(tree.find("./" + rows[i] + " "), std::string::npos) << rows[i] << "\n" << tree;

	// Saved as the records are, whatever the rows show.
	window.Post(Sort(SORT_BY_NAME, true));
	TNorpaArchiver* zip = window.Writer("application/zip");
	ASSERT_NE(zip, nullptr);
	std::string copy = fTmp / "copy.zip";
	status_t status = B_ERROR;
	window.Run(
	    [&] { status = window.View()->SaveArc(window.View()->CurArc(), ref_for(copy), zip); });
	ASSERT_EQ(status, B_OK);
	std::string listed = run("zipinfo -1 " + shq(copy));
	std::string expected;
	for (const std::string& path : kArchiveOrder)
		expected += path + "\n";
	EXPECT_EQ(listed, expected);
}

TEST_F(EntryListTest, FilesAddedToASortedListTakeTheirPlaces)
{
	ArcWindow window(fZip);
	window.Post(Sort(SORT_BY_SIZE, false));
	std::string big = fTmp.Write("drop/huge.dat", std::string(50000, 'h'));
	std::string tiny = fTmp.Write("drop/tiny.dat", "t");
	window.Run([&] {
		// The large file is added first although it belongs last by size: 50000 bytes is more than
		// the 20000 of docs/guide.txt, and 1 byte is less than the 4 of docs/deep/note.txt.
		// Appending alone would leave both at the end.
		window.View()->AddArc(ref_for(big), window.View()->InternalArcver());
		window.View()->AddArc(ref_for(tiny), window.View()->InternalArcver());
	});
	std::vector<std::string> rows = Rows(window);
	ASSERT_EQ(rows.size(), 8u);
	EXPECT_EQ(rows.front(), "drop/tiny.dat");
	EXPECT_EQ(rows.back(), "drop/huge.dat");
	window.Post(Sort(SORT_ARCHIVE_ORDER, false));
	rows = Rows(window);
	EXPECT_EQ(rows[6], "drop/huge.dat");
	EXPECT_EQ(rows[7], "drop/tiny.dat");
}

TEST_F(EntryListTest, APatternSelectsTheMatchingPathsAndExtractSelectedTakesThem)
{
	ArcWindow window(fZip);
	struct {
		const char* pattern;
		std::vector<std::string> selected;
	} cases[] = {
	    {"*.txt",
	     {"file10.txt", "File2.txt", "docs/guide.txt", "docs/deep/note.txt", "日本語.txt"}},
	    {"docs/**", {"docs/guide.txt", "docs/deep/note.txt"}},
	    {"docs/*", {"docs/guide.txt"}},
	    {"[Ff]ile*", {"file10.txt", "File2.txt"}},
	    {"nothing*", {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.pattern);
		BMessage select(MSG_SELECT_PATTERN);
		select.AddString(FIELD_PATTERN, c.pattern);
		window.Post(select);
		EXPECT_EQ(Selected(window), c.selected);
	}

	// Without a pattern the window asks for one.
	window.Post(BMessage(MSG_SELECT_PATTERN));
	TPatternDialog* dialog = nullptr;
	ASSERT_TRUE(wait_for([&] { return (dialog = shown_window<TPatternDialog>()) != nullptr; }));
	locked(dialog, [&] { dialog->Field()->SetText("docs/**"); });
	press_key(dialog, Qt::Key_Return);
	// Nothing was selected before the dialog, so two selected rows can only come from its answer.
	ASSERT_TRUE(wait_for([&] { return Selected(window).size() == 2; }));
	EXPECT_EQ(Selected(window), (std::vector<std::string>{"docs/guide.txt", "docs/deep/note.txt"}));
	std::string dest = fTmp / "pattern";
	window.Run([&] { window.View()->DestField()->SetText(dest.c_str()); });
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_SEL)).empty());
	std::string tree = tree_of(dest);
	EXPECT_NE(tree.find("./docs/guide.txt "), std::string::npos) << tree;
	EXPECT_NE(tree.find("./docs/deep/note.txt "), std::string::npos) << tree;
	EXPECT_EQ(tree.find("file10"), std::string::npos) << tree;

	// Escape answers nothing; the last pattern is offered again.
	window.Post(BMessage(MSG_SELECT_PATTERN));
	ASSERT_TRUE(wait_for([&] { return (dialog = shown_window<TPatternDialog>()) != nullptr; }));
	std::string offered;
	locked(dialog, [&] { offered = dialog->Field()->Text(); });
	EXPECT_EQ(offered, "docs/**");
	// The text is changed before Escape: if it were applied after all, only b.bin would be
	// selected and the count of two below would fail.
	locked(dialog, [&] { dialog->Field()->SetText("*.bin"); });
	press_key(dialog, Qt::Key_Escape);
	ASSERT_TRUE(wait_for([&] { return shown_window<TPatternDialog>() == nullptr; }));
	EXPECT_EQ(Selected(window).size(), 2u);
}

TEST_F(EntryListTest, TypingInTheListSelectsTheFirstNameBeginningWithIt)
{
	ArcWindow window(fZip);
	// Sends one key press with a time of the test's choosing, so pauses between keys are tested
	// without waiting. raw_char holds only the first byte, while bytes carries the whole UTF-8
	// character.
	auto type = [&](const char* bytes, bigtime_t when) {
		window.Run([&] {
			BMessage key(B_KEY_DOWN);
			key.AddInt64("when", when);
			key.AddInt32("modifiers", 0);
			key.AddInt32("key", 0);
			key.AddInt32("raw_char", uint8(bytes[0]));
			key.AddString("bytes", bytes);
			window.Window()->PostMessage(&key, window.View()->ListView());
		});
		Rows(window); // handled by now
	};
	bigtime_t start = system_time();
	// f, i, l and e come 100000 microseconds apart and build one word, so 2 makes it file2 and
	// moves the selection to File2.txt. n follows 1600000 microseconds after the 2 and starts a
	// new word: note.txt is found by its name, not by the path that begins with docs.
	struct {
		const char* bytes;
		bigtime_t when;
		const char* selected;
	} steps[] = {
	    {"f", 0, "file10.txt"},        {"i", 100000, "file10.txt"},
	    {"l", 200000, "file10.txt"},   {"e", 300000, "file10.txt"},
	    {"2", 400000, "File2.txt"},    {"n", 2000000, "docs/deep/note.txt"},
	    {"日", 4000000, "日本語.txt"}, {"B", 6000000, "b.bin"},
	};
	for (const auto& s : steps) {
		type(s.bytes, start + s.when);
		EXPECT_EQ(Selected(window), std::vector<std::string>{s.selected}) << s.bytes;
	}
}

TEST_F(EntryListTest, TheContextMenuShowsWhatAppliesAndSortsFromItsSubmenu)
{
	ArcWindow window(fZip);
	// Finds the open context menu among the top-level widgets. A menu whose parent is another menu
	// is a submenu and is passed over; the visibility test passes over menus that were hidden
	// earlier.
	auto popup = [] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* menu = qobject_cast<QMenu*>(widget);
			if (menu != nullptr && menu->isVisible() &&
			    qobject_cast<QMenu*>(menu->parentWidget()) == nullptr)
				return menu;
		}
		return (QMenu*)nullptr;
	};
	auto show = [&](BPoint where) {
		BMessage message(MSG_ENTRY_MENU);
		message.AddPoint(FIELD_WHERE, where);
		window.Post(message);
		QMenu* menu = nullptr;
		wait_for([&] { return (menu = popup()) != nullptr; });
		return menu;
	};
	QMenu* menu = show(BPoint(30, 10));
	ASSERT_NE(menu, nullptr);
	std::vector<std::string> texts;
	// Separators are listed too, because they take up a position: ActionAt counts them, so 2 is
	// the test item and 7 the delete item.
	for (QAction* action : menu->actions())
		texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
	EXPECT_EQ(texts, (std::vector<std::string>{"開く", "-", "書庫をテスト", "-",
	                                           "パターンで選択 ...", "並べ替え", "-",
	                                           "書庫から削除", "ファイル名の文字コード"}));
	// Nothing selected: nothing to open or delete.
	EXPECT_FALSE(ActionAt(menu, {0})->isEnabled());
	EXPECT_TRUE(ActionAt(menu, {2})->isEnabled());
	EXPECT_FALSE(ActionAt(menu, {7})->isEnabled());
	// Archive order, ascending, marked.
	EXPECT_TRUE(ActionAt(menu, {5, 0})->isChecked());
	EXPECT_TRUE(ActionAt(menu, {5, 7})->isChecked());
	EXPECT_FALSE(ActionAt(menu, {5, 8})->isChecked());
	// Hidden first, so that the next search by popup cannot return this menu; the action still
	// works by trigger.
	menu->hide();
	ActionAt(menu, {5, 2})->trigger(); // size
	ASSERT_TRUE(wait_for([&] { return Rows(window)[0] == "docs/deep/note.txt"; }));

	window.Run([&] { window.View()->ListView()->Select(0); });
	menu = show(BPoint(30, 10));
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(ActionAt(menu, {0})->isEnabled());
	EXPECT_TRUE(ActionAt(menu, {7})->isEnabled());
	EXPECT_TRUE(ActionAt(menu, {5, 2})->isChecked());
	menu->hide();
	// Only the direction is chosen, and the size key stays: the first row changes from the 4 bytes
	// of docs/deep/note.txt to the 20000 of docs/guide.txt, and the selected record moves from the
	// first row to the last.
	ActionAt(menu, {5, 8})->trigger(); // descending
	ASSERT_TRUE(wait_for([&] { return Rows(window)[0] == "docs/guide.txt"; }));
	// The selected record is still selected, wherever its row went.
	EXPECT_EQ(Selected(window), std::vector<std::string>{"docs/deep/note.txt"});

	// An empty window: nothing but the pattern's and sort's items would apply, and they
	// need rows.
	ArcWindow empty;
	BMessage message(MSG_ENTRY_MENU);
	message.AddPoint(FIELD_WHERE, BPoint(10, 10));
	empty.Post(message);
	ASSERT_TRUE(wait_for([&] { return (menu = popup()) != nullptr; }));
	for (int i : {0, 2, 4, 5, 7, 8})
		EXPECT_FALSE(ActionAt(menu, {i})->isEnabled()) << i;
	menu->hide();
}
