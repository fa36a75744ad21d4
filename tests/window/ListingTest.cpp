// Archives made by the real tools, opened in a window with the real add-ons:
// the rows, in archive order, show what the tools' own listings show.
#include <gtest/gtest.h>

#include <inttypes.h>

#include <ColumnListView.h>

#include "Samples.h"
#include "TArchiverItem.h"
#include "TNorpaInternalRawArchiver.h"
#include "ToolListing.h"
#include "WindowTestUtil.h"

namespace
{

// Checks the list's contents against strings worked out separately from each tool's own listing.
// The small text helpers turn a tool's values into what a column should hold, shown_rows reads the
// actual strings out of the window, and the parameterised test compares the two index by index, so
// order matters as well as content. The remaining tests open an unrecognised file, a zip damaged
// in two ways, and no file at all. Each test sets the program folder and language before it builds
// its TestWindow, and touches the view only inside locked().
const char* const kLongName =
    "とても長い名前のファイルで一覧の列には入りきらないのでおしまいが省かれる書類.txt";

// A folder ("dir/sub/") is named in the name column with its slash, like a file is.
size_t name_start(const std::string& path)
{
	size_t end = path.size() > 1 && path.back() == '/' ? path.size() - 1 : path.size();
	// The search starts before a trailing slash, so a folder keeps its own name: "dir/sub/" has
	// end 7, finds the slash at 3 and starts the name at 4, giving "sub/". "dir/" finds no earlier
	// slash and starts at 0.
	size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
	return slash == std::string::npos ? 0 : slash + 1;
}

std::string tail_after_slash(const std::string& path)
{
	return path.substr(name_start(path));
}

std::string head_to_slash(const std::string& path)
{
	// Splits at the same point as tail_after_slash, so the two results joined give the whole path
	// again.
	return path.substr(0, name_start(path));
}

std::string number_or_unknown(int64_t value)
{
	// Only -1 means unknown; a size of 0 is printed as "0".
	return value == -1 ? "???" : std::to_string(value);
}

std::string ratio_text(int64_t packed, int64_t size)
{
	if (packed <= 0 || size <= 0)
		return "???";
	char text[32];
	// Integer division cuts to tenths of a percent instead of rounding: 2 packed bytes of 3 give
	// 666 and so "66.6%", not "66.7%".
	snprintf(text, sizeof(text), "%.1f%%", int32(packed * 1000 / size) / 10.0);
	return text;
}

// The add-ons' method names for the tools' words.
std::string method_for(const std::string& kind, const std::string& toolMethod)
{
	// Any word starting with "def" counts as Deflate, whatever follows it.
	if (kind == "zip")
		return toolMethod == "stor" ? "Store" : toolMethod.rfind("def", 0) == 0 ? "Deflate" : "?";
	if (kind == "7z")
		return "7-Zip"; // the container's name: 7z does not store one per entry
	if (kind == "tar.xz")
		return toolMethod == "lzma2" ? "LZMA2" : "?";
	return "?";
}

// The texts of every column of every row of the window's list.
std::vector<std::vector<std::string>> shown_rows(TestWindow& w)
{
	std::vector<std::vector<std::string>> rows;
	locked(w.Get(), [&] {
		ColumnListView* list = w.View()->ListView();
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* item = dynamic_cast<TArchiverItem*>(list->ItemAt(i));
			std::vector<std::string> row;
			for (int32 column = 0; column < 10; column++) {
				char text[512];
				bool right = false;
				bool has =
				    item != nullptr &&
				    TArchiverItem::ColumnText(item->ItemInfo()->mInfo, column,
				                              w.View()->CurArcver(), text, sizeof(text), &right);
				row.push_back(has ? text : "<none>");
			}
			rows.push_back(row);
		}
	});
	return rows;
}

class ToolArchives : public ::testing::TestWithParam<const char*>
{
protected:
	void SetUp() override
	{
		use_program_folder(NORPA_ADDON_DIR);
		use_test_language();
		samples::MakeSampleTree(fTemp / "tree", false);
		// Added to the common sample tree because the test requires a row with exactly this name,
		// uncut.
		samples::WriteFile(fTemp / "tree/dir/" + kLongName, "long\n");
	}

