// Kits-internal: the model behind BMenu and BMenuItem.
#ifndef _MENU_DATA_H
#define _MENU_DATA_H

#include <string>
#include <vector>

#include <Menu.h>
#include <MenuItem.h>

class BMenuField;

struct BMenu::Data {
	std::vector<BMenuItem*> items;
	BMenuItem* superitem = nullptr;
	BMenuField* field = nullptr;
	menu_layout layout = B_ITEMS_IN_COLUMN;
	bool enabled = true;
	bool radioMode = false;
	bool labelFromMarked = false;
};

struct BMenuItem::Data {
	std::string label;
	BMenu* menu = nullptr;    // the menu the item is in
	BMenu* submenu = nullptr; // owned
	char shortcut = 0;
	uint32 modifiers = 0;
	bool enabled = true;
	bool marked = false;
	int32 serverId = 0; // given when the item is first sent to the display
};

#endif
