// Views follow their parent's edges by their resizing modes.
#include <gtest/gtest.h>

#include <View.h>
#include <Window.h>

#include "TestApp.h"

namespace
{

// Resizing a window must move and stretch its views by their modes, at once for the thread that
// resizes and through the window thread for a window on display. The first test checks a table of
// modes, a nested pair of views and the size limits while it holds the window lock. The second
// shows a window, resizes it and runs the display loop until FrameResized reports the new size.
struct FollowCase {
	const char* name;
	uint32 mode;
	BRect expected;
};

class CountingView : public BView
{
public:
	// B_FRAME_EVENTS is needed for the FrameResized hook to be called.
	CountingView(BRect frame, uint32 mode) : BView(frame, "counting", mode, B_FRAME_EVENTS) {}
	void FrameResized(float width, float height) override
	{
		resized++;
		lastWidth = width;
		lastHeight = height;
	}
	int resized = 0;
	float lastWidth = 0, lastHeight = 0;
};

} // namespace

TEST(ResizingTest, ChildrenFollowTheWindowByTheirModes)
{
	test_app();
	const BRect start(10, 10, 59, 39);
	// The window grows by 100 by 50. A following right edge goes from 59 to 159 and a following
	// bottom from 39 to 89; centred views move by half the growth, from 10,10 to 60,35.
	const FollowCase cases[] = {
	    {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, start},
	    {"none", B_FOLLOW_NONE, start},
	    {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(110, 60, 159, 89)},
	    {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 159, 39)},
	    {"top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 59, 89)},
	    {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 159, 89)},
	    {"centred", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(60, 35, 109, 64)},
	};
	BWindow* window = new BWindow(BRect(50, 50, 249, 149), "resize", B_DOCUMENT_WINDOW, 0);
	std::vector<BView*> views;
	for (const FollowCase& c : cases) {
		BView* view = new BView(start, c.name, c.mode, 0);
		window->AddChild(view);
		views.push_back(view);
	}
	// A grandchild follows the parent that grows under it.
	BView* outer = new BView(BRect(0, 0, 99, 49), "outer", B_FOLLOW_ALL_SIDES, 0);
	CountingView* inner = new CountingView(BRect(5, 5, 94, 44), B_FOLLOW_ALL_SIDES);
	outer->AddChild(inner);
	window->AddChild(outer);

	ASSERT_TRUE(window->Lock());
	window->ResizeBy(100, 50);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 299, 149));
	for (size_t i = 0; i < views.size(); i++)
		EXPECT_EQ(views[i]->Frame(), cases[i].expected) << cases[i].name;
	EXPECT_EQ(outer->Frame(), BRect(0, 0, 199, 99));
	// The margins of 5 stay: 199 - 5 = 194 and 99 - 5 = 94.
	EXPECT_EQ(inner->Frame(), BRect(5, 5, 194, 94));
	// Read straight after ResizeBy with the lock still held, so the hook must have run within that
	// call, and once.
	EXPECT_EQ(inner->resized, 1);
	EXPECT_EQ(inner->lastWidth, 189);
	EXPECT_EQ(inner->lastHeight, 89);

	// Limits hold for the program's own resizes too.
	window->SetSizeLimits(100, 250, 50, 120);
	// Setting the limits shrinks the window at once: 299 is cut to 250 and 149 to 120.
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 120));
	window->Quit();
}

TEST(ResizingTest, DisplayResizeReachesTheWindowThread)
{
	test_app();
	struct Window : BWindow {
		Window() : BWindow(BRect(60, 60, 259, 159), "resize", B_TITLED_WINDOW, 0) {}
		void FrameResized(float width, float height) override
		{
			// Reports of another size are passed over, so the wait ends at the requested one.
			if (width == 319 && height == 239)
				seen = true;
		}
		// Atomic because the window thread sets it while the main thread polls it.
		std::atomic<bool> seen{false};
	};
	Window* window = new Window;
	BView* view = new BView(window->Bounds(), "all", B_FOLLOW_ALL_SIDES, 0);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(window->Lock());
	window->ResizeTo(319, 239);
	window->Unlock();
	ASSERT_TRUE(wait_for([&] { return window->seen.load(); }));
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(view->Frame(), BRect(0, 0, 319, 239));
	window->Quit();
}
