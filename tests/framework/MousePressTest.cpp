// A framework view sorts presses into press, click, double click and drag.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <AppDefs.h>
#include <Message.h>

#include "FrameworkTestUtil.h"
#include "TKVLView.h"
#include "TKVLWin.h"

namespace
{

// Written by the hooks on the window's thread and read by the test on the main thread, hence the
// locked log. SetUp empties it, because it outlives each test.
EventLog sLog;

class HookView : public korvel::TKVLView
{
public:
	HookView() : TKVLView(BRect(0, 0, 199, 149), "hooks", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

	void MouseClickLeftDouble(BPoint where) override { Add("ClickLeftDouble", where); }
	void MouseClickLeftSingle(BPoint where) override { Add("ClickLeftSingle", where); }
	void MouseClickRightDouble(BPoint where) override { Add("ClickRightDouble", where); }
	void MouseClickRightSingle(BPoint where) override { Add("ClickRightSingle", where); }
	void MouseDownLeft(BPoint where) override { Add("DownLeft", where); }
	void MouseDownRight(BPoint where) override { Add("DownRight", where); }
	void MouseDragLeft(BPoint where) override { Add("DragLeft", where); }
	void MouseDragRight(BPoint where) override { Add("DragRight", where); }

	// The marker posted by Hooks() ends here. Messages to one window are handled in order, so once
	// "done" is logged, the presses queued before it have been handled.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'done') {
			sLog.Add("done");
			return;
		}
		TKVLView::MessageReceived(message);
	}

private:
	// Coordinates are cut to whole pixels: a left press at (30, 40) is logged as "DownLeft 30,40".
	void Add(const char* hook, BPoint where)
	{
		sLog.Add(std::string(hook) + " " + std::to_string(int(where.x)) + "," +
		         std::to_string(int(where.y)));
	}
};

class MousePressTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		test_app();
		sLog.Clear();
		fWindow = new korvel::TKVLWin(BRect(100, 100, 299, 249), "mouse", B_TITLED_WINDOW, 0);
		fView = new HookView;
		fWindow->AddMainChild(fView);
		fWindow->Show();
		// The widget appears only after the display has handled Show, so it is polled for; events
		// sent earlier would have no target.
		ASSERT_TRUE(
		    wait_for([&] { return (fCanvas = view_widget(fView)) && fCanvas->isVisible(); }));
		pump(50000);
	}

	void TearDown() override
	{
		// Quit needs the lock and destroys the window together with its view, so no Unlock
		// follows.
		if (fWindow->Lock())
			fWindow->Quit();
	}

	// The held buttons describe the state after the event: the button itself on a press, none on a
	// release. A move carries no button of its own. The event goes straight to the canvas, so the
	// real pointer is not involved.
	void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
	{
		QPointF global = fCanvas->mapToGlobal(QPointF(at));
		QMouseEvent event(type, QPointF(at), global, button, held, Qt::NoModifier);
		QApplication::sendEvent(fCanvas, &event);
	}

	// Returns the hooks called so far, without the marker. The log isn't emptied here, so a second
	// call in the same test needs sLog.Clear() first, or the old "done" would end the wait at
	// once.
	std::vector<std::string> Hooks()
	{
		BMessage done('done');
		fWindow->PostMessage(&done, fView);
		EXPECT_TRUE(wait_for([] { return sLog.Has("done"); }));
		std::vector<std::string> hooks = sLog.Events();
		hooks.pop_back();
		return hooks;
	}

	// A message as the display posts it, for combinations a test cannot press.
	void PostPress(int32 buttons, int32 clicks)
	{
		BMessage press(B_MOUSE_DOWN);
		press.AddPoint("where", BPoint(20, 20));
		press.AddInt32("buttons", buttons);
		press.AddInt32("clicks", clicks);
		press.AddInt32("modifiers", 0);
		fWindow->PostMessage(&press, fView);
	}

	korvel::TKVLWin* fWindow = nullptr;
	HookView* fView = nullptr;
	QWidget* fCanvas = nullptr;
};

} // namespace

TEST_F(MousePressTest, PressAndReleaseInPlaceIsAClick)
{
	Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(30, 40));
	pump(100000);
	// After 100 ms with the button still down there must be no click yet.
	EXPECT_EQ(sLog.Events(), std::vector<std::string>{"DownLeft 30,40"}) << "waits for the release";
	Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(30, 40));
	EXPECT_EQ(Hooks(), (std::vector<std::string>{"DownLeft 30,40", "ClickLeftSingle 30,40"}));
}

TEST_F(MousePressTest, RightPressAndReleaseIsARightClick)
{
	Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(50, 60));
	pump(60000);
	Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(50, 60));
	EXPECT_EQ(Hooks(), (std::vector<std::string>{"DownRight 50,60", "ClickRightSingle 50,60"}));
}

TEST_F(MousePressTest, MovingWhilePressedIsADragFromThePressPoint)
{
	Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(30, 40));
	pump(60000);
	// A single pixel of movement is enough for a drag. The hook gets the press point 30,40, not
	// 31,40, and the release adds no click.
	Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(31, 40));
	pump(60000);
	Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(31, 40));
	EXPECT_EQ(Hooks(), (std::vector<std::string>{"DownLeft 30,40", "DragLeft 30,40"}));
}

TEST_F(MousePressTest, DoubleClickGivesSingleThenDouble)
{
	// An earlier test's last press must not count as this one's first.
	pump(bigtime_t(QApplication::doubleClickInterval()) * 1000 + 100000);
	// The second press follows about 60 ms after the first and is sent as a plain press, not as
	// Qt's double-click event. It yields only the double-click hook, with no second DownLeft.
	Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(30, 40));
	pump(30000);
	Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(30, 40));
	pump(30000);
	Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(30, 40));
	pump(30000);
	Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(30, 40));
	EXPECT_EQ(Hooks(), (std::vector<std::string>{"DownLeft 30,40", "ClickLeftSingle 30,40",
	                                             "ClickLeftDouble 30,40"}));
}

TEST_F(MousePressTest, TripleClickAndBothButtonsCallNoClickHook)
{
	// Nothing is pressed on the display, so the buttons read back differ.
	PostPress(B_PRIMARY_MOUSE_BUTTON, 3);
	// A third click still reports the press, but neither a single nor a double click.
	EXPECT_EQ(Hooks(), std::vector<std::string>{"DownLeft 20,20"});
	sLog.Clear();
	PostPress(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON, 1);
	// With both buttons down, not even a press hook is called.
	EXPECT_TRUE(Hooks().empty());
}
