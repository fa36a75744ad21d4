// Text set by the program and text edited on the display cross each other:
// whichever came later wins, and the field shows what Text() returns.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <TextControl.h>
#include <TextView.h>

#include "controls_TestUtil.h"

namespace
{

const uint32 kSetText = 'setx';

// Holds a one-line control and a multi-line text view; sets their text when
// asked by message, as a program's handler would.
class FieldsWindow : public BWindow
{
public:
	FieldsWindow() : BWindow(BRect(50, 50, 349, 249), "fields", B_TITLED_WINDOW, 0)
	{
		view = new RecordingView(Bounds());
		AddChild(view);
		control = new BTextControl(BRect(0, 10, 200, 29), "control", "名前：", "old", NULL);
		view->AddChild(control);
		text = new BTextView(BRect(0, 40, 200, 140), "text", BRect(0, 0, 200, 100));
		text->SetText("old");
		view->AddChild(text);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kSetText) {
			BWindow::MessageReceived(message);
			return;
		}
		const char* now = message->GetString("text", "");
		control->SetText(now);
		text->SetText(now);
	}

	RecordingView* view;
	BTextControl* control;
	BTextView* text;
};

void type_on_display(QWidget* widget, const char* text)
{
	QInputMethodEvent commit;
	commit.setCommitString(QString::fromUtf8(text));
	QCoreApplication::sendEvent(widget, &commit);
}

// Returns once the window has handled what was posted to it before.
void settle(FieldsWindow* window)
{
	size_t before = window->view->Count('mark');
	BMessage mark('mark');
	BMessenger(window->view, window).SendMessage(&mark);
	wait_for([&] { return window->view->Count('mark') > before; });
}

struct Shown {
	std::string lineWidget, lineModel, textWidget, textModel;
};

Shown shown(FieldsWindow* window, QLineEdit* line, QPlainTextEdit* edit)
{
	Shown now;
	now.lineWidget = line->text().toStdString();
	now.textWidget = edit->toPlainText().toStdString();
	locked(window, [&] {
		now.lineModel = window->control->Text();
		now.textModel = window->text->Text();
	});
	return now;
}

// Waits until the display has applied what the window sent, then reads both.
Shown settled(FieldsWindow* window, QLineEdit* line, QPlainTextEdit* edit)
{
	settle(window);
	Shown now;
	wait_for(
	    [&] {
		    now = shown(window, line, edit);
		    return now.lineWidget == now.lineModel && now.textWidget == now.textModel;
	    },
	    1000000);
	settle(window);
	return shown(window, line, edit);
}

void set_text(FieldsWindow* window, const char* text)
{
	locked(window, [&] {
		window->control->SetText(text);
		window->text->SetText(text);
	});
}

} // namespace

TEST(TextFieldTest, TheLaterOfProgramTextAndDisplayEditWinsInBoth)
{
	test_app();
	enum Order {
		kEditThenSet,      // the edit is still on its way to the window
		kSetThenStaleEdit, // the new text is still on its way to the display
		kSetShownThenEdit, // the user edits the new text
	};
	struct Case {
		const char* name;
		Order order;
		const char* expected;
	} cases[] = {
	    {"edit reaches the window after SetText", kEditThenSet, "新しい"},
	    {"edit made before SetText reached the display", kSetThenStaleEdit, "新しい"},
	    {"edit made on the text SetText showed", kSetShownThenEdit, "新しい名前"},
	};
	for (const Case& c : cases) {
		FieldsWindow* window = new FieldsWindow;
		window->Show();
		QLineEdit* line = wait_widget<QLineEdit>(window->control->TextView());
		QPlainTextEdit* edit = wait_widget<QPlainTextEdit>(window->text);
		ASSERT_NE(line, nullptr);
		ASSERT_NE(edit, nullptr);
		switch (c.order) {
		case kEditThenSet:
			ASSERT_TRUE(window->Lock());
			type_on_display(line, "typed");
			type_on_display(edit, "typed");
			window->control->SetText("新しい");
			window->text->SetText("新しい");
			window->Unlock();
			break;
		case kSetThenStaleEdit:
			set_text(window, "新しい");
			type_on_display(line, "typed");
			type_on_display(edit, "typed");
			break;
		case kSetShownThenEdit:
			set_text(window, "新しい");
			ASSERT_TRUE(wait_for([&] {
				return line->text() == QString::fromUtf8("新しい") &&
				       edit->toPlainText() == QString::fromUtf8("新しい");
			}));
			line->end(false);
			edit->moveCursor(QTextCursor::End);
			type_on_display(line, "名前");
			type_on_display(edit, "名前");
			break;
		}
		Shown now = settled(window, line, edit);
		EXPECT_EQ(now.lineModel, c.expected) << c.name;
		EXPECT_EQ(now.lineWidget, c.expected) << c.name;
		EXPECT_EQ(now.textModel, c.expected) << c.name;
		EXPECT_EQ(now.textWidget, c.expected) << c.name;
		ASSERT_TRUE(window->Lock());
		window->Quit();
	}
}

