// Extraction through a real archive window: the destination checks and their
// alerts, extracting all or the selected rows of archives made by the real
// tools, and dropped plain files copied beside them.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <ColumnListView.h>
#include <TextControl.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "TNorpaInternalRawArchiver.h"
#include "TOverwriteQuestion.h"
#include "TProgressWindow.h"
#include "TVArchiverLLM.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
const char kCannotCreate[] = "解凍先のフォルダを作成できません。";
const char kMeltFailed[] = "解凍できませんでした。";

std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

TOverwriteQuestionWindow* shown_question()
{
	return shown_window<TOverwriteQuestionWindow>();
}

class MeltTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fTmp.Write("src/readme.txt", "read me\n");
		fTmp.Write("src/docs/guide.txt", std::string(20000, 'g'));
		fTmp.Write("src/docs/deep/note.txt", "note");
		fTmp.Write("src/日本語/ファイル.txt", "名前");
	}

	// An archive of src made by the real tool for the format.
	std::string MakeArchive(const std::string& format)
	{
		std::string archive = fTmp / ("made." + format);
		std::string src = shq(fTmp / "src");
		if (format == "zip")
			run("cd " + src + " && zip -qr " + shq(archive) + " .");
		else if (format == "7z")
			run("cd " + src + " && 7z a -bd -y " + shq(archive) + " . >/dev/null");
		else
			run("bsdtar --zstd -cf " + shq(archive) + " -C " + src + " .");
		return archive;
	}

	// What the real tool extracts from the archive.
	std::string ToolTree(const std::string& archive)
	{
		std::string out = fTmp / "tool-out";
		run("rm -rf " + shq(out) + " && mkdir " + shq(out) + " && bsdtar -xf " + shq(archive) +
		    " -C " + shq(out));
		return tree_of(out);
	}

	void SetDest(ArcWindow& window, const std::string& dest)
	{
		window.Run([&] { window.View()->DestField()->SetText(dest.c_str()); });
	}

	TempFolder fTmp;
};
} // namespace

TEST_F(MeltTest, ChecksComeInOrderEachWithItsAlert)
{
	std::string archive = MakeArchive("zip");
	std::string aFile = fTmp.Write("plain.txt", "x");
	struct Case {
		const char* name;
		bool withArchive;
		std::string dest;
		const char* alert;
	} cases[] = {
	    // Entries are looked at before the destination.
	    {"empty window, empty field", false, "", "格納されているファイルがありません。"},
	    {"empty window, good field", false, fTmp.Path(), "格納されているファイルがありません。"},
	    {"no destination", true, "", "解凍先のフォルダを指定して下さい。"},
	    {"two missing levels", true, fTmp / "none/deeper", kCannotCreate},
	    {"a file, not a folder", true, aFile, kCannotCreate},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ArcWindow window(c.withArchive ? archive : "");
		SetDest(window, c.dest);
		for (uint32 what : {uint32(MSG_MELT_ALL), uint32(MSG_MELT_SEL)}) {
			std::vector<std::string> alerts = window.Post(BMessage(what));
			ASSERT_EQ(alerts.size(), 1u);
			EXPECT_EQ(alerts[0], c.alert);
		}
	}
	EXPECT_NE(access((fTmp / "none").c_str(), F_OK), 0);
}

// The heading's text itself comes from the program's resources, which a test
// has not; the end-to-end screenshots show it.
TEST_F(MeltTest, EveryAlertIsAWarningTitledWithTheAlertHeadingAndOneButton)
{
	ArcWindow window(fTmp.Write("plain.txt", "x"));
	SetDest(window, "");
	window.Post(BMessage(MSG_MELT_ALL));
	window.Post(BMessage(MSG_SAVE));
	ASSERT_EQ(window.fHeadings.size(), 2u);
	for (size_t i = 0; i < window.fHeadings.size(); i++) {
		EXPECT_EQ(window.fHeadings[i], gLLM.Msg(11));
		EXPECT_EQ(window.fButtons[i], "R・了解;");
	}
}

