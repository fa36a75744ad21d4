// The password dialog with real keys on the display (offscreen), and archive windows on
// encrypted archives made by the real tools: asked at listing or at extraction, a wrong then
// the right password, extraction equal to the real tool's, asked once per window.
#include <gtest/gtest.h>

#include <string.h>

#include <future>
#include <thread>

#include <QLineEdit>
#include <QTest>

#include <Button.h>
#include <TextControl.h>
#include <TextView.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "TPasswordDialog.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{

const char kRight[] = "s3cret-Pw";

TPasswordDialogWindow* wait_dialog()
{
	TPasswordDialogWindow* dialog = nullptr;
	wait_for([&] { return (dialog = shown_window<TPasswordDialogWindow>()) != nullptr; });
	return dialog;
}

// The line edit of a field of the dialog, once it has the keyboard focus.
QLineEdit* focused_line(TPasswordDialogWindow* dialog, int32 field)
{
	QLineEdit* line = nullptr;
	BTextView* view = nullptr;
	locked(dialog, [&] { view = dialog->Field(field)->TextView(); });
	wait_for([&] {
		line = dynamic_cast<QLineEdit*>(view_widget(view));
		return line != nullptr && window_widget(dialog)->focusWidget() == line;
	});
	return line;
}

// Types text into the focused field with real keys; the field shows bullets only.
void type_into(TPasswordDialogWindow* dialog, int32 field, const char* text)
{
	QLineEdit* line = focused_line(dialog, field);
	ASSERT_NE(line, nullptr);
	QTest::keyClicks(line, QString::fromUtf8(text));
	std::string model;
	ASSERT_TRUE(wait_for([&] {
		locked(dialog, [&] { model = dialog->Field(field)->Text(); });
		return model.size() == strlen(text);
	}));
	EXPECT_EQ(model, text);
	EXPECT_EQ(line->echoMode(), QLineEdit::Password);
	EXPECT_EQ(line->displayText().indexOf(QString::fromUtf8(text)), -1);
	bool hidden = false;
	locked(dialog, [&] { hidden = dialog->Field(field)->TextView()->IsTypingHidden(); });
	EXPECT_TRUE(hidden);
}

std::vector<std::string> lines_of(TPasswordDialogWindow* dialog)
{
	std::vector<std::string> lines;
	locked(dialog, [&] { lines = dialog->Lines(); });
	return lines;
}

struct Asked {
	norpa_password_answer answer;
	std::string password;
};

// Asks on a thread of its own, as an archive window's thread does.
std::future<Asked> ask_async(TPasswordDialog* asker, bool askNew, const char* name, bool wrong)
{
	return std::async(std::launch::async, [=] {
		char buffer[NORPA_PASSWORD_MAX];
		memset(buffer, 'x', sizeof(buffer));
		norpa_password_answer answer = askNew ? asker->AskNew(name, buffer, sizeof(buffer))
		                                      : asker->Ask(name, wrong, buffer, sizeof(buffer));
		Asked asked{answer, answer == NORPA_PASSWORD_ANSWERED ? buffer : ""};
		explicit_bzero(buffer, sizeof(buffer));
		return asked;
	});
}

Asked wait_asked(std::future<Asked>& result)
{
	wait_for([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
	return result.get();
}

class PasswordTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }
	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fTmp.Write("src/readme.txt", "read me\n");
		fTmp.Write("src/docs/guide.txt", std::string(20000, 'g'));
		fTmp.Write("src/日本語/ファイル.txt", "名前");
	}
	std::string SevenZip() const { return run("command -v 7zz").empty() ? "7z" : "7zz"; }
	TempFolder fTmp;
};

} // namespace

