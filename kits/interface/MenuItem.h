// One choice of a menu: a label, a message sent to a target, an optional
// command-key shortcut, a mark, or a submenu.
#ifndef _MENU_ITEM_H
#define _MENU_ITEM_H

#include <Invoker.h>
#include <Rect.h>

class BMenu;
class BWindow;

namespace BPrivate
{
class MenuPrivate;
}

class BMenuItem : public BInvoker
{
public:
	// A shortcut always means the command key; modifiers adds to it.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// The item opens the submenu, which it owns; its label is the menu's name.
	BMenuItem(BMenu* menu, BMessage* message = NULL);
	virtual ~BMenuItem();

	virtual void SetLabel(const char* label);
	const char* Label() const;
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetMarked(bool marked);
	bool IsMarked() const;
	virtual void SetShortcut(char shortcut, uint32 modifiers);
	char Shortcut(uint32* modifiers = NULL) const;

	BMenu* Submenu() const;
	BMenu* Menu() const;
	BRect Frame() const;

	// Sends a copy with "when", "source" and "index"; an item without a
	// target sends to the window its menu is shown in.
	virtual status_t Invoke(BMessage* message = NULL);

private:
	friend class BMenu;
	friend class BPrivate::MenuPrivate;

	struct Data;
	Data* fItemData;
};

#include <SeparatorItem.h>

#endif
