// Control plus a label's letter, Enter and menu shortcuts in a dialog
// window, pressed through the display.
#include <gtest/gtest.h>

#include <atomic>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <AppDefs.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <RadioButton.h>
#include <TextControl.h>

#include "FrameworkTestUtil.h"
#include "TKVLDlgView.h"
#include "TKVLDlgWin.h"

using korvel::TKVLDlgView;
using korvel::TKVLDlgWin;

namespace
{

// Filled on the window's thread and read on the main thread; shared by all tests here and emptied
// in SetUp.
EventLog sLog;

// Turns a message code back into its four letters, highest byte first: 'okay' gives "okay".
std::string code_name(uint32 what)
{
	return std::string{char(what >> 24), char(what >> 16), char(what >> 8), char(what)};
}

class ShortcutView : public TKVLDlgView
{
public:
	ShortcutView() : TKVLDlgView(BRect(0, 0, 399, 199), "dialog", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		field = new BTextControl(BRect(0, 24, 200, 43), "TxtCtrlDest", "D・解凍先：", "", NULL);
		field->SetDivider(61);
		AddChild(field);
		ok = new BButton(BRect(210, 20, 300, 44), "ok", "R・了解", new BMessage('okay'));
		AddChild(ok);
		BBox* box = new BBox(BRect(0, 50, 300, 150), "box");
		AddChild(box);
		check = new BCheckBox(BRect(10, 10, 150, 30), "check", "c・小文字", new BMessage('chek'));
		box->AddChild(check);
		radio = new BRadioButton(BRect(10, 35, 150, 55), "radio", "S・選択", new BMessage('radi'));
		box->AddChild(radio);
		first = new BButton(BRect(10, 60, 100, 84), "first", "X・最初", new BMessage('frst'));
		box->AddChild(first);
		// Shares the letter X with the button above. That one sits deeper, inside the box, but the
		// box was added earlier, so a search in child order meets it first.
		second = new BButton(BRect(10, 160, 100, 184), "second", "X・二番目", new BMessage('scnd'));
		AddChild(second);
		browse =
		    new BButton(BRect(210, 160, 300, 184), "browse", "B・参照 ...", new BMessage('dflt'));
		AddChild(browse);
	}

	void ShortCutDown(long rawChar, long key) override
	{
		// Logged before the base class acts, so a key that matches no label still shows that it
		// arrived. The number is the raw character, such as 114 for r.
		sLog.Add("shortcut " + std::to_string(rawChar));
		TKVLDlgView::ShortCutDown(rawChar, key);
	}

	BTextControl* field;
	BButton* ok;
	BCheckBox* check;
	BRadioButton* radio;
	BButton* first;
	BButton* second;
	BButton* browse;
};

class ShortcutWin : public TKVLDlgWin
{
public:
	ShortcutWin(bool withDefault)
	    : TKVLDlgWin(BRect(100, 100, 499, 299), "shortcuts", B_TITLED_WINDOW, 0)
	{
		view = new ShortcutView;
		AddMainChild(view);
		if (withDefault)
			view->browse->MakeDefault(true);
		// Comes after AddMainChild because a view can only take the focus once it belongs to a
		// window.
		view->field->MakeFocus(true);
	}

	void MessageReceived(BMessage* message) override
	{
		// Controls with no target of their own send their message to the window, so each
		// invocation ends up here as one log entry.
		switch (message->what) {
		case 'okay':
			// Stored before the code is logged, so a test that has seen "okay" in the log can rely
			// on the time. Atomic, because the test reads it from another thread.
			okayAt = system_time();
			[[fallthrough]];
		case 'chek':
		case 'radi':
		case 'frst':
		case 'scnd':
		case 'dflt':
		case 'menu':
			sLog.Add(code_name(message->what));
			break;
		case 'done':
		case 'don2':
			// The number keeps the markers of successive Settle calls apart: "done 1", "don2 1",
			// "done 2".
			sLog.Add(code_name(message->what) + " " + std::to_string(message->GetInt32("n", 0)));
			break;
		default:
			TKVLDlgWin::MessageReceived(message);
			break;
		}
	}

