// A key meets the menu shortcuts, then the filters, then the focus view.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "TestApp.h"

namespace
{

std::mutex sLock;
std::vector<std::string> sEvents;

void record(const std::string& event)
{
	std::lock_guard<std::mutex> guard(sLock);
	sEvents.push_back(event);
}

std::vector<std::string> events()
{
	std::lock_guard<std::mutex> guard(sLock);
	return sEvents;
}

class KeyView : public BView
{
public:
	KeyView() : BView(BRect(0, 0, 99, 99), "keys", B_FOLLOW_ALL_SIDES, B_NAVIGABLE) {}
	void KeyDown(const char* bytes, int32) override { record(std::string("view:") + bytes); }
};

// Sends Control combinations to the window, as the framework's filter does.
class ControlFilter : public BMessageFilter
{
public:
	ControlFilter() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage* message, BHandler** target) override
	{
		int32 modifiers = 0, rawChar = 0;
		message->FindInt32("modifiers", &modifiers);
		message->FindInt32("raw_char", &rawChar);
		record(std::string("filter:") + char(rawChar));
		if (modifiers & B_CONTROL_KEY)
			*target = Looper();
		return B_DISPATCH_MESSAGE;
	}
};

class KeyWindow : public BWindow
{
public:
	KeyWindow() : BWindow(BRect(0, 0, 99, 99), "keys", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_KEY_DOWN) {
			int32 rawChar = 0;
			message->FindInt32("raw_char", &rawChar);
			record(std::string("window:") + char(rawChar));
		} else if (message->what == 'open')
			record("shortcut:open");
		else if (message->what == 'done')
			record("done");
		else
			BWindow::MessageReceived(message);
	}
};

void post_key(BWindow* window, char rawChar, const char* bytes, uint32 modifiers)
{
	BMessage key(B_KEY_DOWN);
	key.AddInt32("raw_char", rawChar);
	key.AddInt32("key", 0);
	key.AddInt32("modifiers", modifiers);
	key.AddString("bytes", bytes);
	// As the display does: to the window's preferred handler, the focus view.
	BMessenger(NULL, window).SendMessage(&key);
}

} // namespace

TEST(KeyRoutingTest, ShortcutThenFilterThenFocusView)
{
	test_app();
	KeyWindow* window = new KeyWindow;
	KeyView* view = new KeyView;
	window->AddChild(view);
	window->AddCommonFilter(new ControlFilter);
	window->AddShortcut('o', B_COMMAND_KEY, new BMessage('open'));
	view->MakeFocus(true);
	window->Show();

	const uint32 ctrl = B_CONTROL_KEY | B_COMMAND_KEY;
	post_key(window, 'o', "\x0f", ctrl);
	post_key(window, 'r', "\x12", ctrl);
	post_key(window, 'r', "r", 0);
	window->PostMessage('done');
	// The shortcut's message is posted, so it may come after "done".
	ASSERT_TRUE(wait_for([] {
		std::vector<std::string> seen = events();
		return std::count(seen.begin(), seen.end(), "done") == 1 &&
		       std::count(seen.begin(), seen.end(), "shortcut:open") == 1;
	}));
	std::vector<std::string> keys;
	for (const std::string& event : events()) {
		if (event != "shortcut:open")
			keys.push_back(event);
	}
	// Ctrl+O never reached the filter or the view; Ctrl+R went to the window.
	std::vector<std::string> expected = {"filter:r", "window:r", "filter:r", "view:r", "done"};
	EXPECT_EQ(keys, expected);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->CurrentFocus(), view);
	window->Quit();
}
