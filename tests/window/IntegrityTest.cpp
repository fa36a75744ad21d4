// "Test archive" through a real archive window: the message the context menu sends, the
// real add-ons and reader, and the alert that reports what was found.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <Button.h>
#include <StringView.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "TProgressWindow.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
const char kNoErrors[] = "エラーはありません。";

std::string noise(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	std::string data(size, '\0');
	for (char& c : data)
		c = char(random());
	return data;
}

std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

void write_file(const std::string& path, const std::string& data)
{
	std::ofstream(path, std::ios::binary) << data;
}

// Flips a byte in the middle of each file's data, found by its bytes (zip stores noise as is).
void damage(const std::string& archive, const std::vector<std::string>& datas)
{
	std::string bytes = read_file(archive);
	for (const std::string& data : datas) {
		size_t at = bytes.find(data.substr(data.size() / 2, 64));
		ASSERT_NE(at, std::string::npos);
		bytes[at] ^= 0x5a;
	}
	write_file(archive, bytes);
}

std::vector<std::string> lines_of(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// Clicks the button's widget as a user would.
void click(BButton* button)
{
	QPushButton* widget = nullptr;
	ASSERT_TRUE(wait_for([&] {
		widget = dynamic_cast<QPushButton*>(view_widget(button));
		return widget != nullptr && widget->isVisible() && widget->isEnabled();
	}));
	QTest::mouseClick(widget, Qt::LeftButton);
}

class IntegrityTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	// A zip of count files of noise (and a text), made by the real zip; their data returned.
	std::vector<std::string> MakeZip(const std::string& zip, int count)
	{
		std::vector<std::string> datas;
		fTmp.Write("src/readme.txt", "read me\n");
		for (int i = 0; i < count; i++) {
			datas.push_back(noise(8192, unsigned(i + 1)));
			fTmp.Write("src/data/f" + std::to_string(100 + i) + ".bin", datas.back());
		}
		run("cd " + shq(fTmp / "src") + " && zip -qr " + shq(zip) + " .");
		return datas;
	}

	TempFolder fTmp;
};
} // namespace

// A sound archive: one alert, "no errors", and how many entries were tested.
TEST_F(IntegrityTest, ASoundArchiveHasNoErrors)
{
	std::string zip = fTmp / "sound.zip";
	MakeZip(zip, 3);
	std::string before = tree_of(fTmp.Path());
	ArcWindow window(zip);
	std::vector<std::string> alerts = window.Post(BMessage(MSG_TEST_ARCHIVE));
	ASSERT_EQ(alerts.size(), 1u);
	std::vector<std::string> lines = lines_of(alerts[0]);
	ASSERT_EQ(lines.size(), 2u) << alerts[0];
	EXPECT_EQ(lines[0], kNoErrors);
	// readme.txt, data/ and the three files.
	EXPECT_EQ(lines[1], "5 個のファイルをテストしました。");
	EXPECT_EQ(tree_of(fTmp.Path()), before) << "a test wrote something";
	EXPECT_FALSE(window.View()->IsChanged());
}

// One flipped byte: that entry named, the others tested.
TEST_F(IntegrityTest, ADamagedEntryIsNamed)
{
	std::string zip = fTmp / "one.zip";
	std::vector<std::string> datas = MakeZip(zip, 3);
	damage(zip, {datas[1]});
	ArcWindow window(zip);
	std::vector<std::string> alerts = window.Post(BMessage(MSG_TEST_ARCHIVE));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(lines_of(alerts[0]),
	          (std::vector<std::string>{"1 個のファイルが壊れています：", "data/f101.bin",
	                                    "5 個のファイルをテストしました。"}));
	EXPECT_EQ(window.fButtons.back(), "R・了解;");
}