TEST_F(MeltTest, ExtractAllMakesTheMissingLastFolderAndMatchesTheRealTool)
{
	for (const char* format : {"zip", "7z", "tar.zst"}) {
		SCOPED_TRACE(format);
		std::string archive = MakeArchive(format);
		std::string dest = fTmp / (std::string("out-") + format);
		ArcWindow window(archive);
		SetDest(window, dest);
		EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
		EXPECT_EQ(tree_of(dest), ToolTree(archive));
		EXPECT_NE(tree_of(dest).find("ファイル.txt"), std::string::npos);
	}
}

TEST_F(MeltTest, ExtractSelectedTakesOnlyTheSelectedRows)
{
	std::string archive = MakeArchive("zip");
	ArcWindow window(archive);
	std::string dest = fTmp / "sel";
	SetDest(window, dest);
	std::vector<std::string> names = window.Names();
	std::vector<std::string> wanted = {"readme.txt", "docs/deep/note.txt"};
	window.Run([&] {
		ColumnListView* list = window.View()->ListView();
		for (size_t i = 0; i < names.size(); i++) {
			for (const std::string& w : wanted)
				if (names[i] == w || names[i] == "./" + w)
					list->Select(int32(i), true);
		}
	});
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_SEL)).empty());
	std::string tree = tree_of(dest);
	EXPECT_NE(tree.find("./readme.txt "), std::string::npos) << tree;
	EXPECT_NE(tree.find("./docs/deep/note.txt "), std::string::npos) << tree;
	EXPECT_EQ(tree.find("guide.txt"), std::string::npos) << tree;
	EXPECT_EQ(tree.find("ファイル"), std::string::npos) << tree;
}

TEST_F(MeltTest, NothingSelectedExtractsNothingAndSaysNothing)
{
	ArcWindow window(MakeArchive("7z"));
	std::string dest = fTmp / "nothing";
	SetDest(window, dest);
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_SEL)).empty());
	EXPECT_EQ(tree_of(dest), "");
}

TEST_F(MeltTest, AnArchiveWithDroppedFilesPutsBothInTheFolder)
{
	std::string archive = MakeArchive("tar.zst");
	std::string extra = fTmp.Write("drop/extra.bin", std::string(5000, 'e'));
	ArcWindow window(archive);
	window.Run([&] { window.View()->AddArc(ref_for(extra), window.View()->InternalArcver()); });
	std::string dest = fTmp / "both";
	SetDest(window, dest);
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
	std::string expected = ToolTree(archive);
	std::string tree = tree_of(dest);
	EXPECT_NE(tree.find("./extra.bin " + sha_of(extra).substr(0, 40)), std::string::npos) << tree;
	EXPECT_NE(tree.find("./docs/deep/note.txt"), std::string::npos) << tree;
}

TEST_F(MeltTest, OnlyDroppedFilesAreCopiedWithoutAFailureAlert)
{
	std::string a = fTmp.Write("drop/a.txt", "a");
	std::string b = fTmp.Write("drop/b.txt", "bb");
	ArcWindow window;
	window.Run([&] {
		window.View()->AddArc(ref_for(a), window.View()->InternalArcver());
		window.View()->AddArc(ref_for(b), window.View()->InternalArcver());
	});
	std::string dest = fTmp / "plain";
	SetDest(window, dest);
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
	EXPECT_EQ(tree_of(dest),
	          "./a.txt " + sha_of(a).substr(0, 40) + "\n./b.txt " + sha_of(b).substr(0, 40) + "\n");
}