	ShortcutView* view;
	std::atomic<bigtime_t> okayAt{0};
};

class ShortcutLabelTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		test_app();
		sLog.Clear();
	}

	void TearDown() override
	{
		// The window stays null if a test ends before Open.
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
	}

	ShortcutWin* Open(bool withDefault = true)
	{
		fWindow = new ShortcutWin(withDefault);
		fWindow->Show();
		// The browse button is the last child added, so once it has a widget the others are
		// expected to be there too. The extra 100 ms lets showing and focus settle before keys are
		// sent.
		wait_for([&] { return view_widget(fWindow->view->browse) != nullptr; });
		pump(100000);
		return fWindow;
	}

	// Waits until everything the window did for the keys so far is done;
	// what a handler posts lands before the second marker.
	void Settle()
	{
		// A fresh number for each call, since the log may still hold markers from the one before
		// and the wait would end too early.
		std::string n = std::to_string(++fSettled);
		BMessage done('done');
		done.AddInt32("n", fSettled);
		fWindow->PostMessage(&done);
		ASSERT_TRUE(wait_for([&] { return sLog.Has("done " + n); }));
		done.what = 'don2';
		fWindow->PostMessage(&done);
		ASSERT_TRUE(wait_for([&] { return sLog.Has("don2 " + n); }));
	}

	// Gives only the codes of messages the controls or the menu sent. The prefix "don" drops both
	// markers, so no new message code may start with these letters.
	std::vector<std::string> Codes()
	{
		std::vector<std::string> codes;
		for (const std::string& event : sLog.Events()) {
			if (event.rfind("shortcut ", 0) != 0 && event.rfind("don", 0) != 0)
				codes.push_back(event);
		}
		return codes;
	}

	ShortcutWin* fWindow = nullptr;
	int32 fSettled = 0;
};

} // namespace

TEST_F(ShortcutLabelTest, ControlLetterPressesTheButtonFor50msThenInvokesIt)
{
	ShortcutWin* window = Open();
	QPushButton* button = nullptr;
	wait_for([&] { return (button = qobject_cast<QPushButton*>(view_widget(window->view->ok))); });
	ASSERT_NE(button, nullptr);
	std::atomic<bool> seenDown{false};
	// Samples the button every 5 ms while wait_for runs the display loop, so a press held for 50
	// ms is met several times. The flag stays set once the button was seen down.
	QTimer sampler;
	QObject::connect(&sampler, &QTimer::timeout, [&] {
		if (button->isDown())
			seenDown = true;
	});
	sampler.start(5);
	// Taken before the key is sent, so the difference to okayAt spans the whole hold of at least
	// 50000 microseconds.
	bigtime_t pressed = system_time();
	press_key(window, Qt::Key_R, Qt::ControlModifier);
	ASSERT_TRUE(wait_for([&] { return sLog.Has("okay"); }));
	EXPECT_GE(window->okayAt - pressed, 50000);
	EXPECT_TRUE(seenDown) << "the button was never drawn pressed";
	pump(50000);
	EXPECT_FALSE(button->isDown());
	// 114 is the lower-case r, although the label carries a capital R.
	EXPECT_TRUE(sLog.Has("shortcut 114"));
}

TEST_F(ShortcutLabelTest, PlainLetterTypesIntoTheFocusedField)
{
	ShortcutWin* window = Open();
	press_key(window, Qt::Key_R);
	Settle();
	EXPECT_TRUE(Codes().empty());
	EXPECT_FALSE(sLog.Has("shortcut 114"));
	std::string text;
	// Polled, because the typed text reaches the model on the window's thread some time after the
	// key. It is read under the window's lock.
	ASSERT_TRUE(wait_for([&] {
		locked(window, [&] { text = window->view->field->Text(); });
		return text == "r";
	})) << text;
}

