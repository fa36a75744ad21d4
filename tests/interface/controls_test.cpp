// Controls as the display's widgets: user activity comes back to the window
// thread as SetValue() and Invoke(); text typed is the model's text there.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest/QTest>

#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <RadioButton.h>
#include <ScrollBar.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "controls_TestUtil.h"

namespace
{

// RecordingView hands any code whose first character is '_' to BView without recording it, so the
// codes used here must start with something else.
const uint32 kClicked = 'clik';
const uint32 kEdited = 'edit';
const uint32 kEntered = 'entr';

// Stands in as the scroll bar's target. It draws and handles nothing itself, so a change of its
// Bounds() origin is the scrolling the test looks for.
class ScrolledView : public BView
{
public:
	ScrolledView(BRect frame) : BView(frame, "scrolled", B_FOLLOW_NONE, B_WILL_DRAW) {}
};

} // namespace

TEST(ControlsTest, ButtonClickInvokesOnTheWindowThread)
{
	test_app();
	BWindow* window = new BWindow(BRect(50, 50, 349, 149), "buttons", B_TITLED_WINDOW, 0);
	// One recorder fills the window and is both the parent of the controls and their target, so a
	// single list holds what they send, in order of arrival.
	RecordingView* target = new RecordingView(window->Bounds());
	window->AddChild(target);
	BButton* button = new BButton(BRect(10, 10, 90, 34), "ok", "R・了解", new BMessage(kClicked));
	BButton* silent = new BButton(BRect(100, 10, 180, 34), "none", "B・参照 ...", NULL);
	target->AddChild(button);
	target->AddChild(silent);
	button->SetTarget(target);
	button->MakeDefault(true);
	window->Show();

	QPushButton* widget = wait_widget<QPushButton>(button);
	ASSERT_NE(widget, nullptr);
	EXPECT_EQ(widget->text(), QString::fromUtf8("R・了解"));
	EXPECT_TRUE(widget->isDefault());
	QTest::mouseClick(widget, Qt::LeftButton);
	// This button was built with a NULL message, so its click has nothing to send and the count
	// below stays at one.
	QTest::mouseClick(wait_widget<QPushButton>(silent), Qt::LeftButton);
	ASSERT_TRUE(wait_for([&] { return target->Count(kClicked) == 1; }));

	// Messages() returns a copy of the list made under its lock. The element is copied out in
	// turn, because that temporary is gone at the end of the statement.
	Received click = target->Messages().at(0);
	EXPECT_EQ(click.thread, window->Thread());
	EXPECT_EQ(click.message.GetPointer("source", nullptr), (const void*)button);
	EXPECT_TRUE(click.message.HasInt64("when"));
	EXPECT_EQ(window->DefaultButton(), button);

	// A disabled button sends nothing; its label change reaches the widget.
	locked(window, [&] {
		button->SetEnabled(false);
		button->SetLabel("O・OK");
	});
	EXPECT_TRUE(wait_for([&] { return !widget->isEnabled() && widget->text() == "O・OK"; }));
	QTest::mouseClick(widget, Qt::LeftButton);
	// Something that does not happen cannot be waited for. 'sync' is posted after the click on the
	// disabled button, and once it has been recorded a count still at 1 shows that the click sent
	// nothing.
	locked(window, [&] { window->PostMessage('sync', target); });
	ASSERT_TRUE(wait_for([&] { return target->Count('sync') == 1; }));
	EXPECT_EQ(target->Count(kClicked), 1u);
	// Quit() has to be called with the window locked. It takes the window and its views away, so
	// button, target and widget must not be used after it.
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(ControlsTest, TypedAndInputMethodTextIsTheModelsText)
{
	test_app();
	BWindow* window = new BWindow(BRect(50, 50, 349, 149), "text", B_TITLED_WINDOW, 0);
	RecordingView* target = new RecordingView(window->Bounds());
	window->AddChild(target);
	BTextControl* control = new BTextControl(BRect(0, 24, 200, 43), "TxtCtrlDest", "D・解凍先：",
	                                         "/tmp", new BMessage(kEntered));
	control->SetDivider(61);
	control->SetModificationMessage(new BMessage(kEdited));
	target->AddChild(control);
	control->SetTarget(target);
	window->Show();

	QLineEdit* field = wait_widget<QLineEdit>(control->TextView());
	ASSERT_NE(field, nullptr);
	EXPECT_EQ(field->text(), "/tmp");
	// The divider is the x offset inside the control at which the label ends and the text field
	// starts, so the line edit's left edge must be the 61 set above.
	EXPECT_EQ(field->geometry().left(), 61);

	locked(window, [&] {
		control->MakeFocus(true);
		// With "/tmp" selected, the first key typed replaces the whole text instead of being added
		// to it. The wait below makes sure the widget has the selection before keys are sent.
		control->TextView()->SelectAll();
	});
	ASSERT_TRUE(wait_for([&] { return field->hasSelectedText(); }));
	// Traced through: '/' replaces the selection, 'x' gives "/x", Backspace leaves "/", and "ab"
	// makes it "/ab".
	QTest::keyClicks(field, "/x");
	QTest::keyClick(field, Qt::Key_Backspace);
	QTest::keyClicks(field, "ab");
	// Keys arrive once the window thread has handed them back.
	ASSERT_TRUE(wait_for([&] { return field->text() == "/ab"; })) << field->text().toStdString();
	// Input-method text goes to the widget at once, as a commit.
	QInputMethodEvent compose;
	// A commit string goes in at the cursor. The wait for "/ab" has to come first, or keys still
	// on their way through the window thread could land behind the committed text.
	compose.setCommitString(QString::fromUtf8("日本語"));
	QCoreApplication::sendEvent(field, &compose);

	const std::string expected = "/ab日本語";
	ASSERT_TRUE(wait_for([&] { return field->text().toStdString() == expected; }))
	    << field->text().toStdString();
	// The model catches up on its own thread.
	std::string model;
	// Each poll takes the lock just long enough to copy the text and compares the copy afterwards.
	// model lives outside the lambda so that a failure prints the last text seen.
	ASSERT_TRUE(wait_for([&] {
		locked(window, [&] { model = control->Text(); });
		return model == expected;
	})) << model;
	EXPECT_EQ(window->CurrentFocus(), control->TextView());
	// Five keys and one commit changed the text. A lower bound is checked instead of an exact
	// number, so changes may share a message.
	EXPECT_GE(target->Count(kEdited), 4u);

	// Enter commits: the control's own message goes out once.
	QTest::keyClick(field, Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return target->Count(kEntered) == 1; }));
	for (const Received& r : target->Messages())
		EXPECT_EQ(r.thread, window->Thread());

	// And the model's text reaches the widget.
	locked(window, [&] { control->SetText("新規書庫"); });
	EXPECT_TRUE(wait_for([&] { return field->text() == QString::fromUtf8("新規書庫"); }));
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(ControlsTest, CheckBoxesToggleAndOneRadioButtonPerParentIsOn)
{
	test_app();
	BWindow* window = new BWindow(BRect(50, 50, 349, 199), "choices", B_TITLED_WINDOW, 0);
	RecordingView* target = new RecordingView(window->Bounds());
	window->AddChild(target);
	BCheckBox* check =
	    new BCheckBox(BRect(10, 10, 150, 29), "check", "J・純粋", new BMessage('chk '));
	target->AddChild(check);
	check->SetTarget(target);
	BRadioButton* radios[3];
	for (int i = 0; i < 3; i++) {
		// 'rad0' + i changes the last character of the code, giving 'rad0', 'rad1' and 'rad2', so
		// a message tells which button sent it. The rows are 20 apart: tops at 40, 60 and 80.
		radios[i] = new BRadioButton(BRect(10, 40 + 20 * i, 150, 59 + 20 * i), "radio", "R・選択",
		                             new BMessage('rad0' + i));
		target->AddChild(radios[i]);
		radios[i]->SetTarget(target);
	}
	// Another parent's radio button is not one of them.
	BBox* box = new BBox(BRect(160, 10, 290, 100), "box");
	target->AddChild(box);
	BRadioButton* other = new BRadioButton(BRect(5, 5, 120, 24), "other", "O・他", NULL);
	box->AddChild(other);
	// Turned on before radios[0], so that if the two parents were treated as one group, the next
	// line would turn this one off and the otherValue check would fail.
	other->SetValue(B_CONTROL_ON);
	radios[0]->SetValue(B_CONTROL_ON);
	window->Show();

	QCheckBox* checkWidget = wait_widget<QCheckBox>(check);
	QRadioButton* radioWidgets[3];
	for (int i = 0; i < 3; i++)
		radioWidgets[i] = wait_widget<QRadioButton>(radios[i]);
	ASSERT_TRUE(checkWidget && radioWidgets[0] && radioWidgets[1] && radioWidgets[2]);
	EXPECT_TRUE(radioWidgets[0]->isChecked());

	// On the mark, where the widget takes clicks.
	const QPoint mark(8, 10);
	QTest::mouseClick(checkWidget, Qt::LeftButton, Qt::NoModifier, mark);
	QTest::mouseClick(radioWidgets[1], Qt::LeftButton, Qt::NoModifier, mark);
	// Clicking the one that is on keeps it on and invokes again.
	QTest::mouseClick(radioWidgets[1], Qt::LeftButton, Qt::NoModifier, mark);
	// Radio button 1 is clicked twice and the check box once. Waiting for all three messages means
	// the values read next are the final ones.
	ASSERT_TRUE(wait_for([&] { return target->Count('rad1') == 2 && target->Count('chk ') == 1; }));
	int32 values[3], checkValue = 0, otherValue = 0;
	// All values are read under one lock, so they describe a single state of the model and not a
	// change half done.
	locked(window, [&] {
		for (int i = 0; i < 3; i++)
			values[i] = radios[i]->Value();
		checkValue = check->Value();
		otherValue = other->Value();
	});
	EXPECT_EQ(checkValue, B_CONTROL_ON);
	EXPECT_EQ(values[0], B_CONTROL_OFF);
	EXPECT_EQ(values[1], B_CONTROL_ON);
	EXPECT_EQ(values[2], B_CONTROL_OFF);
	EXPECT_EQ(otherValue, B_CONTROL_ON);
	EXPECT_TRUE(
	    wait_for([&] { return !radioWidgets[0]->isChecked() && radioWidgets[1]->isChecked(); }));
	// The check box was clicked first, so the last message is from the second click on radio
	// button 1. It must carry the value on, not off as a toggle would.
	EXPECT_EQ(target->Messages().back().message.GetInt32("be:value", -1), B_CONTROL_ON);

	// Turning one on from the model turns its siblings' widgets off.
	locked(window, [&] { radios[2]->SetValue(B_CONTROL_ON); });
	EXPECT_TRUE(
	    wait_for([&] { return radioWidgets[2]->isChecked() && !radioWidgets[1]->isChecked(); }));
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(ControlsTest, StringViewsAndScrollBarsShowTheModel)
{
	test_app();
	BWindow* window = new BWindow(BRect(50, 50, 349, 199), "views", B_TITLED_WINDOW, 0);
	BView* back = new BView(window->Bounds(), "back", B_FOLLOW_ALL_SIDES, 0);
	window->AddChild(back);
	BStringView* name = new BStringView(BRect(50, 20, 230, 32), "StrViewAppName", NULL);
	name->SetAlignment(B_ALIGN_CENTER);
	back->AddChild(name);
	ScrolledView* scrolled = new ScrolledView(BRect(0, 40, 99, 139));
	back->AddChild(scrolled);
	BScrollBar* bar = new BScrollBar(BRect(100, 40, 113, 139), "bar", scrolled, 0, 400, B_VERTICAL);
	back->AddChild(bar);
	// The two steps are the small and the large one. The small step is checked as singleStep(),
	// while the page step follows the proportion and not the 90 given here.
	bar->SetSteps(10, 90);
	bar->SetProportion(0.2f);
	window->Show();

	QLabel* label = wait_widget<QLabel>(name);
	QScrollBar* scroll = wait_widget<QScrollBar>(bar);
	ASSERT_TRUE(label && scroll);
	EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
	EXPECT_EQ(scroll->maximum(), 400);
	EXPECT_EQ(scroll->singleStep(), 10);
	// Qt sizes the thumb as page step over range plus page step. For a proportion of 0.2 on a
	// range of 400 that takes 100, since 100 / (400 + 100) = 0.2.
	EXPECT_EQ(scroll->pageStep(), 100);

	locked(window, [&] {
		name->SetText("ヴィントロアーカイバ");
		name->SetAlignment(B_ALIGN_RIGHT);
	});
	EXPECT_TRUE(wait_for([&] {
		return label->text() == QString::fromUtf8("ヴィントロアーカイバ") &&
		       (label->alignment() & Qt::AlignRight);
	}));

	// The user moves the bar: the target view scrolls on the window thread.
	scroll->setValue(120);
	// Starts at a value no scrolling within 0 to 400 can give, so a failed wait that never got the
	// lock is told apart from a view still at the top.
	float top = -1;
	ASSERT_TRUE(wait_for([&] {
		locked(window, [&] { top = scrolled->Bounds().top; });
		return top == 120;
	})) << top;
	float value = 0;
	locked(window, [&] {
		value = bar->Value();
		// 1000 is beyond the range of 0 to 400, so the widget must end at 400. The value is read
		// before this under the same lock, so it is still the user's 120.
		bar->SetValue(1000);
	});
	EXPECT_EQ(value, 120);
	EXPECT_TRUE(wait_for([&] { return scroll->value() == 400; }));
	ASSERT_TRUE(window->Lock());
	window->Quit();
}
