// Kits-internal: the model behind a BWindow, shared by BWindow and BView.
#ifndef _WINDOW_DATA_H
#define _WINDOW_DATA_H

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <Window.h>

#include "Server.h"
#include "WindowPrivate.h"

class BButton;
class BMenuBar;

struct BWindow::Data {
	BPrivate::server::server_id id = 0;
	BRect frame;
	std::string title;
	window_type type = B_TITLED_WINDOW;
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	uint32 workspaces = B_CURRENT_WORKSPACE;
	float minWidth = 0, maxWidth = 32768, minHeight = 0, maxHeight = 32768;

	std::vector<BView*> children;
	BView* focus = nullptr;
	BButton* defaultButton = nullptr;
	BMenuBar* keyMenuBar = nullptr;
	// Read by other threads without the lock (IsHidden, a panel's IsShowing).
	std::atomic<int32> showLevel{1};
	bool started = false;
	bool active = false;
	bool minimized = false;
	bool updatePosted = false;
	bool flushNeeded = false;
	int32 updatesDisabled = 0;
	bigtime_t pulseRate = 0;

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		BMessage* message;
		BHandler* target;
	};
	std::vector<Shortcut> shortcuts;
	std::vector<std::pair<const void*, BWindow::Private::shortcut_matcher>> matchers;
};

namespace BPrivate
{

// A view of the window needs Draw(): one update message is queued.
void schedule_update(BWindow* window);
// A view of the window painted outside Draw(): sent after the message.
void schedule_flush(BWindow* window);
// A view leaves the window: focus and default button forget it.
void forget_view(BWindow* window, BView* view);

} // namespace BPrivate

#endif
