// The view tree: attach and detach hooks in the platform's order, lookup,
// focus, and views living as handlers of their window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Screen.h>
#include <View.h>
#include <Window.h>

#include "TestApp.h"

namespace
{

// Hook calls are logged in order while a three-level tree of views joins a window and partly
// leaves it again. The test holds the window lock from the start and the hooks run inside its own
// AddChild and RemoveChild calls, so this shared list needs no lock. Lookup, focus and handler
// links are checked before and after the removal.
std::vector<std::string> sHooks;

class HookView : public BView
{
public:
	HookView(const char* name) : BView(BRect(0, 0, 49, 49), name, B_FOLLOW_NONE, 0) {}
	void AttachedToWindow() override { sHooks.push_back(std::string("attached ") + Name()); }
	void AllAttached() override { sHooks.push_back(std::string("all attached ") + Name()); }
	void DetachedFromWindow() override { sHooks.push_back(std::string("detached ") + Name()); }
	void AllDetached() override { sHooks.push_back(std::string("all detached ") + Name()); }
};

} // namespace

TEST(ViewTreeTest, HooksLookupAndFocus)
{
	test_app();
	BWindow* window = new BWindow(BRect(0, 0, 199, 199), "tree", B_TITLED_WINDOW, 0);
	ASSERT_TRUE(window->Lock());
	HookView* parent = new HookView("parent");
	HookView* child = new HookView("child");
	HookView* grandchild = new HookView("grandchild");
	// Joined from the bottom up, so the whole tree enters the window in a single AddChild.
	child->AddChild(grandchild);
	parent->AddChild(child);
	EXPECT_TRUE(sHooks.empty()) << "no hooks before the tree joins a window";

	window->AddChild(parent);
	// "Attached" runs from the parent down, "all attached" from the deepest view back up.
	std::vector<std::string> attached = {"attached parent",     "attached child",
	                                     "attached grandchild", "all attached grandchild",
	                                     "all attached child",  "all attached parent"};
	EXPECT_EQ(sHooks, attached);
	EXPECT_EQ(grandchild->Window(), window);
	EXPECT_EQ(grandchild->Looper(), window);
	EXPECT_EQ(window->FindView("grandchild"), grandchild);
	// The three views cover the same square, so the deepest one under the point must win.
	EXPECT_EQ(window->FindView(BPoint(10, 10)), grandchild);
	// Window and views all start at 0,0, so the point stays the same on the screen.
	EXPECT_EQ(grandchild->ConvertToScreen(BPoint(1, 2)), BPoint(1, 2));

	grandchild->MakeFocus(true);
	EXPECT_EQ(window->CurrentFocus(), grandchild);
	EXPECT_EQ(window->PreferredHandler(), grandchild);

	sHooks.clear();
	EXPECT_TRUE(parent->RemoveChild(child));
	// The parent stays in the window and so is missing from this list.
	std::vector<std::string> detached = {"detached child", "detached grandchild",
	                                     "all detached grandchild", "all detached child"};
	EXPECT_EQ(sHooks, detached);
	EXPECT_EQ(grandchild->Window(), (BWindow*)NULL);
	EXPECT_EQ(window->CurrentFocus(), (BView*)NULL) << "a removed view keeps no focus";
	EXPECT_EQ(window->FindView("grandchild"), (BView*)NULL);
	// RemoveChild gives the child back to the caller, who must delete it; the grandchild goes with
	// it.
	delete child;

	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	EXPECT_TRUE(screen.IsValid());
	EXPECT_GT(screen.Width(), 100);
	window->Quit();
}