TEST_F(MeltTest, AReadOnlyDestinationGivesTheFailureAlert)
{
	std::string archive = MakeArchive("zip");
	ReadOnlyFolder locked(fTmp / "locked", [](const std::string&) {});
	if (!locked.Ready())
		GTEST_SKIP() << "no read-only folder can be made here";
	ArcWindow window(archive);
	SetDest(window, fTmp / "locked");
	std::vector<std::string> alerts = window.Post(BMessage(MSG_MELT_ALL));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(first_line(alerts[0]), kMeltFailed);
	EXPECT_NE(reason_of(alerts[0]), "");
	// A missing folder inside it cannot be made either.
	SetDest(window, fTmp / "locked/new");
	alerts = window.Post(BMessage(MSG_MELT_SEL));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kCannotCreate);
}

TEST_F(MeltTest, TheFolderPanelAnswerFillsTheDestination)
{
	ArcWindow window;
	SetDest(window, "/before");
	window.Post(BMessage(MSG_BROWSE_FOLDER_SELECTED));
	std::string text;
	window.Run([&] { text = window.View()->DestField()->Text(); });
	EXPECT_EQ(text, "/before");
	BMessage chosen(MSG_BROWSE_FOLDER_SELECTED);
	entry_ref folder = ref_for(fTmp.Path());
	chosen.AddRef("refs", &folder);
	window.Post(chosen);
	window.Run([&] { text = window.View()->DestField()->Text(); });
	EXPECT_EQ(text, fTmp.Path());
}

// Cut short by a copy that stopped: the entries before the cut are listed, the window says
// the archive is damaged and how many it could read, and extract all writes what it can
// and ends with the failure alert, not with "no files".
TEST_F(MeltTest, ACutArchiveListsWhatCanBeReadAndSaysItIsDamaged)
{
	uint32_t seed = 2463534242u;
	for (int i = 0; i < 60; i++) {
		// Bytes no compressor shrinks, so the cut falls inside the entries.
		std::string data;
		for (int j = 0; j < 3000; j++) {
			seed ^= seed << 13;
			seed ^= seed >> 17;
			seed ^= seed << 5;
			data += char(seed & 0xff);
		}
		fTmp.Write("cut/f" + std::to_string(100 + i) + ".bin", data);
	}
	BMessage savedTable = gLLM.Table;
	ASSERT_TRUE(gLLM.Load(gAppPrivacy.ExePath().c_str(), "VArchiver_Eng.llm"));
	struct Case {
		const char* name;
		std::string make;
		double keep; // of the whole archive's bytes
	} cases[] = {
	    {"cut.zip", "zip -qr ../whole.zip .", 0.6},
	    {"cut.tar.xz", "tar -cJf ../whole.tar.xz .", 0.6},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string whole = fTmp / (std::string("whole") + strchr(c.name, '.'));
		run("cd " + shq(fTmp / "cut") + " && " + c.make);
		std::string bytes = read_file(whole);
		ASSERT_GT(bytes.size(), 100000u);
		std::string archive = fTmp.Write(c.name, bytes.substr(0, size_t(bytes.size() * c.keep)));
		std::string tool = run("bsdtar -tf " + shq(archive) + " 2>/dev/null");
		size_t toolCount = size_t(std::count(tool.begin(), tool.end(), '\n'));
		ASSERT_GT(toolCount, 10u);

		ArcWindow window;
		entry_ref ref = ref_for(archive);
		std::vector<std::string> alerts = window.Run([&] {
			TVArchiverView* view = window.View();
			view->OpenArc(ref, view->FindMelter(ref));
		});
		std::vector<std::string> names = window.Names();
		// At least what bsdtar reads, and never more than was put in.
		EXPECT_GE(names.size(), toolCount - 1); // bsdtar lists the "./" folder too
		EXPECT_LE(names.size(), 61u);
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_EQ(alerts[0], "The archive is damaged.\nEntries that could be read: " +
		                         std::to_string(names.size()) + "; the list ends with them.");
		EXPECT_EQ(window.fButtons.back(), "R・了解;");

		std::string dest = fTmp / (std::string("out-") + c.name);
		SetDest(window, dest);
		alerts = window.Post(BMessage(MSG_MELT_ALL));
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_EQ(first_line(alerts[0]), kMeltFailed);
		EXPECT_NE(reason_of(alerts[0]), "");
		// What was written is whole: every file equals its source.
		size_t written = 0;
		for (int i = 0; i < 60; i++) {
			std::string name = "f" + std::to_string(100 + i) + ".bin";
			std::string out = read_file(dest + "/" + name);
			if (!out.empty()) {
				written++;
				EXPECT_EQ(out, read_file(fTmp / ("cut/" + name))) << name;
			}
		}
		// A zip's entries stand alone: all but the one the cut went through are written.
		if (strcmp(c.name, "cut.zip") == 0)
			EXPECT_GE(written + 1, names.size());
	}
	gLLM.Table = savedTable;
	gLLM.GenerateRelativeMsg();
}

