// Alerts: answered by their keys, laid out by their options, and Go() that
// blocks only the thread that asked.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtTest/QTest>

#include <Alert.h>
#include <Button.h>
#include <TextView.h>

#include "Server.h"
#include "controls_TestUtil.h"

using namespace BPrivate;

namespace
{

// Once the alert is on the display, presses the key in it, as a user would.
void press_later(BAlert* alert, int key, const QString& text)
{
	// The id is read now because the alert deletes itself once answered. The posted code keeps
	// just the id, not the pointer.
	server::server_id id = BWindow::Private(alert).ServerId();
	// The timer must live on the display thread, whose event loop fires it.
	server::Post([=] {
		auto* timer = new QTimer;
		// Tries again at each tick until the alert's widget exists and is visible.
		QObject::connect(timer, &QTimer::timeout, [=] {
			QWidget* window = server::WidgetFor(id);
			if (window == nullptr || !window->isVisible())
				return;
			// The key goes to the widget with the focus, as a real key would, or to the window if
			// there is none.
			QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
			QTest::keyClick(target, Qt::Key(key), Qt::NoModifier);
			(void)text;
			timer->stop();
			// deleteLater, because this code runs inside the timer's own signal.
			timer->deleteLater();
		});
		timer->start(20);
	});
}

class AskingWindow : public BWindow
{
public:
	AskingWindow() : BWindow(BRect(20, 20, 119, 119), "asks", B_TITLED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case 'ask ': {
			BAlert* made = new BAlert("Title", "続けますか？", "C・取消", "R・了解");
			made->SetShortcut(0, 'c');
			made->SetShortcut(1, 'r');
			// Stored before asking is set, so a test that has seen asking can load the pointer.
			alert = made;
			asking = true;
			// Go() holds this thread until a button is chosen. Messages posted meanwhile, such as
			// 'ping', wait in the queue.
			answer = made->Go();
			asking = false;
			break;
		}
		case 'ping':
			pings++;
			break;
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}

	std::atomic<BAlert*> alert{nullptr};
	std::atomic<bool> asking{false};
	// Starts at -2, which is no button's index, so an answer that was not written yet cannot pass
	// for one.
	std::atomic<int32> answer{-2};
	std::atomic<int> pings{0};
};

} // namespace

