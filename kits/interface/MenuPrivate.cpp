/*
 * Mirrors menu trees to the display server and leads the display's choices and key presses back to
 * the items. A tree hangs from one root view, a menu bar or a menu field, and updates go out under
 * that view's server id. Changes travel up through Top and Root, then go out as one item or as the
 * whole tree. A choice comes back as an item id, which ChosenItem looks up and Choose acts on.
 * Without a root widget nothing is sent.
 */
#include "MenuPrivate.h"

#include <ctype.h>
#include <string.h>

#include <AppDefs.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <Message.h>
#include <Window.h>

#include "MenuData.h"
#include "ServerMenuField.h"
#include "ViewPrivate.h"

namespace BPrivate
{

// Climbs from menu to superitem to the menu holding that item, until a menu has no superitem or
// its superitem is in no menu. For a submenu two levels below a bar it returns the bar.
BMenu* MenuPrivate::Top(const BMenu* menu)
{
	BMenu* top = const_cast<BMenu*>(menu);
	while (top != nullptr && top->fMenuData->superitem != nullptr &&
	       top->fMenuData->superitem->fItemData->menu != nullptr)
		top = top->fMenuData->superitem->fItemData->menu;
	return top;
}

// Null when the top menu is neither a bar nor set in a field, as with a pop-up shown by itself.
BView* MenuPrivate::Root(const BMenu* menu)
{
	BMenu* top = Top(menu);
	if (top == nullptr)
		return nullptr;
	if (auto* bar = dynamic_cast<BMenuBar*>(top))
		return bar;
	return top->fMenuData->field;
}

BWindow* MenuPrivate::WindowOf(const BMenu* menu)
{
	BView* root = Root(menu);
	if (root != nullptr)
		return root->Window();
	// A pop-up shown by itself is a handler of the window it is shown over.
	BMenu* top = Top(menu);
	return top != nullptr ? dynamic_cast<BWindow*>(top->Looper()) : nullptr;
}

void MenuPrivate::ItemState(const BMenuItem* item, server::MenuItemState* state)
{
	BMenu* submenu = item->fItemData->submenu;
	// The id is given out on first use and then kept, so a later single-item update or a choice
	// names the same item.
	if (item->fItemData->serverId == 0)
		item->fItemData->serverId = server::NewId();
	state->id = item->fItemData->serverId;
	state->separator = dynamic_cast<const BSeparatorItem*>(item) != nullptr;
	state->label = item->fItemData->label;
	if (submenu != nullptr) {
		// A superitem's label comes from its submenu: with label-from-marked on and "Red" marked,
		// the item reads "Red", not the menu's name.
		const char* shown = MenuPrivate::ShownLabel(submenu);
		state->label = shown != nullptr ? shown : "";
	}
	state->shortcut = uint8(item->fItemData->shortcut);
	state->modifiers = item->fItemData->modifiers;
	state->enabled = item->IsEnabled();
	state->marked = item->fItemData->marked;
	state->hasSubmenu = submenu != nullptr;
	state->items.clear();
	// ItemState and BuildItems call each other, so one state carries the full subtree below its
	// item.
	if (submenu != nullptr)
		MenuPrivate::BuildItems(submenu, &state->items);
}

void MenuPrivate::BuildItems(const BMenu* menu, std::vector<server::MenuItemState>* items)
{
	items->clear();
	for (BMenuItem* item : menu->fMenuData->items) {
		server::MenuItemState state;
		ItemState(item, &state);
		items->push_back(std::move(state));
	}
}

static void send_field_label(BMenuField* field)
{
	BView::Private view(field);
	if (!view.HasWidget() || field->Menu() == nullptr)
		return;
	const char* label = MenuPrivate::ShownLabel(field->Menu());
	server::SetMenuFieldMenuLabel(view.ServerId(), label != nullptr ? label : "");
}

// Resends the whole tree from the top, even when the change was in a deep submenu, because
// SetMenuItems is given the root's full list.
void MenuPrivate::TreeChanged(const BMenu* menu)
{
	BView* root = Root(menu);
	if (root == nullptr || !BView::Private(root).HasWidget())
		return;
	std::vector<server::MenuItemState> items;
	BuildItems(Top(menu), &items);
	server::SetMenuItems(BView::Private(root).ServerId(), items);
	// The field's button may show a marked item's label, so it is refreshed after the items.
	if (auto* field = dynamic_cast<BMenuField*>(root))
		send_field_label(field);
}

void MenuPrivate::ItemChanged(const BMenuItem* item)
{
	BMenu* menu = item->fItemData->menu;
	if (menu == nullptr)
		return;
	BView* root = Root(menu);
	if (root == nullptr || !BView::Private(root).HasWidget())
		return;
	// A superitem shows its submenu's marked item; simpler to send it all.
	BMenuItem* super = menu->fMenuData->superitem;
	// Sending just this item would leave the superitem's label on the display out of date.
	if (super != nullptr && menu->fMenuData->labelFromMarked) {
		TreeChanged(menu);
		return;
	}
	server::MenuItemState state;
	ItemState(item, &state);
	server::SetMenuItem(BView::Private(root).ServerId(), state);
	if (auto* field = dynamic_cast<BMenuField*>(root))
		send_field_label(field);
}

// Searches depth first, testing an item before the items of its submenu.
BMenuItem* MenuPrivate::ItemWithId(BMenu* menu, int32 id)
{
	for (BMenuItem* item : menu->fMenuData->items) {
		if (item->fItemData->serverId == id)
			return item;
		if (BMenu* submenu = item->Submenu()) {
			if (BMenuItem* found = ItemWithId(submenu, id))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* MenuPrivate::ChosenItem(BMenu* top, const BMessage* message)
{
	int32 id;
	// Zero is refused because items that were never sent still have it as their id, and the search
	// would return one of those.
	if (top == nullptr || message->FindInt32("item", &id) != B_OK || id == 0)
		return nullptr;
	return ItemWithId(top, id);
}

// Disabled items and items that open a submenu are ignored, as is null, so callers can pass
// ChosenItem's result directly.
void MenuPrivate::Choose(BMenuItem* item)
{
	if (item == nullptr || !item->IsEnabled() || item->Submenu() != nullptr)
		return;
	BMenu* menu = item->Menu();
	// The mark is set before the message goes out, so a receiver that asks the menu finds the new
	// choice marked.
	if (menu != nullptr && menu->IsRadioMode())
		item->SetMarked(true);
	item->Invoke();
}

// The first match in depth-first order wins. A disabled menu hides its whole subtree from
// shortcuts.
static bool match_in(BMenu* menu, uint32 rawChar, uint32 modifiers)
{
	if (!menu->IsEnabled())
		return false;
	// Only shift and option must agree exactly; other modifiers held down do not prevent a match.
	const uint32 significant = B_SHIFT_KEY | B_OPTION_KEY;
	for (int32 i = 0; BMenuItem* item = menu->ItemAt(i); i++) {
		if (BMenu* submenu = item->Submenu()) {
			if (match_in(submenu, rawChar, modifiers))
				return true;
			continue;
		}
		uint32 itemModifiers;
		char shortcut = item->Shortcut(&itemModifiers);
		if (shortcut == 0 || !item->IsEnabled())
			continue;
		// ASCII shortcuts are compared in lower case, so 'S' (83) matches a rawChar of 115, while
		// bytes from 128 up are compared unchanged.
		uint32 key = uint8(shortcut) < 128 ? uint32(tolower(uint8(shortcut))) : uint8(shortcut);
		if (key != rawChar || (itemModifiers & significant) != (modifiers & significant))
			continue;
		MenuPrivate::Choose(item);
		return true;
	}
	return false;
}

bool MenuPrivate::MatchShortcut(BMenu* top, uint32 rawChar, uint32 modifiers)
{
	if (top == nullptr || (modifiers & B_COMMAND_KEY) == 0)
		return false;
	return match_in(top, rawChar, modifiers);
}

void MenuPrivate::SetField(BMenu* menu, BMenuField* field)
{
	menu->fMenuData->field = field;
}

// May return null when the menu has no name; callers turn that into an empty string.
const char* MenuPrivate::ShownLabel(BMenu* menu)
{
	if (menu->IsLabelFromMarked()) {
		if (BMenuItem* marked = menu->FindMarked())
			return marked->Label();
	}
	return menu->Name();
}

} // namespace BPrivate