// A listing beyond the host's bounds (set low here, as NORPA_LIST_MAX_ENTRIES lets a user do)
// is refused whole, and the window says why, naming the bound.
TEST_F(MeltTest, AListingBeyondTheBoundsIsRefusedWithAnAlertThatNamesTheBound)
{
	std::string archive = MakeArchive("zip");
	ArcWindow window;
	entry_ref ref = ref_for(archive);
	ASSERT_EQ(setenv("NORPA_LIST_MAX_ENTRIES", "2", 1), 0);
	std::vector<std::string> alerts = window.Run([&] {
		TVArchiverView* view = window.View();
		view->OpenArc(ref, view->FindMelter(ref));
	});
	unsetenv("NORPA_LIST_MAX_ENTRIES");
	EXPECT_TRUE(window.Names().empty());
	ASSERT_EQ(alerts.size(), 1u);
	const std::string kHead = "書庫のファイルが多すぎるため、一覧できません。\n";
	EXPECT_EQ(alerts[0].substr(0, kHead.size()), kHead);
	EXPECT_NE(alerts[0].find("more than the 2 "), std::string::npos) << alerts[0];
	EXPECT_NE(alerts[0].find("(NORPA_LIST_MAX_ENTRIES)"), std::string::npos) << alerts[0];
}

// Each failure made to happen for real says why, in the program's language, below the
// fixed first line.
TEST_F(MeltTest, AReadOnlyDestinationSaysSo)
{
	{
		std::string archive = MakeArchive("zip");
		ReadOnlyFolder locked(fTmp / "locked2", [](const std::string&) {});
		if (locked.Ready()) {
			ArcWindow window(archive);
			SetDest(window, fTmp / "locked2");
			std::vector<std::string> alerts = window.Post(BMessage(MSG_MELT_ALL));
			ASSERT_EQ(alerts.size(), 1u);
			EXPECT_EQ(alerts[0], std::string(kMeltFailed) + "\nフォルダ「" + (fTmp / "locked2") +
			                         "」に書き込む権限がありません。");
		}
	}
}

// A full disk: the whole files written and those not written are counted.
TEST_F(MeltTest, AFullDiskCountsTheEntriesWrittenAndNot)
{
	{
		for (int i = 0; i < 8; i++)
			run("head -c 300000 /dev/urandom > " + shq(fTmp / ("src/big" + std::to_string(i))));
		std::string archive = MakeArchive("zip");
		SmallDisk disk(fTmp / "disk", "1m");
		if (disk.Ready()) {
			ArcWindow window(archive);
			size_t count = window.Names().size();
			SetDest(window, fTmp / "disk");
			std::vector<std::string> alerts = window.Post(BMessage(MSG_MELT_ALL));
			ASSERT_EQ(alerts.size(), 1u);
			std::string reason = reason_of(alerts[0]);
			EXPECT_EQ(first_line(alerts[0]), kMeltFailed);
			// Entries are files and folders; what is on the disk is whole.
			size_t written = size_t(
			    std::stoul(run("cd " + shq(fTmp / "disk") + " && find . -mindepth 1 | wc -l")));
			EXPECT_EQ(reason, "ディスクがいっぱいです。書き出せた項目は " +
			                      std::to_string(written) + " 個、書き出せなかった項目は " +
			                      std::to_string(count - written) + " 個です。")
			    << run("cd " + shq(fTmp / "disk") + " && find . -ls");
			size_t files =
			    size_t(std::stoul(run("cd " + shq(fTmp / "disk") + " && find . -type f | wc -l")));
			for (int i = 0; i < 8; i++) {
				std::string out = read_file(fTmp / ("disk/big" + std::to_string(i)));
				if (!out.empty())
					EXPECT_EQ(out, read_file(fTmp / ("src/big" + std::to_string(i))));
			}
			EXPECT_LT(files, count);
		}
		for (int i = 0; i < 8; i++)
			unlink((fTmp / ("src/big" + std::to_string(i))).c_str());
	}
}

