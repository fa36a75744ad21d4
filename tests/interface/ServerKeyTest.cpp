// Keys from the display: their messages, and text fields that get their keys
// back from the window thread.
#include <gtest/gtest.h>

#include <atomic>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <AppDefs.h>
#include <MessageFilter.h>
#include <View.h>
#include <Window.h>

#include "ServerPrivate.h"
#include "ServerProtocol.h"
#include "ServerView.h"
#include "TestApp.h"
#include "ViewPrivate.h"

using namespace BPrivate::server;

namespace
{

// Qt key events are turned into B_KEY_DOWN messages, and a native text field gets its keys back
// after the window thread has seen them. The first test runs a table of events through
// MakeKeyMessage. The second follows the round trip: the routed widget holds a key back, the
// window's filter sees its message, and the view's KeyDown returns the token with ReplayKey, which
// lets the widget insert the text. A key that the filter skips is not replayed.
struct KeyCase {
	const char* name;
	int key;
	Qt::KeyboardModifiers modifiers;
	const char* text;
	int32 rawChar;
	int32 keyCode; // -1: not checked
	uint32 modifierBits;
	// Null marks an event that must give no message at all.
	const char* bytes;
};

using RoutedLineEdit = RoutedEditor<QLineEdit>;

// A native text field kind in miniature: keys go back to the widget.
class FieldView : public BView
{
public:
	FieldView() : BView(BRect(0, 0, 99, 19), "field", B_FOLLOW_NONE, B_NAVIGABLE) {}

	void KeyDown(const char*, int32) override
	{
		int32 token;
		// The token stands for the key event held on the display side. A message without one has
		// nothing to replay.
		if (Window()->CurrentMessage()->FindInt32(B_SERVER_KEY_TOKEN_FIELD, &token) == B_OK)
			ReplayKey(BView::Private(this).ServerId(), token);
	}

protected:
	bool CreateNativeWidget(const ViewPlace& place) override
	{
		server_id id = BView::Private(this).ServerId();
		// Widgets belong to the display thread, so the work is posted there. The lambda copies
		// place and id, because it may run after this call has returned.
		Post([=] {
			// The parent is looked up when the lambda runs, since it may be gone by then.
			QWidget* parent = WidgetFor(place.parent);
			if (parent == nullptr)
				return;
			auto* field = new RoutedLineEdit(id, parent);
			field->setGeometry(ToQRect(place.frame));
			// From here on WidgetFor(id) finds the field, which is what the test waits for.
			Register(id, field, place.target, place.window);
			field->show();
		});
		// True is returned before the widget exists; its creation is still queued.
		return true;
	}
};

class DropX : public BMessageFilter
{
public:
	DropX() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 rawChar = 0;
		message->FindInt32("raw_char", &rawChar);
		// Skipping 'x' stops it before KeyDown, so its token is not replayed and the field ends
		// with "ab".
		return rawChar == 'x' ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE;
	}
};

} // namespace

TEST(ServerKeyTest, KeyEventsBecomeKeyMessages)
{
	test_app();
	// The Control key counts as both Control and Command, so shortcuts on B_COMMAND_KEY answer to
	// it; the left-hand bits are set as well.
	const uint32 ctrl = B_CONTROL_KEY | B_COMMAND_KEY | B_LEFT_CONTROL_KEY | B_LEFT_COMMAND_KEY;
	const uint32 shift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
	const KeyCase cases[] = {
	    {"letter", Qt::Key_A, Qt::NoModifier, "a", 'a', -1, 0, "a"},
	    {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", 'a', -1, shift, "A"},
	    {"ctrl letter", Qt::Key_O, Qt::ControlModifier, "\x0f", 'o', -1, ctrl, "\x0f"},
	    {"enter", Qt::Key_Return, Qt::NoModifier, "\r", B_ENTER, -1, 0, "\n"},
	    {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", B_ESCAPE, -1, 0, "\x1b"},
	    {"function key", Qt::Key_F5, Qt::NoModifier, "", B_FUNCTION_KEY, B_F5_KEY, 0, "\x10"},
	    {"arrow", Qt::Key_Left, Qt::NoModifier, "", B_LEFT_ARROW, -1, 0, "\x1c"},
	    {"unknown key", Qt::Key_unknown, Qt::NoModifier, "", 0, -1, 0, nullptr},
	};
	for (const KeyCase& c : cases) {
		QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
		BMessage message;
		bool made = MakeKeyMessage(&event, &message);
		// Nothing else in the message is worth checking when none should have been made.
		if (c.bytes == nullptr) {
			EXPECT_FALSE(made) << c.name;
			continue;
		}
		ASSERT_TRUE(made) << c.name;
		EXPECT_EQ(message.what, uint32(B_KEY_DOWN)) << c.name;
		EXPECT_EQ(message.GetInt32("raw_char", -1), c.rawChar) << c.name;
		// Here -1 in the table means the key code is left open; the function key is the case that
		// pins it.
		if (c.keyCode >= 0) {
			EXPECT_EQ(message.GetInt32("key", -1), c.keyCode) << c.name;
		}
		// Modifiers are stored as int32, so the cast makes them comparable with the unsigned mask.
		EXPECT_EQ(uint32(message.GetInt32("modifiers", -1)), c.modifierBits) << c.name;
		EXPECT_STREQ(message.GetString("bytes", ""), c.bytes) << c.name;
	}

	// A character beyond ASCII keeps its UTF-8 bytes.
	QKeyEvent kana(QEvent::KeyPress, 0x3042, Qt::NoModifier, QString::fromUtf8("あ"));
	BMessage message;
	ASSERT_TRUE(MakeKeyMessage(&kana, &message));
	EXPECT_STREQ(message.GetString("bytes", ""), "あ");

	// A lone modifier is no key for the kits.
	QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
	EXPECT_FALSE(MakeKeyMessage(&control, &message));
}

TEST(ServerKeyTest, TextFieldKeysPassTheWindowThreadFirst)
{
	test_app();
	BWindow* window = new BWindow(BRect(10, 10, 209, 109), "field", B_TITLED_WINDOW, 0);
	FieldView* view = new FieldView;
	window->AddChild(view);
	window->AddCommonFilter(new DropX);
	window->Show();
	server_id id = BView::Private(view).ServerId();
	QLineEdit* field = nullptr;
	ASSERT_TRUE(wait_for([&] {
		// Null until the posted creation has run, which wait_for allows by running the display
		// loop.
		field = dynamic_cast<QLineEdit*>(WidgetFor(id));
		return field != nullptr;
	}));

	for (const char* letter : {"a", "x", "b"}) {
		// Letters have consecutive Qt key codes: for "x" the offset is 23, which gives Qt::Key_X.
		QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter[0] - 'a'), Qt::NoModifier,
		                QString::fromLatin1(letter));
		// sendEvent returns after the widget has handled the event, with no turn of the display
		// loop in between, so no replayed key can have arrived yet.
		QCoreApplication::sendEvent(field, &press);
	}
	// Nothing reaches the field before the window thread has seen it.
	EXPECT_EQ(field->text(), QString());
	// Running the loop delivers the replayed keys; "ab" shows that their order survives the
	// detour.
	EXPECT_TRUE(wait_for([&] { return field->text() == "ab"; })) << field->text().toStdString();
	ASSERT_TRUE(window->Lock());
	window->Quit();
}
