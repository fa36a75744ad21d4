// Kits-internal: what menus, menu items, menu bars and menu fields share:
// finding the view that shows a menu tree, sending the tree to it, choosing
// items and matching shortcuts. All on the window's thread.
#ifndef _MENU_PRIVATE_H
#define _MENU_PRIVATE_H

#include <vector>

#include <Menu.h>
#include <MenuItem.h>

#include "ServerMenu.h"

class BMenuField;
class BWindow;

namespace BPrivate
{

class MenuPrivate
{
public:
	// The menu at the top of the menu's tree.
	static BMenu* Top(const BMenu* menu);
	// The menu bar or menu field that shows the tree, or NULL.
	static BView* Root(const BMenu* menu);
	static BWindow* WindowOf(const BMenu* menu);

	// Tells the display: the tree's shape, or one item, changed.
	static void TreeChanged(const BMenu* menu);
	static void ItemChanged(const BMenuItem* item);

	static void ItemState(const BMenuItem* item, server::MenuItemState* state);
	static void BuildItems(const BMenu* menu, std::vector<server::MenuItemState>* items);
	// The item of top's tree that a kMsgMenuChosen names, or NULL once it
	// has left the tree.
	static BMenuItem* ChosenItem(BMenu* top, const BMessage* message);
	static BMenuItem* ItemWithId(BMenu* menu, int32 id);
	// What the user choosing the item does: the mark in radio mode, then
	// Invoke().
	static void Choose(BMenuItem* item);
	// The enabled item of the tree whose shortcut is rawChar (lower case) with
	// the modifiers; chooses it and returns true.
	static bool MatchShortcut(BMenu* top, uint32 rawChar, uint32 modifiers);

	static void SetField(BMenu* menu, BMenuField* field);
	// The label a menu shows on its field or item.
	static const char* ShownLabel(BMenu* menu);
};

} // namespace BPrivate

#endif