// A damaged archive: the entry where it breaks is named.
TEST_F(MeltTest, ADamagedArchiveNamesTheEntry)
{
	{
		fTmp.Write("dmg/a.txt", std::string(50000, 'a'));
		run("cd " + shq(fTmp / "dmg") +
		    " && head -c 60000 /dev/urandom > b.bin && zip -q0 ../dmg.zip a.txt b.bin");
		std::string bytes = read_file(fTmp / "dmg.zip");
		// Inside a.txt's stored data: its checksum no longer matches.
		bytes[30 + 5 + 1000] ^= 0x55;
		std::string archive = fTmp.Write("broken.zip", bytes);
		ArcWindow window(archive);
		SetDest(window, fTmp / "out-broken");
		std::vector<std::string> alerts = window.Post(BMessage(MSG_MELT_ALL));
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_EQ(alerts[0],
		          std::string(kMeltFailed) + "\n書庫が壊れています（壊れているファイル：a.txt）。");
	}
}

// A bomb: a few kilobytes that expand far past what the archive's size allows.
TEST_F(MeltTest, ABombIsStoppedAndSaysSo)
{
	{
		std::string archive = fTmp / "bomb.tar.zst";
		// A small tar, then zeros that decode on and on past the size the archive may give.
		run("cd " + shq(fTmp / "src") +
		    " && { tar -cf - readme.txt; head -c 300M /dev/zero; } | "
		    "zstd -q -19 -c > " +
		    shq(archive));
		ArcWindow window;
		entry_ref ref = ref_for(archive);
		std::vector<std::string> alerts = window.Run([&] {
			TVArchiverView* view = window.View();
			view->OpenArc(ref, view->FindMelter(ref));
		});
		EXPECT_EQ(alerts, std::vector<std::string>()) << "listed without a word";
		ASSERT_EQ(window.Names(), std::vector<std::string>({"readme.txt"}));
		SetDest(window, fTmp / "out-bomb");
		alerts = window.Post(BMessage(MSG_MELT_ALL));
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_EQ(alerts[0], std::string(kMeltFailed) +
		                         "\n展開すると許される比率を超えて大きくなるため、止めました"
		                         "（圧縮爆弾の疑いがあります）。");
	}
}

