// Kits-internal: menus on the server side. The kits send a menu tree as
// copies; an item is addressed by the id the kits gave it, which stays the
// same while the item lives, wherever it moves. Choosing an item posts
// kMsgMenuChosen with the int32 "item" id to the root's view (the menu bar,
// or the menu field), so a menu changed meanwhile never invokes another item.
// Qt never handles a shortcut itself: the window thread matches them.
#ifndef _SERVER_MENU_H
#define _SERVER_MENU_H

#include <string>
#include <vector>

#include <Messenger.h>
#include <Point.h>

#include "ServerFont.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

struct MenuItemState {
	int32 id = 0; // names the item in kMsgMenuChosen and SetMenuItem
	std::string label;
	uint32 shortcut = 0;  // the character shown after the label; 0 for none
	uint32 modifiers = 0; // B_COMMAND_KEY, B_SHIFT_KEY, B_OPTION_KEY ...
	bool enabled = true;
	bool marked = false;
	bool separator = false;
	bool hasSubmenu = false;
	std::vector<MenuItemState> items; // the submenu's
};

void CreateMenuBar(server_id id, const ViewPlace& place, const std::vector<MenuItemState>& items,
                   const FontSpec& font, bool enabled);
// Replaces the whole tree of a menu bar or menu field.
void SetMenuItems(server_id id, const std::vector<MenuItemState>& items);
// Updates one item (label, shortcut, marked, enabled), not its submenu; an
// id no longer in the tree is ignored.
void SetMenuItem(server_id id, const MenuItemState& state);

// Pop-up menus: shown at a point of the screen over the window, never waited
// for. A chosen item posts kMsgMenuChosen ("item") to target, and the menu
// closing posts kMsgPopUpClosed, chosen or not. id names the shown menu until
// it closes; a second show of the same id replaces the first.
void ShowPopUpMenu(server_id id, server_id window, BPoint screenWhere,
                   const std::vector<MenuItemState>& items, const FontSpec& font,
                   const BMessenger& target);
void ClosePopUpMenu(server_id id);

} // namespace server
} // namespace BPrivate

#endif