TEST_F(PasswordTest, EnterAnswersWhatWasTypedWhichTheFieldHides)
{
	TPasswordDialog asker([] { return BRect(100, 100, 699, 499); });
	int announced = 0;
	asker.SetAskingHook([&](bool asking) { announced += asking ? 1 : 10; });
	std::future<Asked> result = ask_async(&asker, false, "secret.7z", false);
	TPasswordDialogWindow* dialog = wait_dialog();
	ASSERT_NE(dialog, nullptr);
	std::vector<std::string> lines = lines_of(dialog);
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], "パスワードを入力して下さい。");
	EXPECT_EQ(lines[1], "「secret.7z」");
	type_into(dialog, 0, kRight);
	press_key(dialog, Qt::Key_Return);
	Asked asked = wait_asked(result);
	EXPECT_EQ(asked.answer, NORPA_PASSWORD_ANSWERED);
	EXPECT_EQ(asked.password, kRight);
	EXPECT_EQ(announced, 11);
	EXPECT_FALSE(asker.Canceled());
	EXPECT_TRUE(wait_for([] { return shown_window<TPasswordDialogWindow>() == nullptr; }));
}

TEST_F(PasswordTest, EscapeAndTheCloseBoxCancelAndAWrongPasswordIsSaid)
{
	for (bool closeBox : {false, true}) {
		SCOPED_TRACE(closeBox);
		TPasswordDialog asker([] { return BRect(100, 100, 699, 499); });
		std::future<Asked> result = ask_async(&asker, false, "dir/entry.txt", true);
		TPasswordDialogWindow* dialog = wait_dialog();
		ASSERT_NE(dialog, nullptr);
		EXPECT_EQ(lines_of(dialog)[0], "パスワードが違います。もう一度入力して下さい。");
		type_into(dialog, 0, "typed");
		if (closeBox)
			dialog->PostMessage(B_QUIT_REQUESTED);
		else
			press_key(dialog, Qt::Key_Escape);
		Asked asked = wait_asked(result);
		EXPECT_EQ(asked.answer, NORPA_PASSWORD_CANCELED);
		EXPECT_TRUE(asker.Canceled());
		EXPECT_TRUE(wait_for([] { return shown_window<TPasswordDialogWindow>() == nullptr; }));
	}
}

