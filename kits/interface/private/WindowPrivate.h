// Kits-internal access to a window: its server id and the hooks native
// kinds (menus, controls) use.
#ifndef _WINDOW_PRIVATE_H
#define _WINDOW_PRIVATE_H

#include <functional>
#include <vector>

#include <Messenger.h>
#include <Window.h>

class BButton;
class BView;

#include "Server.h"

class BWindow::Private
{
public:
	Private(BWindow* window) : fWindow(window) {}

	BPrivate::server::server_id ServerId() const;
	BWindow::Data* Data() const;

	// Called on the window's thread for every B_KEY_DOWN with B_COMMAND_KEY,
	// before the filters; returns true when it took the key. A menu bar
	// registers one that walks its items; owner is its key for removal.
	typedef std::function<bool(uint32 rawChar, uint32 modifiers)> shortcut_matcher;
	void AddShortcutMatcher(const void* owner, shortcut_matcher matcher);
	void RemoveShortcutMatcher(const void* owner);

	// The focus view changed on the display (a widget took the focus);
	// records it without sending a command back.
	void SetFocusFromServer(BView* view);

	// How the window reaches its default button without knowing the class:
	// set once by the button kind.
	struct DefaultButtonHooks {
		void (*setDefaultLook)(BButton* button, bool isDefault);
		BView* (*asView)(BButton* button);
	};
	static void SetDefaultButtonHooks(const DefaultButtonHooks& hooks);

	// Every window of the process, for the application, shown or not.
	static int32 CountWindows();
	static BWindow* WindowAt(int32 index);
	// Addresses of the windows quitter may quit, newest last: those whose
	// loop runs, and those quitter built itself. Safe to use after a window
	// is gone (locking its messenger then fails).
	static std::vector<BMessenger> QuittableWindows(thread_id quitter);

private:
	BWindow* fWindow;
};

#endif