TEST_F(ShortcutLabelTest, CheckBoxToggles_RadioIsSet_FieldTakesFocus_NoMessages)
{
	ShortcutWin* window = Open();
	press_key(window, Qt::Key_C, Qt::ControlModifier);
	Settle();
	// Starts at a value no check box has, so a failed lock can't pass for a result.
	int32 value = -1;
	bool focused = false;
	locked(window, [&] {
		value = window->view->check->Value();
		focused = window->CurrentFocus() == window->view->check;
	});
	EXPECT_EQ(value, 1) << "a lower-case label letter matches too";
	EXPECT_TRUE(focused);
	// The same key again turns the box from 1 back to 0.
	press_key(window, Qt::Key_C, Qt::ControlModifier);
	Settle();
	locked(window, [&] { value = window->view->check->Value(); });
	EXPECT_EQ(value, 0);

	press_key(window, Qt::Key_S, Qt::ControlModifier);
	Settle();
	locked(window, [&] {
		value = window->view->radio->Value();
		focused = window->CurrentFocus() == window->view->radio;
	});
	EXPECT_EQ(value, 1);
	EXPECT_TRUE(focused);

	press_key(window, Qt::Key_D, Qt::ControlModifier);
	Settle();
	// The focus belongs to the text view inside the control, not to the control itself, so that is
	// what gets compared.
	locked(window,
	       [&] { focused = window->CurrentFocus() == (BView*)window->view->field->TextView(); });
	EXPECT_TRUE(focused) << "the focus is in the text field";
	// The display's own focus follows: typing lands in the field.
	ASSERT_TRUE(wait_for(
	    [&] { return qobject_cast<QLineEdit*>(window_widget(window)->focusWidget()) != nullptr; }));
	pump(50000);
	press_key(window, Qt::Key_Q);
	std::string text;
	EXPECT_TRUE(wait_for([&] {
		locked(window, [&] { text = window->view->field->Text(); });
		return text == "q";
	})) << text;
	// The message is built only when the check fails, and then Codes() has a first element.
	EXPECT_TRUE(Codes().empty()) << Codes()[0];
}

TEST_F(ShortcutLabelTest, NestedControlIsFoundAndTheFirstOfTwoLettersWins)
{
	ShortcutWin* window = Open();
	press_key(window, Qt::Key_X, Qt::ControlModifier);
	Settle();
	EXPECT_EQ(Codes(), std::vector<std::string>{"frst"});
}

TEST_F(ShortcutLabelTest, EnterPressesTheFocusedButtonElseTheDefault)
{
	ShortcutWin* window = Open();
	press_key(window, Qt::Key_Return);
	Settle();
	// The text field has the focus, so Enter falls through to the default button.
	EXPECT_EQ(Codes(), std::vector<std::string>{"dflt"});

	sLog.Clear();
	locked(window, [&] { window->view->ok->MakeFocus(true); });
	// The focus was set in the model; the display needs time to follow, and press_key sends the
	// key to the widget that has the display's focus.
	pump(100000);
	press_key(window, Qt::Key_Return);
	Settle();
	EXPECT_EQ(Codes(), std::vector<std::string>{"okay"}) << "pressed once, not also by the widget";
}

TEST_F(ShortcutLabelTest, EnterWithoutDefaultButtonDoesNothing)
{
	ShortcutWin* window = Open(false);
	press_key(window, Qt::Key_Return);
	Settle();
	// Enter arrives as 10, a line feed, not as 13. The key reaches the view, yet with no default
	// button nothing is invoked.
	EXPECT_TRUE(sLog.Has("shortcut 10"));
	EXPECT_TRUE(Codes().empty());
}

TEST_F(ShortcutLabelTest, EscapeAndFunctionKeysReachTheViewAndChangeNothing)
{
	ShortcutWin* window = Open();
	press_key(window, Qt::Key_Escape);
	press_key(window, Qt::Key_F1);
	Settle();
	EXPECT_TRUE(sLog.Has("shortcut 27"));
	// F1 arrives as 16, the code of B_FUNCTION_KEY.
	EXPECT_TRUE(sLog.Has("shortcut 16"));
	EXPECT_TRUE(Codes().empty());
	int32 check = -1, radio = -1;
	locked(window, [&] {
		check = window->view->check->Value();
		radio = window->view->radio->Value();
	});
	EXPECT_EQ(check, 0);
	EXPECT_EQ(radio, 0);
}

TEST_F(ShortcutLabelTest, MenuShortcutWinsOverTheLabelLetter)
{
	ShortcutWin* window = Open();
	// Registered for the command key, which the Control press below stands for. The window takes
	// the key first, so the view's ShortCutDown isn't called and the R button stays unpressed.
	locked(window, [&] { window->AddShortcut('r', B_COMMAND_KEY, new BMessage('menu')); });
	press_key(window, Qt::Key_R, Qt::ControlModifier);
	Settle();
	EXPECT_EQ(Codes(), std::vector<std::string>{"menu"});
	EXPECT_FALSE(sLog.Has("shortcut 114"));
}