TEST_F(PasswordTest, ANewPasswordIsAnsweredOnlyWhenBothFieldsAgree)
{
	TPasswordDialog asker([] { return BRect(100, 100, 699, 499); });
	std::future<Asked> result = ask_async(&asker, true, "new.zip", false);
	TPasswordDialogWindow* dialog = wait_dialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_EQ(lines_of(dialog)[0], "新しいパスワードを2回入力して下さい。");
	type_into(dialog, 0, "one");
	press_key(dialog, Qt::Key_Tab);
	type_into(dialog, 1, "two");
	press_key(dialog, Qt::Key_Return);
	// Still asking, saying why; both fields emptied.
	ASSERT_TRUE(wait_for([&] { return lines_of(dialog).size() == 3; }));
	EXPECT_EQ(lines_of(dialog)[2], "2つのパスワードが一致しません。もう一度入力して下さい。");
	EXPECT_NE(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
	std::string first, second;
	locked(dialog, [&] {
		first = dialog->Field(0)->Text();
		second = dialog->Field(1)->Text();
	});
	EXPECT_EQ(first + second, "");
	type_into(dialog, 0, kRight);
	press_key(dialog, Qt::Key_Tab);
	type_into(dialog, 1, kRight);
	press_key(dialog, Qt::Key_Return);
	Asked asked = wait_asked(result);
	EXPECT_EQ(asked.answer, NORPA_PASSWORD_ANSWERED);
	EXPECT_EQ(asked.password, kRight);
}

// A header-encrypted 7z asks at listing; a zip -P lists and asks at extraction. A wrong
// password asks again saying so; the list and the extraction equal the real tool's, and a
// second extraction in the same window asks nothing.
TEST_F(PasswordTest, AnArchiveWindowAsksOnceAndExtractsWhatTheRealToolDoes)
{
	struct Case {
		const char* label;
		bool askedAtListing;
	} cases[] = {{"7z", true}, {"zip", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::string archive = fTmp / (std::string("enc.") + c.label);
		std::string src = shq(fTmp / "src");
		if (c.askedAtListing)
			run("cd " + src + " && " + SevenZip() + " a -bd -y -p" + kRight + " -mhe=on " +
			    shq(archive) + " . >/dev/null");
		else
			run("cd " + src + " && zip -qr -P " + kRight + " " + shq(archive) + " .");
		std::string tool = fTmp / (std::string("tool-") + c.label);
		run(SevenZip() + " x -bd -y -p" + kRight + " -o" + shq(tool) + " " + shq(archive) +
		    " >/dev/null");

		// Wrong then right, at whichever step asks first.
		auto answer_wrong_then_right = [&] {
			TPasswordDialogWindow* dialog = wait_dialog();
			ASSERT_NE(dialog, nullptr);
			EXPECT_EQ(lines_of(dialog)[0], "パスワードを入力して下さい。");
			// The archive by its name, an entry by its path in the archive.
			if (c.askedAtListing)
				EXPECT_EQ(lines_of(dialog)[1], "「enc.7z」");
			type_into(dialog, 0, "not-it");
			press_key(dialog, Qt::Key_Return);
			ASSERT_TRUE(wait_for([&] {
				TPasswordDialogWindow* again = shown_window<TPasswordDialogWindow>();
				return again != nullptr && again != dialog &&
				       lines_of(again)[0] == "パスワードが違います。もう一度入力して下さい。";
			}));
			dialog = shown_window<TPasswordDialogWindow>();
			type_into(dialog, 0, kRight);
			press_key(dialog, Qt::Key_Return);
		};

		// Opened as the program opens a file: listed on the window's thread.
		std::unique_ptr<ArcWindow> window(new ArcWindow());
		window->Window()->OpenLater(ref_for(archive));
		if (c.askedAtListing)
			answer_wrong_then_right();
		window->Run([] {});
		size_t entries = 0;
		window->Run([&] { entries = window->View()->ItemInfos().size(); });
		EXPECT_GE(entries, 3u);

		for (int round = 0; round < 2; round++) {
			SCOPED_TRACE(round);
			std::string dest = fTmp / (std::string("out-") + c.label + std::to_string(round));
			window->Run([&] { window->View()->DestField()->SetText(dest.c_str()); });
			std::function<void()> job = [&] {
				BMessage message(MSG_MELT_ALL);
				window->View()->MessageReceived(&message);
			};
			window->Start(&job);
			if (!c.askedAtListing && round == 0)
				answer_wrong_then_right();
			ASSERT_TRUE(wait_for([&] {
				return window->Done() || shown_window<TPasswordDialogWindow>() != nullptr;
			}));
			EXPECT_EQ(shown_window<TPasswordDialogWindow>(), nullptr) << "asked again";
			if (TPasswordDialogWindow* more = shown_window<TPasswordDialogWindow>())
				press_key(more, Qt::Key_Escape);
			ASSERT_TRUE(wait_for([&] { return window->Done(); }));
			EXPECT_TRUE(no_alert_left());
			EXPECT_EQ(tree_of(dest), tree_of(tool));
		}
	}
}

// Cancel in the dialog stops the extraction with nothing written and no alert; the window
// asks again at the next extraction.
TEST_F(PasswordTest, CancelEndsTheExtractionQuietlyAndTheWindowStaysUsable)
{
	std::string archive = fTmp / "enc.zip";
	run("cd " + shq(fTmp / "src") + " && zip -qr -P " + kRight + " " + shq(archive) + " .");
	ArcWindow window(archive);
	std::string dest = fTmp / "canceled";
	window.Run([&] { window.View()->DestField()->SetText(dest.c_str()); });
	std::function<void()> job = [&] {
		BMessage message(MSG_MELT_ALL);
		window.View()->MessageReceived(&message);
	};
	window.Start(&job);
	TPasswordDialogWindow* dialog = wait_dialog();
	ASSERT_NE(dialog, nullptr);
	press_key(dialog, Qt::Key_Escape);
	ASSERT_TRUE(wait_for([&] { return window.Done(); }));
	EXPECT_TRUE(no_alert_left());
	EXPECT_EQ(run("find " + shq(dest) + " -type f | wc -l"), "0\n");

	window.Start(&job);
	dialog = wait_dialog();
	ASSERT_NE(dialog, nullptr);
	type_into(dialog, 0, kRight);
	press_key(dialog, Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return window.Done(); }));
	EXPECT_TRUE(no_alert_left());
	EXPECT_EQ(run("cat " + shq(dest + "/readme.txt")), "read me\n");
}