// Edits and SetText interleaved at random: afterwards the field and Text()
// agree, whatever the order was.
TEST(TextFieldTest, StressedFieldsAgreeWithTheirModel)
{
	test_app();
	FieldsWindow* window = new FieldsWindow;
	window->Show();
	QLineEdit* line = wait_widget<QLineEdit>(window->control->TextView());
	QPlainTextEdit* edit = wait_widget<QPlainTextEdit>(window->text);
	ASSERT_NE(line, nullptr);
	ASSERT_NE(edit, nullptr);
	std::mt19937 random(8);
	int rounds = 0, disagreements = 0;
	bigtime_t end = system_time() + 2000000;
	for (int i = 0; rounds < 60 && system_time() < end; rounds++) {
		for (int step = random() % 5; step >= 0; step--, i++) {
			switch (random() % 3) {
			case 0: {
				BMessage set(kSetText);
				set.AddString("text", ("set" + std::to_string(i)).c_str());
				window->PostMessage(&set, window);

				break;
			}
			case 1:
				type_on_display(line, "e");
				type_on_display(edit, "e");

				break;
			default:
				QCoreApplication::processEvents();
				break;
			}
		}
		Shown now = settled(window, line, edit);
		disagreements += now.lineWidget != now.lineModel || now.textWidget != now.textModel;
	}
	EXPECT_GE(rounds, 10);
	EXPECT_EQ(disagreements, 0) << "of " << rounds << " rounds";
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

// An edit longer than the field takes is cut in the model and on the display.
TEST(TextFieldTest, AnEditCutToMaxBytesIsCutOnTheDisplayToo)
{
	test_app();
	FieldsWindow* window = new FieldsWindow;
	locked(window, [&] { window->control->TextView()->SetMaxBytes(9); });
	window->Show();
	QLineEdit* line = wait_widget<QLineEdit>(window->control->TextView());
	ASSERT_NE(line, nullptr);
	line->end(false);
	// Nine bytes are "old" and two of the three characters.
	type_on_display(line, "日本語");
	const QString expected = QString::fromUtf8("old日本");
	EXPECT_TRUE(wait_for([&] { return line->text() == expected; })) << line->text().toStdString();
	std::string model;
	locked(window, [&] { model = window->control->Text(); });
	EXPECT_EQ(model, expected.toStdString());
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

// A field that hides typing shows bullets, before and after its widget is made, and gives
// the typed text to its owner; turned off, it shows the text again.
TEST(TextFieldTest, HiddenTypingShowsBulletsAndTheOwnerGetsTheText)
{
	test_app();
	FieldsWindow* window = new FieldsWindow;
	locked(window, [&] { window->control->TextView()->HideTyping(true); });
	window->Show();
	QLineEdit* line = wait_widget<QLineEdit>(window->control->TextView());
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->echoMode(), QLineEdit::Password);
	line->end(false);
	type_on_display(line, "秘密pw");
	std::string model;
	EXPECT_TRUE(wait_for([&] {
		locked(window, [&] { model = window->control->Text(); });
		return model == "old秘密pw";
	})) << model;
	EXPECT_EQ(line->displayText().indexOf(QString::fromUtf8("秘密")), -1);
	EXPECT_EQ(line->displayText().indexOf(QString::fromUtf8("old")), -1);
	locked(window, [&] { window->control->TextView()->HideTyping(false); });
	EXPECT_TRUE(wait_for([&] { return line->echoMode() == QLineEdit::Normal; }));
	locked(window, [&] { window->control->TextView()->HideTyping(true); });
	EXPECT_TRUE(wait_for([&] { return line->echoMode() == QLineEdit::Password; }));
	bool hidden = false;
	locked(window, [&] { hidden = window->control->TextView()->IsTypingHidden(); });
	EXPECT_TRUE(hidden);
	ASSERT_TRUE(window->Lock());
	window->Quit();
}
