// Dialog windows: placement, hiding instead of closing, thread priorities,
// and the result message.
#include <gtest/gtest.h>

#include <Message.h>
#include <Screen.h>

#include "FrameworkTestUtil.h"
#include "KVLDefs.h"
#include "TKVLDlgView.h"
#include "TKVLDlgWin.h"

using korvel::TKVLDlgView;
using korvel::TKVLDlgWin;

namespace
{

// Tests dialog windows on the real display. LogWin notes two message codes in a shared log, which
// the tests poll because a window handles its messages on its own thread. The close box hides such
// a window and lowers its thread's priority, and Appear brings the same one back; the result
// message needs a dialog view to hold it and a target to go to. The tests lock a window before
// Quit, which deletes it.
EventLog sLog;

class LogWin : public TKVLDlgWin
{
public:
	LogWin(BRect frame) : TKVLDlgWin(frame, "dialog", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		// These two codes end here and do not reach the base class.
		if (message->what == 'rslt' || message->what == 'othr') {
			sLog.Add(message->what == 'rslt' ? "result" : "other");
			return;
		}
		TKVLDlgWin::MessageReceived(message);
	}
};

// Gives -1 for a thread that cannot be found, a value unlike the priorities it is compared with.
int32 priority_of(thread_id thread)
{
	thread_info info;
	if (get_thread_info(thread, &info) != B_OK)
		return -1;
	return info.priority;
}

} // namespace

TEST(DialogWindowTest, SetPosKeepsTheWindowInsideOrCentresIt)
{
	test_app();
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// When specified is true, a window past the right or bottom edge is pushed back to 5 short of
	// it: with a screen.right of 1919 and a width of 199, left becomes 1919 - 199 - 5 = 1715. Left
	// and top do not go below 0. Otherwise where is ignored and the window is centred: (1919 -
	// 199) * 0.5 = 860.
	struct Case {
		float width, height;
		bool specified;
		BPoint where;
		BPoint expected;
	} cases[] = {
	    {199, 99, true, BPoint(30, 40), BPoint(30, 40)},
	    {199, 99, true, BPoint(screen.right, screen.bottom),
	     BPoint(screen.right - 199 - 5, screen.bottom - 99 - 5)},
	    {199, 99, true, BPoint(-20, -30), BPoint(0, 0)},
	    {screen.Width() + 100, 99, true, BPoint(50, 50), BPoint(0, 50)},
	    {199, 99, false, BPoint(7, 7),
	     BPoint((screen.right - 199) * 0.5f, (screen.bottom - 99) * 0.5f)},
	    {screen.Width() + 100, screen.Height() + 100, false, BPoint(7, 7),
	     BPoint((screen.right - screen.Width() - 100) * 0.5f,
	            (screen.bottom - screen.Height() - 100) * 0.5f)},
	};
	for (const Case& c : cases) {
		TKVLDlgWin* window =
		    new TKVLDlgWin(BRect(0, 0, c.width, c.height), "placed", B_TITLED_WINDOW, 0);
		BPoint moved = window->SetPos(c.specified, c.where);
		EXPECT_EQ(moved, c.expected) << c.width << "x" << c.height << " at " << c.where.x;
		EXPECT_EQ(window->Frame().LeftTop(), c.expected);
		window->Lock();
		window->Quit();
	}
	EXPECT_LT(cases[5].expected.x, 0) << "a window larger than the screen is not clamped";
}

TEST(DialogWindowTest, CloseBoxHidesAndAppearShowsTheSameWindow)
{
	test_app();
	LogWin* window = new LogWin(BRect(50, 50, 249, 149));
	window->Show();
	ASSERT_TRUE(
	    wait_for([&] { return window_widget(window) && window_widget(window)->isVisible(); }));
	// Kept to show later that hiding and Appear leave the same thread running.
	thread_id thread = window->Thread();
	EXPECT_EQ(priority_of(thread), B_DISPLAY_PRIORITY);

	// The close box, through the display.
	window_widget(window)->close();
	ASSERT_TRUE(wait_for([&] { return window->IsHidden(); }));
	ASSERT_TRUE(wait_for([&] { return !window_widget(window)->isVisible(); }));
	EXPECT_EQ(priority_of(thread), B_LOW_PRIORITY);
	// Still there: it answers its messages.
	window->PostMessage('othr');
	ASSERT_TRUE(wait_for([] { return sLog.Has("other"); }));

	window->Appear();
	ASSERT_TRUE(wait_for([&] { return window_widget(window)->isVisible(); }));
	EXPECT_FALSE(window->IsHidden());
	EXPECT_EQ(priority_of(thread), B_DISPLAY_PRIORITY);
	EXPECT_EQ(window->Thread(), thread);
	// Appear on a shown window only brings it up: no second show level.
	window->Appear();
	// One Hide must be enough: had the second Appear counted another Show, the window would still
	// be visible.
	window->Hide();
	EXPECT_TRUE(window->IsHidden());
	EXPECT_EQ(priority_of(thread), B_LOW_PRIORITY);

	// Asked outside its loop, as the application quitting does, it agrees.
	ASSERT_TRUE(window->Lock());
	EXPECT_TRUE(window->QuitRequested());
	window->Quit();
}

TEST(DialogWindowTest, MessageNeedsADialogViewAndInvokeNeedsATarget)
{
	test_app();
	LogWin* window = new LogWin(BRect(50, 50, 249, 149));
	BMessage* kept = new BMessage('rslt');
	// A refused message stays the caller's, hence the delete below.
	EXPECT_EQ(window->SetMessage(kept), B_NO_INIT);
	EXPECT_EQ(window->Message(), nullptr);
	EXPECT_EQ(window->Invoke(kept), B_NO_INIT);
	delete kept;

	window->AddMainChild(new TKVLDlgView(BRect(0, 0, 199, 99), "v", B_FOLLOW_ALL_SIDES, 0));
	ASSERT_NE(window->DlgView(), nullptr);
	EXPECT_EQ(window->SetMessage(new BMessage('rslt')), B_OK);
	EXPECT_EQ(window->Message()->what, uint32('rslt'));
	// The message is stored by now, but there is no target yet.
	EXPECT_EQ(window->Invoke(), B_NO_INIT);
	window->SetTarget(window);
	window->Show();
	// Without an argument Invoke sends the stored message; one passed in, as below, goes in its
	// place.
	EXPECT_EQ(window->Invoke(), B_OK);
	ASSERT_TRUE(wait_for([] { return sLog.Has("result"); }));
	EXPECT_NE(window->Message(), nullptr) << "the stored message is not consumed";
	BMessage other('othr');
	EXPECT_EQ(window->Invoke(&other), B_OK);
	ASSERT_TRUE(wait_for([] { return sLog.Has("other"); }));
	window->Lock();
	window->Quit();
}

TEST(DialogWindowTest, MainChildThatIsNoDialogViewLeavesNoDialogView)
{
	test_app();
	TKVLDlgWin* window = new TKVLDlgWin(BRect(0, 0, 99, 99), "plain", B_TITLED_WINDOW, 0);
	korvel::TKVLView* plain = new korvel::TKVLView(BRect(0, 0, 99, 99), "p", 0, 0);
	window->AddMainChild(plain);
	// A plain TKVLView is accepted as main child, but DlgView stays null, and so SetMessage
	// refuses.
	EXPECT_EQ(window->MainChild(), plain);
	EXPECT_EQ(window->DlgView(), nullptr);
	EXPECT_EQ(window->SetMessage(new BMessage('x')), B_NO_INIT);
	window->Lock();
	window->Quit();
}
