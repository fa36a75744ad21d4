// Alert boxes of the framework: texts, buttons, keys; the help file and web
// pages through the desktop's opener, and their failure reports.
#include <gtest/gtest.h>

#include "../app/PrivateDesktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include <Alert.h>
#include <Button.h>
#include <TextView.h>

#include "AlertUtils.h"
#include "FrameworkTestUtil.h"
#include "TempFolder.h"

namespace
{

// Tests alert boxes by playing the user. An alert call blocks until it is answered, so a test that
// expects one makes the call on another thread with std::async, while its own thread finds the
// alert with wait_alert, checks the copied texts and keys, presses a key and takes the result with
// answer. One alert may be open at a time, as wait_alert takes the first visible one and answer
// waits until none is left.
struct AlertSeen {
	std::string text;
	std::vector<std::string> labels;
	// Same index as labels: keys[i] is the shortcut of button i, 0 when it has none.
	std::vector<char> keys;
	alert_type type = B_EMPTY_ALERT;
	// Stays null when no alert came up in time; callers check it before the rest.
	BAlert* alert = nullptr;
};

// Waits for the alert to be on the display and reads it.
AlertSeen wait_alert()
{
	AlertSeen seen;
	wait_for([&] {
		// WindowAt gives null past the last window, which ends the walk; the false below makes
		// wait_for try again.
		for (int32 i = 0; BWindow* window = BWindow::Private::WindowAt(i); i++) {
			BAlert* alert = dynamic_cast<BAlert*>(window);
			QWidget* widget = alert != nullptr ? window_widget(alert) : nullptr;
			if (widget != nullptr && widget->isVisible()) {
				seen.alert = alert;
				return true;
			}
		}
		return false;
	});
	if (seen.alert == nullptr)
		return seen;
	locked(seen.alert, [&] {
		seen.text = seen.alert->TextView()->Text();
		for (int32 i = 0; i < seen.alert->CountButtons(); i++) {
			seen.labels.push_back(seen.alert->ButtonAt(i)->Label());
			seen.keys.push_back(seen.alert->Shortcut(i));
		}
		seen.type = seen.alert->Type();
	});
	pump(50000);
	return seen;
}

// Takes futures of bool as well as of button indexes: false becomes 0 and true 1, so EXPECT_FALSE
// works on the outcome.
template <class F> int32 answer(std::future<F>& result)
{
	EXPECT_TRUE(wait_for(
	    [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
	int32 chosen = int32(result.get());
	// The answered alert goes away on its own; the next test must not meet it.
	EXPECT_TRUE(wait_for([] {
		for (int32 i = 0; BWindow* window = BWindow::Private::WindowAt(i); i++) {
			if (dynamic_cast<BAlert*>(window) != nullptr)
				return false;
		}
		return true;
	}));
	return chosen;
}

// Replaces PATH for the life of the object and restores it in the destructor, also when an ASSERT
// leaves the test early. If PATH was unset, the default in the initializer is put back.
class PathGuard
{
public:
	PathGuard(const std::string& path) : fOld(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")
	{
		setenv("PATH", path.c_str(), 1);
	}
	~PathGuard() { setenv("PATH", fOld.c_str(), 1); }

private:
	std::string fOld;
};

std::string read_line(const std::string& path)
{
	std::string line;
	std::ifstream in(path);
	std::getline(in, line);
	return line;
}

} // namespace

TEST(AlertUtilsTest, ShowAlertTextIsTitleEmptyLineTextAndTheLetterAnswers)
{
	test_app();
	auto result = std::async(std::launch::async, [] {
		return korvel::show_alert("T", "X", "R・了解", NULL, NULL, -1, B_WARNING_ALERT);
	});
	AlertSeen seen = wait_alert();
	ASSERT_NE(seen.alert, nullptr);
	EXPECT_EQ(seen.text, "T\n\nX");
	EXPECT_EQ(seen.labels, std::vector<std::string>{"R・了解"});
	// The key is the label's first letter in lower case: R gives r.
	EXPECT_EQ(seen.keys, std::vector<char>{'r'});
	EXPECT_EQ(seen.type, B_WARNING_ALERT);
	press_key(seen.alert, Qt::Key_R);
	EXPECT_EQ(answer(result), 0);
}

TEST(AlertUtilsTest, TheWindowManagerShowsTheApplicationsNameAsTheAlertsTitle)
{
	test_app();
	// The nullptr entry has to stay first: it checks the title before this loop sets one, and a
	// title once set holds for later alerts too, hence the reset at the end.
	struct Case {
		const char* set;
		std::string title;
	} cases[] = {
	    {nullptr, program_invocation_short_name},
	    {"Vintoro Archiver", "Vintoro Archiver"},
	    {"ヴィントロアーカイバ", "ヴィントロアーカイバ"},
	};
	for (const Case& c : cases) {
		if (c.set != nullptr)
			korvel::set_alert_window_title(c.set);
		for (bool message : {false, true}) {
			SCOPED_TRACE(c.title + (message ? " show_msg" : " show_alert"));
			auto result = std::async(std::launch::async, [&] {
				return message ? korvel::show_msg("T", "X")
				               : korvel::show_alert("T", "X", "R・了解");
			});
			AlertSeen seen = wait_alert();
			ASSERT_NE(seen.alert, nullptr);
			EXPECT_EQ(seen.alert->Title(), c.title);
			QWidget* widget = window_widget(seen.alert);
			ASSERT_NE(widget, nullptr);
			EXPECT_EQ(widget->windowTitle().toStdString(), c.title);
			EXPECT_EQ(seen.text, "T\n\nX");
			press_key(seen.alert, message ? Qt::Key_Return : Qt::Key_R);
			EXPECT_EQ(answer(result), 0);
		}
	}
	korvel::set_alert_window_title(program_invocation_short_name);
}

TEST(AlertUtilsTest, EscapeIndexTakesTheLetterOfThatButton)
{
	test_app();
	// With escapeIndex 1 the second button trades 'n' for Escape, so Escape gives 1; with -1 the
	// letters stay and N gives 1. A chosen of -2 is no result but marks the case where the letter
	// must do nothing and Escape then gives 2.
	struct Case {
		long escapeIndex;
		std::vector<char> keys;
		Qt::Key press;
		int32 chosen;
	} cases[] = {
	    {-1, {'y', 'n', 'c'}, Qt::Key_N, 1},
	    {1, {'y', B_ESCAPE, 'c'}, Qt::Key_Escape, 1},
	    {2, {'y', 'n', B_ESCAPE}, Qt::Key_C, -2},
	    {0, {B_ESCAPE, 'n', 'c'}, Qt::Key_C, 2},
	};
	for (const Case& c : cases) {
		auto result = std::async(std::launch::async, [&] {
			return korvel::show_alert("T", "X", "Y・はい", "n・いいえ", "C・取消", c.escapeIndex,
			                          B_INFO_ALERT);
		});
		AlertSeen seen = wait_alert();
		ASSERT_NE(seen.alert, nullptr);
		EXPECT_EQ(seen.keys, c.keys) << c.escapeIndex;
		EXPECT_EQ(seen.type, B_INFO_ALERT);
		if (c.chosen == -2) {
			// The letter of the Escape button does nothing: Escape chooses it.
			press_key(seen.alert, Qt::Key_C);
			pump(100000);
			EXPECT_NE(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
			press_key(seen.alert, Qt::Key_Escape);
			EXPECT_EQ(answer(result), 2);
		} else {
			press_key(seen.alert, c.press);
			EXPECT_EQ(answer(result), c.chosen) << c.escapeIndex;
		}
	}
}

TEST(AlertUtilsTest, ShowMsgHasOneButtonAndNoKeys)
{
	test_app();
	auto result = std::async(
	    std::launch::async, [] { return korvel::show_msg("見出し", NULL, NULL, B_WARNING_ALERT); });
	AlertSeen seen = wait_alert();
	ASSERT_NE(seen.alert, nullptr);
	EXPECT_EQ(seen.text, "見出し\n\n");
	EXPECT_EQ(seen.labels, std::vector<std::string>{"ＯＫ"});
	// 0 means no shortcut, so Escape is ignored below, while Return presses the one button and
	// gives index 0.
	EXPECT_EQ(seen.keys, std::vector<char>{0});
	press_key(seen.alert, Qt::Key_Escape);
	pump(100000);
	EXPECT_NE(result.wait_for(std::chrono::seconds(0)), std::future_status::ready)
	    << "Escape has no button here";
	press_key(seen.alert, Qt::Key_Return);
	EXPECT_EQ(answer(result), 0);
}

TEST(AlertUtilsTest, MissingHelpFileIsReportedWithItsFullPath)
{
	test_app();
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	auto result = std::async(std::launch::async, [] {
		return korvel::show_help("NoSuchHelp.htm", "Vintoro", "開けません：\n");
	});
	AlertSeen seen = wait_alert();
	ASSERT_NE(seen.alert, nullptr);
	char exe[PATH_MAX] = {};
	// readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
	ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
	// Cut after the last slash: /a/b/test gives /a/b/.
	std::string folderOfExe = std::string(exe).substr(0, std::string(exe).rfind('/') + 1);
	EXPECT_EQ(seen.text, "Vintoro\n\n開けません：\n" + folderOfExe + "NoSuchHelp.htm");
	EXPECT_EQ(seen.labels, std::vector<std::string>{"ＯＫ"});
	EXPECT_EQ(seen.type, B_WARNING_ALERT);
	press_key(seen.alert, Qt::Key_Return);
	EXPECT_FALSE(answer(result));
}

TEST(AlertUtilsTest, HelpFileAndWebPageGoToTheDesktopOpener)
{
	test_app();
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	desktop.AddApplication("va-browser.desktop", desktop.AddRecorder() + " %U");
	desktop.SetDefault("text/html", "va-browser.desktop");
	std::string record = folder.Path() + "/opened";
	// Set before the opener starts, as a new process inherits the environment; the test then finds
	// in this file what the recorder was given.
	setenv("VA_OPENED", record.c_str(), 1);

	char exe[PATH_MAX] = {};
	ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
	std::string help =
	    std::string(exe).substr(0, std::string(exe).rfind('/') + 1) + "FrameworkTestHelp.htm";
	// The unnamed stream closes at the end of the statement, so the page is complete before
	// show_help looks for it.
	std::ofstream(help) << "<html></html>";
	EXPECT_TRUE(korvel::show_help("FrameworkTestHelp.htm", "T", "E\n"));
	EXPECT_TRUE(wait_for([&] { return access(record.c_str(), F_OK) == 0; }));
	EXPECT_EQ(read_line(record), help);
	unlink(help.c_str());
	// Removed so that the wait after show_url cannot succeed on the record of the help file.
	unlink(record.c_str());

	EXPECT_TRUE(korvel::show_url("https://example.org/page", "T", "E\n"));
	EXPECT_TRUE(wait_for([&] { return access(record.c_str(), F_OK) == 0; }));
	EXPECT_EQ(read_line(record), "https://example.org/page");
	unsetenv("VA_OPENED");
}

TEST(AlertUtilsTest, WebPageWithoutOpenerIsReportedWithTheAddress)
{
	test_app();
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	// PATH names just the temporary folder, so no opener program is found and the call reports the
	// address in an alert.
	PathGuard path(folder.Path());
	auto result = std::async(std::launch::async, [] {
		return korvel::show_url("https://example.org/", "Vintoro", "ページを開けません：\n");
	});
	AlertSeen seen = wait_alert();
	ASSERT_NE(seen.alert, nullptr);
	EXPECT_EQ(seen.text, "Vintoro\n\nページを開けません：\nhttps://example.org/");
	EXPECT_EQ(seen.type, B_WARNING_ALERT);
	press_key(seen.alert, Qt::Key_Return);
	EXPECT_FALSE(answer(result));
}