// Many damaged entries: the first twenty by name, the rest counted.
TEST_F(IntegrityTest, ManyDamagedEntriesShowTwentyAndACount)
{
	std::string zip = fTmp / "many.zip";
	std::vector<std::string> datas = MakeZip(zip, 26);
	damage(zip, datas);
	ArcWindow window(zip);
	std::vector<std::string> alerts = window.Post(BMessage(MSG_TEST_ARCHIVE));
	ASSERT_EQ(alerts.size(), 1u);
	std::vector<std::string> lines = lines_of(alerts[0]);
	ASSERT_EQ(lines.size(), 1u + 20 + 2) << alerts[0];
	EXPECT_EQ(lines[0], "26 個のファイルが壊れています：");
	std::set<std::string> named(lines.begin() + 1, lines.begin() + 21);
	EXPECT_EQ(named.size(), 20u);
	for (const std::string& name : named)
		EXPECT_EQ(name.rfind("data/f1", 0), 0u) << name;
	EXPECT_EQ(lines[21], "ほか 6 個");
	EXPECT_EQ(lines[22], "28 個のファイルをテストしました。");
}

// A window without an archive has nothing to test, and says so.
TEST_F(IntegrityTest, NoArchiveNothingToTest)
{
	ArcWindow window;
	std::vector<std::string> alerts = window.Post(BMessage(MSG_TEST_ARCHIVE));
	EXPECT_EQ(alerts, std::vector<std::string>{"テストする書庫がありません。"});
}

// Cut short: what was found, and that the end was not reached.
TEST_F(IntegrityTest, ATruncatedArchiveSaysItCouldNotReachTheEnd)
{
	std::string zip = fTmp / "cut.zip";
	MakeZip(zip, 4);
	// Listed whole, then cut on the disk: the test reads the file as it is now.
	ArcWindow window(zip);
	std::string bytes = read_file(zip);
	write_file(zip, bytes.substr(0, bytes.size() * 6 / 10));
	std::vector<std::string> alerts = window.Post(BMessage(MSG_TEST_ARCHIVE));
	ASSERT_EQ(alerts.size(), 1u);
	std::string report = alerts.back();
	EXPECT_NE(report.find("書庫が壊れているため、最後までテストできませんでした。"),
	          std::string::npos)
	    << report;
	EXPECT_EQ(report.find(kNoErrors), std::string::npos) << report;
}

// A long test: its progress window is titled for testing, and Cancel stops it soon, saying
// so there, with no alert after it.
TEST_F(IntegrityTest, TheProgressWindowSaysTestingAndCancelStopsIt)
{
	// Sixteen letters at random: LZMA decodes them slowly enough to be seen and cancelled.
	for (int i = 0; i < 3; i++) {
		std::string letters = noise(12u << 20, unsigned(50 + i));
		for (char& c : letters)
			c = char('a' + (c & 15));
		fTmp.Write("big/f" + std::to_string(i) + ".txt", letters);
	}
	std::string archive = fTmp / "big.7z";
	run("cd " + shq(fTmp / "big") + " && 7z a -bd -y -m0=lzma -mx=1 " + shq(archive) +
	    " . >/dev/null");
	ArcWindow window(archive);
	BMessage message(MSG_TEST_ARCHIVE);
	std::function<void()> job = [&] { window.View()->MessageReceived(&message); };
	window.Start(&job);
	TProgressWindow* progress = nullptr;
	BAlert* alert = nullptr;
	ASSERT_TRUE(wait_for([&] {
		return (alert = shown_alert()) != nullptr ||
		       (progress = shown_window<TProgressWindow>()) != nullptr;
	}));
	if (progress == nullptr) {
		press_key(alert, Qt::Key_R);
		wait_for([&] { return window.Done(); });
		GTEST_SKIP() << "the test ended before its progress window showed";
	}
	std::string title, what;
	BButton* cancel = nullptr;
	locked(progress, [&] {
		title = progress->Title();
		what = progress->WhatView()->Text();
		cancel = progress->CancelButton();
	});
	EXPECT_EQ(title.rfind("書庫をテストしています… - ", 0), 0u) << title;
	EXPECT_EQ(what, "書庫をテストしています…");
	click(cancel);
	ASSERT_TRUE(wait_for([&] { return window.Done(); }));
	ASSERT_TRUE(wait_for([&] {
		TProgressWindow::State state = TProgressWindow::kWorking;
		locked(progress, [&] {
			state = progress->CurrentState();
			what = progress->WhatView()->Text();
		});
		return state == TProgressWindow::kNote;
	}));
	EXPECT_EQ(what, "書庫のテストを中止しました。");
	EXPECT_EQ(shown_alert(), nullptr);
	press_key(progress, Qt::Key_Escape);
}
