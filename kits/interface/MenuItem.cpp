/*
 * Keeps one menu choice's label, shortcut, mark and enabled state, and sends its message when it
 * is chosen. Setters write the item's data first and then call MenuPrivate::ItemChanged, which
 * reads that data back to update the display. An item with a submenu passes its enabled state and
 * name on to that menu. Invoke builds a fresh message and picks the target: the item's own if that
 * is valid, else the window its menu is shown in.
 */
#include <MenuItem.h>

#include <Menu.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "MenuData.h"
#include "MenuPrivate.h"

using namespace BPrivate;

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, NULL), fItemData(new Data)
{
	if (label != NULL)
		fItemData->label = label;
	fItemData->shortcut = shortcut;
	// Modifiers without a shortcut are dropped. 'S' with B_SHIFT_KEY is stored as shift plus
	// command.
	fItemData->modifiers = shortcut != 0 ? (modifiers | B_COMMAND_KEY) : 0;
}

BMenuItem::BMenuItem(BMenu* menu, BMessage* message) : BInvoker(message, NULL), fItemData(new Data)
{
	fItemData->submenu = menu;
	if (menu != NULL) {
		if (menu->Name() != NULL)
			fItemData->label = menu->Name();
		// The link back from submenu to item is what MenuPrivate::Top climbs to find the root of
		// the tree.
		menu->fMenuData->superitem = this;
	}
}

BMenuItem::~BMenuItem()
{
	delete fItemData->submenu;
	delete fItemData;
}

void BMenuItem::SetLabel(const char* label)
{
	std::string now = label != NULL ? label : "";
	if (now == fItemData->label)
		return;
	fItemData->label = now;
	// The submenu's name must follow, because the display is sent that name, not the item's label.
	if (fItemData->submenu != NULL)
		fItemData->submenu->SetName(label);
	MenuPrivate::ItemChanged(this);
}

const char* BMenuItem::Label() const
{
	return fItemData->label.c_str();
}

void BMenuItem::SetEnabled(bool enabled)
{
	// With a submenu the item's own flag stays untouched; IsEnabled() asks the submenu too.
	if (fItemData->submenu != NULL) {
		fItemData->submenu->SetEnabled(enabled);
		return;
	}
	if (enabled == fItemData->enabled)
		return;
	fItemData->enabled = enabled;
	MenuPrivate::ItemChanged(this);
}

bool BMenuItem::IsEnabled() const
{
	if (fItemData->submenu != NULL)
		return fItemData->submenu->IsEnabled();
	if (!fItemData->enabled)
		return false;
	return fItemData->menu == NULL || fItemData->menu->IsEnabled();
}

void BMenuItem::SetMarked(bool marked)
{
	BMenu* menu = fItemData->menu;
	// Radio mode clears the other marks before the early return below, so marking an item that is
	// already marked still leaves it the only one.
	if (marked && menu != NULL && menu->IsRadioMode()) {
		for (BMenuItem* other : menu->fMenuData->items) {
			if (other != this && other->fItemData->marked) {
				other->fItemData->marked = false;
				MenuPrivate::ItemChanged(other);
			}
		}
	}
	if (marked == fItemData->marked)
		return;
	fItemData->marked = marked;
	MenuPrivate::ItemChanged(this);
}

bool BMenuItem::IsMarked() const
{
	return fItemData->marked;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	fItemData->shortcut = shortcut;
	fItemData->modifiers = shortcut != 0 ? (modifiers | B_COMMAND_KEY) : 0;
	MenuPrivate::ItemChanged(this);
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != NULL)
		*modifiers = fItemData->modifiers;
	return fItemData->shortcut;
}

BMenu* BMenuItem::Submenu() const
{
	return fItemData->submenu;
}

BMenu* BMenuItem::Menu() const
{
	return fItemData->menu;
}

BRect BMenuItem::Frame() const
{
	// Items are laid out by the display, not by us.
	return BRect();
}

status_t BMenuItem::Invoke(BMessage* message)
{
	if (message == NULL)
		message = Message();
	if (message == NULL)
		return B_BAD_VALUE;
	// The additions go into a copy, so repeated calls do not pile up fields in the stored message.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (fItemData->menu != NULL)
		copy.AddInt32("index", fItemData->menu->IndexOf(this));
	// Without a valid target the message goes to the window as its own handler, and with no window
	// either the call fails.
	if (!Messenger().IsValid()) {
		BWindow* window = fItemData->menu != NULL ? MenuPrivate::WindowOf(fItemData->menu) : NULL;
		if (window == NULL)
			return B_BAD_PORT_ID;
		return window->PostMessage(&copy, window);
	}
	return BInvoker::Invoke(&copy);
}