	samples::TempDir fTemp;
};

} // namespace

TEST_P(ToolArchives, EveryColumnShowsWhatTheToolLists)
{
	const std::string kind = GetParam();
	const std::string archive = fTemp / ("sample." + kind);
	if (!samples::MakeToolArchive(kind, fTemp / "tree", archive))
		GTEST_SKIP() << "no tool for " << kind;
	std::vector<ToolEntry> listed = tool_listing(kind, archive);
	// Without a minimum, an empty listing matched by an empty window would pass with nothing
	// compared.
	ASSERT_GE(listed.size(), 10u) << kind;

	TestWindow w(archive);
	EXPECT_EQ(w.Title(), "sample." + kind + " - ヴィントロアーカイバ");
	std::vector<std::vector<std::string>> rows = shown_rows(w);
	// Must stop the test on a mismatch, since the loop indexes rows by the tool's entry number.
	ASSERT_EQ(rows.size(), listed.size());
	bool sawLong = false, sawJapanese = false;
	for (size_t i = 0; i < listed.size(); i++) {
		const ToolEntry& e = listed[i];
		const std::vector<std::string>& row = rows[i];
		SCOPED_TRACE(kind + " row " + std::to_string(i) + " " + e.path);
		EXPECT_EQ(row[0], "<none>");
		EXPECT_EQ(row[1], tail_after_slash(e.path));
		EXPECT_EQ(row[2], number_or_unknown(e.size));
		EXPECT_EQ(row[3], number_or_unknown(e.packed));
		EXPECT_EQ(row[4], ratio_text(e.packed, e.size));
		EXPECT_EQ(row[5], "<none>");
		EXPECT_EQ(row[6], e.modified);
		EXPECT_EQ(row[7], method_for(kind, e.method));
		EXPECT_EQ(row[8], head_to_slash(e.path));
		EXPECT_EQ(row[9], "<none>");
		sawLong = sawLong || row[1] == kLongName;
		sawJapanese = sawJapanese || row[1] == "日本語.txt";
	}
	// These two prove that the long and the Japanese name really were among the rows compared.
	EXPECT_TRUE(sawLong);
	EXPECT_TRUE(sawJapanese);

	locked(w.Get(), [&] {
		TVArchiverView* view = w.View();
		EXPECT_FALSE(view->IsChanged());
		// An add-on has to have opened the archive, not the internal archiver that takes unknown
		// files.
		EXPECT_NE(view->CurArcver(), view->InternalArcver());
		for (const TItemInfo& info : view->ItemInfos()) {
			EXPECT_TRUE(info.mIsArcEntry);
			EXPECT_STREQ(info.mFilePath, "");
		}
	});
}

INSTANTIATE_TEST_SUITE_P(Window, ToolArchives, ::testing::Values("zip", "7z", "tar.xz"),
                         [](const auto& info) {
	                         // GoogleTest allows no dot in a parameterised test's name, so
	                         // "tar.xz" becomes "tarxz".
	                         std::string name = info.param;
	                         return name == "tar.xz" ? std::string("tarxz") : name;
                         });

TEST(UnknownAndDamaged, AnUnknownFileIsOnePlainFileEntry)
{
	use_program_folder(NORPA_ADDON_DIR);
	use_test_language();
	samples::TempDir temp;
	std::string path = temp / "notes.unknownkind";
	samples::WriteFile(path, std::string(3000, 'q'));
	// A fixed modification time makes the date column predictable; the expected text is formatted
	// in local time, so it follows the machine's time zone.
	struct timeval tv[2] = {{1626350400, 0}, {1626350400, 0}};
	utimes(path.c_str(), tv);
	std::string shownTime;
	{
		char buffer[64];
		time_t when = 1626350400;
		struct tm local;
		localtime_r(&when, &local);
		strftime(buffer, sizeof(buffer), "%Y/%m/%d %H:%M:%S", &local);
		shownTime = buffer;
	}

	TestWindow w(path);
	EXPECT_EQ(w.Title(), "notes.unknownkind - ヴィントロアーカイバ");
	std::vector<std::vector<std::string>> rows = shown_rows(w);
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_EQ(rows[0][1], "notes.unknownkind");
	EXPECT_EQ(rows[0][2], "3000");
	EXPECT_EQ(rows[0][6], shownTime);
	locked(w.Get(), [&] {
		TVArchiverView* view = w.View();
		ASSERT_EQ(view->ItemInfos().size(), 1u);
		EXPECT_FALSE(view->ItemInfos()[0].mIsArcEntry);
		EXPECT_EQ(std::string(view->ItemInfos()[0].mFilePath), path);
		EXPECT_EQ(view->CurArcver(), view->InternalArcver());
		EXPECT_NE(dynamic_cast<TNorpaInternalRawArchiver*>(view->CurArcver()), nullptr);
	});
}

