// Kits-internal: the menu field kind, a label left of the divider and a
// button that pops up the field's menu (its tree as in ServerMenu.h).
#ifndef _SERVER_MENU_FIELD_H
#define _SERVER_MENU_FIELD_H

#include <string>
#include <vector>

#include "ServerMenu.h"

namespace BPrivate
{
namespace server
{

struct MenuFieldState {
	std::string label;
	std::string menuLabel; // what the button shows
	float divider = 0;
	bool enabled = true;
	FontSpec font;
};

void CreateMenuField(server_id id, const ViewPlace& place, const MenuFieldState& state,
                     const std::vector<MenuItemState>& items);
void SetMenuFieldLabel(server_id id, const std::string& label);
void SetMenuFieldMenuLabel(server_id id, const std::string& menuLabel);
void SetMenuFieldDivider(server_id id, float divider);

} // namespace server
} // namespace BPrivate

#endif