// Extracting again into the same folder after the user edited files there: each edited file
// is asked about in the question window, answered by key or click as a user would, and only
// what the answer says happens. The "all" answers hold for that extraction only.
TEST_F(MeltTest, ExtractingAgainAsksAboutEachFileThereAndDoesWhatTheAnswerSays)
{
	// Every file of the first extraction is there again, each edited since.
	const std::vector<std::string> kEdited = {"readme.txt", "docs/guide.txt", "日本語/ファイル.txt",
	                                          "docs/deep/note.txt"};
	struct Case {
		const char* name;
		std::vector<Qt::Key> keys; // per edited file when byName, else per question in turn
		bool byName;
		bool click; // the first answer by a click on the button instead
		size_t questions;
		const char* outcome; // per edited file: R replaced, U the user's, B both kept
		bool dropped;        // a dropped plain file of the same name is asked about too
	} cases[] = {
	    {"replace, skip, keep both",
	     {Qt::Key_R, Qt::Key_S, Qt::Key_B, Qt::Key_R},
	     true,
	     false,
	     4,
	     "RUBR",
	     false},
	    {"Enter skips", {Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, Qt::Key_Return}, true,
	     false, 4, "UUUU", false},
	    {"replace all", {Qt::Key_A}, false, false, 1, "RRRR", false},
	    {"skip all, the dropped file too", {Qt::Key_N}, false, false, 1, "UUUU", true},
	    {"Escape cancels", {Qt::Key_Escape}, false, false, 1, "UUUU", true},
	    {"clicked keep both", {Qt::Key_B, Qt::Key_B, Qt::Key_B, Qt::Key_B}, true, true, 4, "BBBB",
	     false},
	};
	std::string archive = MakeArchive("tar.zst");
	std::string drop = fTmp.Write("drop/readme.txt", "a dropped readme\n");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string dest = fTmp / (std::string("again-") + c.name);
		ArcWindow window(archive);
		SetDest(window, dest);
		EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
		for (const std::string& name : kEdited)
			fTmp.Write(dest.substr(fTmp.Path().size() + 1) + "/" + name, "edited " + name);
		if (c.dropped)
			window.Run([&] { window.View()->AddArc(ref_for(drop), window.View()->InternalArcver()); });

		std::function<void()> job = [&] {
			BMessage message(MSG_MELT_ALL);
			window.View()->MessageReceived(&message);
		};
		window.Start(&job);
		std::vector<std::vector<std::string>> asked;
		for (size_t i = 0; i < c.questions; i++) {
			TOverwriteQuestionWindow* question = nullptr;
			ASSERT_TRUE(wait_for([&] { return (question = shown_question()) != nullptr; }))
			    << "question " << i;
			std::vector<std::string> lines;
			locked(question, [&] { lines = question->Lines(); });
			asked.push_back(lines);
			size_t which = i;
			for (size_t k = 0; c.byName && k < kEdited.size(); k++)
				if (lines[0].find(kEdited[k].substr(kEdited[k].rfind('/') + 1)) != std::string::npos)
					which = k;
			ASSERT_LT(which, c.keys.size());
			pump(20000);
			if (c.click && i == 0) {
				BButton* button = nullptr;
				locked(question, [&] { button = question->ButtonAt(TOverwriteQuestion::kKeepBoth); });
				QTest::mouseClick(view_widget(button), Qt::LeftButton);
			} else
				press_key(question, c.keys[which]);
			wait_for([&] { return shown_question() != question; });
		}
		ASSERT_TRUE(wait_for([&] { return window.Done() || shown_question() != nullptr; }));
		EXPECT_EQ(shown_question(), nullptr) << "a question more than expected";
		if (TOverwriteQuestionWindow* more = shown_question())
			press_key(more, Qt::Key_Escape);
		ASSERT_TRUE(wait_for([&] { return window.Done(); }));
		EXPECT_EQ(asked.size(), c.questions);
		EXPECT_TRUE(no_alert_left()) << "no failure alert after answers";
		if (c.dropped)
			EXPECT_EQ(read_file(dest + "/readme.txt"), "edited readme.txt");
		for (size_t i = 0; i < kEdited.size(); i++) {
			const std::string& name = kEdited[i];
			SCOPED_TRACE(name);
			std::string there = read_file(dest + "/" + name);
			std::string source = read_file(fTmp / ("src/" + name));
			size_t dot = name.rfind('.');
			std::string copy = read_file(dest + "/" + name.substr(0, dot) + " (2)" + name.substr(dot));
			switch (c.outcome[i]) {
			case 'R':
				EXPECT_EQ(there, source);
				EXPECT_EQ(copy, "");
				break;
			case 'U':
				EXPECT_EQ(there, "edited " + name);
				EXPECT_EQ(copy, "");
				break;
			case 'B':
				EXPECT_EQ(there, "edited " + name);
				EXPECT_EQ(copy, source);
				break;
			}
		}
		// An "all" answer held for that extraction only: the next one asks again.
		if (c.keys[0] == Qt::Key_A) {
			window.Start(&job);
			TOverwriteQuestionWindow* question = nullptr;
			EXPECT_TRUE(wait_for([&] { return (question = shown_question()) != nullptr; }));
			if (question != nullptr)
				press_key(question, Qt::Key_Escape);
			ASSERT_TRUE(wait_for([&] { return window.Done(); }));
		}
		// Each question named its file with both sizes and dates.
		for (const std::vector<std::string>& lines : asked) {
			ASSERT_GE(lines.size(), 4u);
			EXPECT_NE(lines[0].find("」は解凍先にすでにあります。"), std::string::npos) << lines[0];
			EXPECT_NE(lines[lines.size() - 3].find("書庫のファイル："), std::string::npos);
			EXPECT_NE(lines[lines.size() - 2].find("今あるファイル："), std::string::npos);
			EXPECT_NE(lines[lines.size() - 3].find(" バイト"), std::string::npos);
			if (lines[0].find("guide.txt") != std::string::npos) {
				EXPECT_NE(lines[1].find("docs/guide.txt"), std::string::npos) << lines[1];
				EXPECT_NE(lines[2].find("20,000 バイト"), std::string::npos) << lines[2];
				EXPECT_NE(lines[3].find(std::to_string(strlen("edited docs/guide.txt")) + " バイト"),
				          std::string::npos)
				    << lines[3];
			}
		}
	}
}