TEST(AlertTest, GoOnTheMainThreadReturnsTheButtonOfTheKey)
{
	test_app();
	struct {
		int key;
		int32 escapeIndex; // the button Escape chooses, or -1
		int32 expected;
	} cases[] = {
	    {Qt::Key_R, -1, 1},
	    {Qt::Key_C, -1, 0},
	    {Qt::Key_Escape, 0, 0},
	    {Qt::Key_Return, -1, 1}, // the last button is the default
	};
	for (const auto& c : cases) {
		BAlert* alert = new BAlert("Title", "Title\n\n解凍できませんでした。", "C・取消", "R・了解",
		                           NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		// In the Escape case button 0 gets Escape instead of 'c' as its key; the other cases keep
		// the letter.
		alert->SetShortcut(0, c.escapeIndex == 0 ? char(B_ESCAPE) : 'c');
		alert->SetShortcut(1, 'r');
		EXPECT_EQ(alert->Shortcut(1), 'r');
		// Arranged before Go(), which does not return until the alert is answered. The timer fires
		// while Go() waits.
		press_later(alert, c.key, QString());
		EXPECT_EQ(alert->Go(), c.expected) << c.key;
	}
}

TEST(AlertTest, GoOnAWindowThreadBlocksOnlyThatWindow)
{
	test_app();
	AskingWindow* asking = new AskingWindow;
	BWindow* other = new BWindow(BRect(200, 20, 299, 119), "other", B_TITLED_WINDOW, 0);
	RecordingView* otherView = new RecordingView(other->Bounds());
	other->AddChild(otherView);
	asking->Show();
	other->Show();

	asking->PostMessage('ask ');
	ASSERT_TRUE(wait_for([&] { return asking->asking.load(); }));
	// Posted once the asking window is at its alert, and before the other window's ping. When the
	// other ping has been counted, this one must still be waiting.
	asking->PostMessage('ping');
	other->PostMessage('ping', otherView);
	// The other window goes on; the asking one waits with its message queued.
	ASSERT_TRUE(wait_for([&] { return otherView->Count('ping') == 1; }));
	EXPECT_EQ(asking->pings, 0);
	// The alert is alive until answered.
	server::server_id alertId = BWindow::Private(asking->alert.load()).ServerId();
	QWidget* alertWidget = nullptr;
	ASSERT_TRUE(wait_for([&] {
		alertWidget = server::WidgetFor(alertId);
		return alertWidget != nullptr && alertWidget->isVisible();
	}));
	EXPECT_EQ(alertWidget->windowTitle(), "Title");
	EXPECT_TRUE(alertWidget->isModal());

	QTest::keyClick(alertWidget, Qt::Key_R);
	// The queued ping is handled after the 'ask ' case has finished, so seeing it counted means
	// that answer is already stored.
	ASSERT_TRUE(wait_for([&] { return asking->pings == 1; }));
	// R is the shortcut of the second button, index 1.
	EXPECT_EQ(asking->answer, 1);
	// The alert deleted itself: its widget is gone from the display.
	EXPECT_TRUE(wait_for([&] { return server::WidgetFor(alertId) == nullptr; }));
	ASSERT_TRUE(asking->Lock());
	asking->Quit();
	ASSERT_TRUE(other->Lock());
	other->Quit();
}

TEST(AlertTest, ButtonWidthsSpacingAndTypeShapeTheAlert)
{
	test_app();
	struct {
		button_width width;
		button_spacing spacing;
		alert_type type;
	} cases[] = {
	    {B_WIDTH_AS_USUAL, B_EVEN_SPACING, B_INFO_ALERT},
	    {B_WIDTH_FROM_WIDEST, B_EVEN_SPACING, B_IDEA_ALERT},
	    {B_WIDTH_FROM_LABEL, B_OFFSET_SPACING, B_EMPTY_ALERT},
	};
	for (const auto& c : cases) {
		BAlert* alert =
		    new BAlert("Title",
		               "ノルパアーカイバが１つもインストールされていないので、"
		               "書庫の作成・解凍ができません。",
		               "O・OK", "L・とても長いボタンのラベル", "X", c.width, c.spacing, c.type);
		ASSERT_EQ(alert->CountButtons(), 3);
		ASSERT_TRUE(alert->Lock());
		BRect frames[3];
		// The frames are copied under the lock, because Quit() below destroys the alert and its
		// views.
		for (int i = 0; i < 3; i++)
			frames[i] = alert->ButtonAt(i)->Frame();
		BRect bounds = alert->Bounds();
		BRect text = alert->TextView()->Frame();
		bool hasIcon = alert->FindView("_icon_") != NULL;
		// The last button is the default one.
		EXPECT_EQ(alert->DefaultButton(), alert->ButtonAt(2));
		EXPECT_STREQ(alert->TextView()->Text(),
		             "ノルパアーカイバが１つもインストールされていないので、"
		             "書庫の作成・解凍ができません。");
		alert->Quit();

		EXPECT_EQ(hasIcon, c.type != B_EMPTY_ALERT);
		// Buttons in order, left to right, inside the window, below the text.
		for (int i = 0; i < 3; i++) {
			EXPECT_GT(frames[i].top, text.bottom);
			EXPECT_GE(frames[i].left, 0);
			EXPECT_LE(frames[i].right, bounds.right);
			if (i > 0) {
				EXPECT_LT(frames[i - 1].right, frames[i].left);
			}
		}
		// The last button keeps a margin of 10 from the window's right edge, whatever the width
		// and spacing options.
		EXPECT_EQ(bounds.right - frames[2].right, 10);
		if (c.width == B_WIDTH_FROM_WIDEST) {
			// The long middle label sets the common width, so both others must match it.
			EXPECT_EQ(frames[0].Width(), frames[1].Width());
			EXPECT_EQ(frames[2].Width(), frames[1].Width());
		} else if (c.width == B_WIDTH_AS_USUAL) {
			// The usual width has a floor of 74, which the one-letter label "X" needs.
			EXPECT_GE(frames[2].Width(), 74);
		} else {
			// Sized by its label alone, "X" stays under that floor and is narrower than the long
			// label.
			EXPECT_LT(frames[2].Width(), frames[1].Width());
			EXPECT_LT(frames[2].Width(), 74);
		}
		if (c.spacing == B_OFFSET_SPACING) {
			// Offset spacing sets the first button apart at the text's left edge. The wider gap
			// follows it, while the last two buttons stay 11 apart.
			EXPECT_EQ(frames[0].left, text.left);
			EXPECT_GT(frames[1].left - frames[0].right, 11);
		} else {
			EXPECT_EQ(frames[1].left - frames[0].right, 11);
		}
		EXPECT_EQ(frames[2].left - frames[1].right, 11);
	}
}

// A long text widens the alert up to half the screen, then wraps; the alert grows to show
// every line whole, with the buttons below the text.
TEST(AlertTest, ALongTextWrapsAndTheAlertGrowsToShowItWhole)
{
	test_app();
	// The run of 120 letters offers no space to break at, so the wrapping must also split inside a
	// word.
	const std::string path = "/home/user/とても長いフォルダの名前/" + std::string(120, 'x') +
	                         "/もっと深いフォルダ/最後のフォルダ";
	struct {
		const char* name;
		std::string text;
	} cases[] = {
	    {"short", "解凍できませんでした。"},
	    {"japanese",
	     "解凍できませんでした。\nディスクがいっぱいです。書き出せたファイルは 12 個、"
	     "書き出せなかったファイルは 345 個です。ディスクがいっぱいです。書き出せたファイルは "
	     "12 個、書き出せなかったファイルは 345 個です。"},
	    {"path", "圧縮できませんでした。\nフォルダ「" + path + "」に書き込む権限がありません。"},
	    {"english", "Title\n\nThe process that reads the archive stopped responding and was "
	                "ended. The process that reads the archive stopped responding and was "
	                "ended. The process that reads the archive stopped responding."},
	};
	BRect screen = server::ScreenFrame();
	// Filled by the "short" case, which must stay first in the table: the later cases compare
	// their heights with it.
	float shortHeight = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		BAlert* alert = new BAlert("Title", c.text.c_str(), "R・了解", NULL, NULL, B_WIDTH_AS_USUAL,
		                           B_WARNING_ALERT);
		alert->SetShortcut(0, 'r');
		BRect bounds, textFrame, button;
		// The size is read before the alert is shown, so it must already be right when the
		// constructor returns.
		ASSERT_TRUE(alert->Lock());
		bounds = alert->Bounds();
		textFrame = alert->TextView()->Frame();
		button = alert->ButtonAt(0)->Frame();
		alert->Unlock();
		// With NULL, Go returns at once and the alert runs on its own, which leaves this thread
		// free to run the display loop.
		alert->Go(NULL);
		QPlainTextEdit* edit = wait_widget<QPlainTextEdit>(alert->TextView());
		ASSERT_NE(edit, nullptr);
		// Laid out by the display: no line runs past the box, none is below it.
		bool whole = false;
		wait_for([&] {
			// Scroll bars with a maximum of 0 have nothing to scroll to, so the whole text fits
			// the box both ways.
			whole = edit->document()->toPlainText() == QString::fromStdString(c.text) &&
			        edit->verticalScrollBar()->maximum() == 0 &&
			        edit->horizontalScrollBar()->maximum() == 0;
			return whole;
		});
		// Counted for the failure message below; no check depends on it.
		int shownLines = 0;
		for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
			shownLines += block.layout() != nullptr ? block.layout()->lineCount() : 0;
		EXPECT_TRUE(whole) << edit->verticalScrollBar()->maximum() << " "
		                   << edit->horizontalScrollBar()->maximum() << " lines " << shownLines
		                   << " viewport " << edit->viewport()->height() << " spacing "
		                   << edit->fontMetrics().lineSpacing() << " width "
		                   << edit->viewport()->width() << " frame " << textFrame.Height();
		QTextDocument* document = edit->document();
		for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
			QTextLayout* layout = block.layout();
			for (int i = 0; layout != nullptr && i < layout->lineCount(); i++)
				EXPECT_LE(layout->lineAt(i).naturalTextWidth(), edit->viewport()->width());
		}
		// Taken before the key is pressed: the answered alert deletes itself, and its pointer must
		// not be used after that.
		server::server_id id = BWindow::Private(alert).ServerId();
		press_later(alert, Qt::Key_R, QString());
		EXPECT_TRUE(wait_for([&] { return server::WidgetFor(id) == nullptr; }));

		// A BRect counts its last pixel, so a Width() of 309 is 310 pixels, the narrowest alert.
		EXPECT_GE(bounds.Width() + 1, 310);
		// On a screen with a Width() of 1919 the limit is 960.5. The max keeps 310 allowed where
		// half the screen is less.
		EXPECT_LE(bounds.Width() + 1, std::max(310.0f, screen.Width() * 0.5f + 1));
		EXPECT_LE(textFrame.right, bounds.right);
		EXPECT_GT(button.top, textFrame.bottom);
		EXPECT_LE(button.bottom, bounds.bottom);
		if (strcmp(c.name, "short") == 0) {
			shortHeight = bounds.Height();
			EXPECT_EQ(bounds.Width() + 1, 310);
		} else {
			EXPECT_GT(bounds.Height(), shortHeight);
			// A long text must use the extra width before it adds lines.
			EXPECT_GT(bounds.Width() + 1, 310) << "widened before wrapping";
		}
	}
}