TEST(UnknownAndDamaged, ADamagedArchiveListsWhatCanBeReadWithItsTitle)
{
	use_program_folder(NORPA_ADDON_DIR);
	use_test_language();
	samples::TempDir temp;
	samples::MakeSampleTree(temp / "tree", false);
	ASSERT_TRUE(samples::MakeToolArchive("zip", temp / "tree", temp / "good.zip"));
	std::string good = samples::ReadFile(temp / "good.zip");
	size_t central = good.find("PK\x01\x02");
	ASSERT_NE(central, std::string::npos);
	size_t local = 0;
	// Counts the local headers ahead of the central directory, one per entry. When no more are
	// found, npos is not below central and the loop ends.
	for (size_t at = good.find("PK\x03\x04"); at < central; at = good.find("PK\x03\x04", at + 4))
		local++;
	// Overwritten from the given offset up to the end record, which still says zip.
	struct Case {
		const char* what;
		size_t from;
		size_t readable;
	} cases[] = {
	    {"the central directory", central, local},
	    {"everything but the first signature", 4, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string bytes = good;
		// The last 22 bytes, the size of a zip end record without a comment, are left intact.
		for (size_t i = c.from; i < bytes.size() - 22; i++)
			bytes[i] = char(0xA5);
		samples::WriteFile(temp / "damaged.zip", bytes);

		// Declared before the window because the callback, which answers the alert, holds a
		// reference to it.
		std::vector<AlertSeen> alerts;
		TestWindow w(temp / "damaged.zip", BRect(100, 100, 739, 499),
		             [&] { alerts.push_back(answer_alert()); });
		// What the local headers still hold is listed, and the window says it is damaged.
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_EQ(alerts[0].text, std::string("★ ヴィントロアーカイバ ★\n\n") +
		                              "書庫が壊れています。\n読み出せたのは " +
		                              std::to_string(c.readable) + " 個のファイルだけです。");
		EXPECT_EQ(alerts[0].type, B_WARNING_ALERT);
		EXPECT_EQ(alerts[0].labels, std::vector<std::string>{"R・了解"});
		EXPECT_EQ(w.Title(), "damaged.zip - ヴィントロアーカイバ");
		locked(w.Get(), [&] {
			EXPECT_EQ(size_t(w.View()->ListView()->CountItems()), c.readable);
			EXPECT_EQ(w.View()->ItemInfos().size(), c.readable);
			// An add-on took it, not the raw archiver.
			EXPECT_NE(w.View()->CurArcver(), w.View()->InternalArcver());
		});
	}
}

TEST(UnknownAndDamaged, AWindowWithoutAFileIsEmptyAndNamedSo)
{
	use_program_folder(NORPA_ADDON_DIR);
	use_test_language();
	TestWindow w;
	EXPECT_EQ(w.Title(), "新規書庫 - ヴィントロアーカイバ");
	locked(w.Get(), [&] {
		EXPECT_EQ(w.View()->ListView()->CountItems(), 0);
		// With no file there is no archiver at all, unlike an unknown file, which gets the
		// internal one.
		EXPECT_EQ(w.View()->CurArcver(), nullptr);
		EXPECT_FALSE(w.View()->IsChanged());
	});
}