// The question's close box stops the extraction as Cancel does: the user's file stays, no
// failure alert follows, and the dropped file after the archive is not copied either.
TEST_F(MeltTest, ClosingTheQuestionCancelsTheExtraction)
{
	std::string archive = MakeArchive("zip");
	std::string dest = fTmp / "closed";
	fTmp.Write("closed/readme.txt", "the user's readme");
	std::string drop = fTmp.Write("drop/extra.txt", "dropped");
	ArcWindow window(archive);
	window.Run([&] { window.View()->AddArc(ref_for(drop), window.View()->InternalArcver()); });
	SetDest(window, dest);
	std::function<void()> job = [&] {
		BMessage message(MSG_MELT_ALL);
		window.View()->MessageReceived(&message);
	};
	window.Start(&job);
	TOverwriteQuestionWindow* question = nullptr;
	ASSERT_TRUE(wait_for([&] { return (question = shown_question()) != nullptr; }));
	std::string title;
	locked(question, [&] { title = question->Title(); });
	EXPECT_EQ(title, "上書きの確認");
	// Past the progress window's 0.3 s: it stays out of the question's way.
	for (int i = 0; i < 30; i++)
		pump(20000);
	EXPECT_EQ(shown_window<TProgressWindow>(), nullptr) << "the progress window covers the question";
	// What the window manager's close sends.
	question->PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(wait_for([&] { return window.Done(); }));
	EXPECT_EQ(shown_question(), nullptr);
	EXPECT_TRUE(no_alert_left());
	EXPECT_EQ(read_file(dest + "/readme.txt"), "the user's readme");
	EXPECT_NE(access((dest + "/extra.txt").c_str(), F_OK), 0);
}