// A text of very many lines makes the alert no taller than most of the screen; its button
// stays on the screen.
TEST(AlertTest, AnEndlessTextKeepsTheAlertOnTheScreen)
{
	test_app();
	std::string text = "解凍できませんでした。";
	// 300 extra lines are meant to be far more than the screen has room for, so the height limit
	// has to act.
	for (int i = 0; i < 300; i++)
		text += "\n\"entry" + std::to_string(i) + "\": Read-only file system";
	BAlert* alert =
	    new BAlert("Title", text.c_str(), "R・了解", NULL, NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	BRect screen = server::ScreenFrame();
	ASSERT_TRUE(alert->Lock());
	BRect frame = alert->Frame();
	// The button's frame is relative to the window; adding the window's corner gives its place on
	// the screen.
	BRect button = alert->ButtonAt(0)->Frame().OffsetByCopy(frame.left, frame.top);
	BRect textFrame = alert->TextView()->Frame();
	alert->Quit();
	EXPECT_LE(frame.Height(), screen.Height());
	// The text box may take three quarters of the screen: with a Height() of 1079 the limit is
	// 810.25, which leaves room for the button below.
	EXPECT_LE(textFrame.Height(), screen.Height() * 0.75f + 1);
	EXPECT_GE(frame.top, screen.top);
	EXPECT_LE(button.bottom, screen.bottom);
	// textFrame is still relative to the window, so frame.top is added before it is compared with
	// the button's place on the screen.
	EXPECT_GT(button.top, frame.top + textFrame.bottom);
}