// Answered after the progress window's 0.3 s, with the call ending at once: the progress
// window, which stepped aside for the question, is not left hidden behind.
TEST_F(MeltTest, AQuestionAnsweredJustBeforeTheEndLeavesNoHiddenProgressWindow)
{
	std::string archive = MakeArchive("zip");
	std::string dest = fTmp / "answered";
	fTmp.Write("answered/readme.txt", "the user's readme");
	ArcWindow window(archive);
	SetDest(window, dest);
	std::function<void()> job = [&] {
		BMessage message(MSG_MELT_ALL);
		window.View()->MessageReceived(&message);
	};
	window.Start(&job);
	TOverwriteQuestionWindow* question = nullptr;
	ASSERT_TRUE(wait_for([&] { return (question = shown_question()) != nullptr; }));
	for (int i = 0; i < 30; i++)
		pump(20000);
	press_key(question, Qt::Key_R);
	ASSERT_TRUE(wait_for([&] { return window.Done(); }));
	// A progress window that was never shown ends with the call; one that was, shows the end.
	auto hidden_progress = [] {
		int hidden = 0;
		for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
			if (messenger.LockTargetWithTimeout(20000) != B_OK)
				continue;
			BLooper* looper = nullptr;
			messenger.Target(&looper);
			auto* progress = dynamic_cast<TProgressWindow*>(looper);
			QWidget* widget = progress != nullptr ? window_widget(progress) : nullptr;
			hidden += progress != nullptr && (widget == nullptr || !widget->isVisible());
			looper->Unlock();
		}
		return hidden;
	};
	EXPECT_TRUE(wait_for([&] { return hidden_progress() == 0; }))
	    << "a progress window was left hidden";
	while (TProgressWindow* progress = shown_window<TProgressWindow>()) {
		BMessenger messenger(progress);
		if (messenger.LockTarget())
			progress->Quit();
	}
	EXPECT_NE(read_file(dest + "/readme.txt"), "the user's readme");
}

// The asker itself, on a window's thread: each shown question is announced to the hook
// before and after; an "all" answer is given again without a window or the hook; Cancel
// holds for the rest of the call.
TEST_F(MeltTest, TheAskerRemembersAllAnswersAndAnnouncesEachQuestion)
{
	ArcWindow window;
	struct Case {
		Qt::Key key;
		std::vector<norpa_overwrite_answer> answers; // to three questions
		int shown;
	} cases[] = {
	    {Qt::Key_R, {NORPA_OVERWRITE_REPLACE}, 3},
	    {Qt::Key_A, {NORPA_OVERWRITE_REPLACE, NORPA_OVERWRITE_REPLACE, NORPA_OVERWRITE_REPLACE}, 1},
	    {Qt::Key_N, {NORPA_OVERWRITE_SKIP, NORPA_OVERWRITE_SKIP, NORPA_OVERWRITE_SKIP}, 1},
	    {Qt::Key_Escape, {NORPA_OVERWRITE_CANCEL, NORPA_OVERWRITE_CANCEL, NORPA_OVERWRITE_CANCEL}, 1},
	    {Qt::Key_B, {NORPA_OVERWRITE_KEEP_BOTH}, 3},
	    {Qt::Key_Return, {NORPA_OVERWRITE_SKIP}, 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(int(c.key));
		std::vector<norpa_overwrite_answer> got;
		std::vector<bool> hook;
		std::function<void()> job = [&] {
			TOverwriteQuestion asker(window.Window()->Frame());
			asker.SetAskingHook([&](bool asking) { hook.push_back(asking); });
			norpa_overwrite_question q = {"docs/a.txt", "docs/a.txt", 5, -1, 3, 0};
			for (int i = 0; i < 3; i++)
				got.push_back(asker.Ask(q));
		};
		window.Start(&job);
		int shown = 0;
		while (!window.Done()) {
			TOverwriteQuestionWindow* question = nullptr;
			if (!wait_for([&] { return window.Done() || (question = shown_question()) != nullptr; }))
				break;
			if (question == nullptr)
				break;
			shown++;
			pump(20000);
			// After the first answer, the same key again (an "all" shows no second window).
			press_key(question, c.key);
			wait_for([&] { return shown_question() != question; });
		}
		ASSERT_TRUE(wait_for([&] { return window.Done(); }));
		EXPECT_EQ(shown, c.shown);
		ASSERT_EQ(got.size(), 3u);
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(got[i], c.answers[size_t(i) < c.answers.size() ? i : 0]) << i;
		std::vector<bool> expected;
		for (int i = 0; i < c.shown; i++) {
			expected.push_back(true);
			expected.push_back(false);
		}
		EXPECT_EQ(hook, expected);
	}
}
