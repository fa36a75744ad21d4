/*
 * Keeps an ordered list of items and the links that join menus into a tree. An item points to the
 * menu that holds it, while a submenu and the item that opens it point to each other; adding,
 * removing and deleting must keep both directions in step. Changes to the list or to the state
 * that is shown end in MenuPrivate::TreeChanged(), called once the links are right. Searches by
 * command or label go down the tree, while IsEnabled() asks upwards.
 */
#include <Menu.h>

#include <string.h>

#include <MenuItem.h>
#include <Message.h>

#include "MenuData.h"
#include "MenuPrivate.h"

using namespace BPrivate;

BMenu::BMenu(const char* title, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), title, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
      fMenuData(new Data)
{
	fMenuData->layout = layout;
}

BMenu::~BMenu()
{
	// Each item is unlinked before it is deleted, so that it cannot lead back to this menu while
	// the list is being torn down.
	for (BMenuItem* item : fMenuData->items) {
		item->fItemData->menu = nullptr;
		delete item;
	}
	// The item that opens this menu may outlive it and must not keep a pointer to it.
	if (fMenuData->superitem != nullptr)
		fMenuData->superitem->fItemData->submenu = nullptr;
	delete fMenuData;
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	// An item that already has a menu is refused, since two menus would both delete it. An index
	// equal to the count appends.
	if (item == NULL || item->fItemData->menu != NULL || index < 0 || index > CountItems())
		return false;
	fMenuData->items.insert(fMenuData->items.begin() + index, item);
	item->fItemData->menu = this;
	MenuPrivate::TreeChanged(this);
	return true;
}

bool BMenu::AddItem(BMenu* menu)
{
	return AddItem(menu, CountItems());
}

bool BMenu::AddItem(BMenu* menu, int32 index)
{
	// A menu can hang from one item only, so one that already has a superitem must be removed from
	// there first.
	if (menu == NULL || menu == this || menu->fMenuData->superitem != NULL)
		return false;
	BMenuItem* item = new BMenuItem(menu);
	if (!AddItem(item, index)) {
		// On failure the caller keeps its menu: both links are cut first, so that deleting the
		// temporary item leaves the menu alone.
		item->fItemData->submenu = nullptr;
		menu->fMenuData->superitem = nullptr;
		delete item;
		return false;
	}
	return true;
}

bool BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	return RemoveItem(index) != NULL;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return NULL;
	BMenuItem* item = fMenuData->items[index];
	fMenuData->items.erase(fMenuData->items.begin() + index);
	item->fItemData->menu = nullptr;
	MenuPrivate::TreeChanged(this);
	return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	// The index stays the same because later items move down: removing two from index 1 of A, B,
	// C, D takes B, then C. Items that are not deleted are not returned either, so the caller
	// needs its own pointers to them. The change is reported once for the whole range.
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = fMenuData->items[index];
		fMenuData->items.erase(fMenuData->items.begin() + index);
		item->fItemData->menu = nullptr;
		if (deleteItems)
			delete item;
	}
	MenuPrivate::TreeChanged(this);
	return true;
}

bool BMenu::RemoveItem(BMenu* menu)
{
	if (menu == NULL || menu->fMenuData->superitem == NULL)
		return false;
	BMenuItem* item = menu->fMenuData->superitem;
	// Fails when the submenu hangs in another menu, because its item is not found in this list;
	// nothing has been changed by then.
	if (!RemoveItem(item))
		return false;
	// Cut both ways before the item is deleted, so the submenu survives and can be added again.
	item->fItemData->submenu = nullptr;
	menu->fMenuData->superitem = nullptr;
	delete item;
	return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return NULL;
	return fMenuData->items[index];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != NULL ? item->Submenu() : NULL;
}

int32 BMenu::CountItems() const
{
	return int32(fMenuData->items.size());
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
	for (size_t i = 0; i < fMenuData->items.size(); i++) {
		if (fMenuData->items[i] == item)
			return int32(i);
	}
	return -1;
}

int32 BMenu::IndexOf(BMenu* menu) const
{
	for (size_t i = 0; i < fMenuData->items.size(); i++) {
		if (fMenuData->items[i]->Submenu() == menu)
			return int32(i);
	}
	return -1;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	// Depth first: a match inside an earlier item's submenu wins over a later item of this menu.
	for (BMenuItem* item : fMenuData->items) {
		if (item->Message() != NULL && item->Message()->what == command)
			return item;
		if (BMenu* submenu = item->Submenu()) {
			if (BMenuItem* found = submenu->FindItem(command))
				return found;
		}
	}
	return NULL;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == NULL)
		return NULL;
	for (BMenuItem* item : fMenuData->items) {
		if (strcmp(item->Label(), label) == 0)
			return item;
		if (BMenu* submenu = item->Submenu()) {
			if (BMenuItem* found = submenu->FindItem(label))
				return found;
		}
	}
	return NULL;
}

status_t BMenu::SetTargetForItems(BHandler* target)
{
	status_t result = B_OK;
	// A failure does not stop the loop; the last error is returned. Items inside submenus are not
	// touched.
	for (BMenuItem* item : fMenuData->items) {
		status_t status = item->SetTarget(target);
		if (status != B_OK)
			result = status;
	}
	return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
	for (BMenuItem* item : fMenuData->items)
		item->SetTarget(messenger);
	return B_OK;
}

void BMenu::SetEnabled(bool enabled)
{
	if (enabled == fMenuData->enabled)
		return;
	fMenuData->enabled = enabled;
	// Every item below shows the change.
	MenuPrivate::TreeChanged(this);
}

bool BMenu::IsEnabled() const
{
	// One disabled menu further up disables everything below it, though the flags of the lower
	// menus stay as they were.
	if (!fMenuData->enabled)
		return false;
	BMenuItem* super = fMenuData->superitem;
	BMenu* parent = super != nullptr ? super->Menu() : nullptr;
	return parent == nullptr || parent->IsEnabled();
}

void BMenu::SetRadioMode(bool on)
{
	// A label taken from the marked item requires radio mode, so turning radio mode off ends that
	// too. SetLabelFromMarked() keeps the same rule by turning radio mode on; switching the label
	// off leaves radio mode alone.
	fMenuData->radioMode = on;
	if (!on)
		SetLabelFromMarked(false);
}

bool BMenu::IsRadioMode() const
{
	return fMenuData->radioMode;
}

void BMenu::SetLabelFromMarked(bool on)
{
	if (on == fMenuData->labelFromMarked)
		return;
	fMenuData->labelFromMarked = on;
	if (on)
		fMenuData->radioMode = true;
	MenuPrivate::TreeChanged(this);
}

bool BMenu::IsLabelFromMarked()
{
	return fMenuData->labelFromMarked;
}

BMenuItem* BMenu::FindMarked()
{
	int32 index = FindMarkedIndex();
	return index >= 0 ? fMenuData->items[index] : NULL;
}

int32 BMenu::FindMarkedIndex()
{
	// The first marked item counts if several are marked.
	for (size_t i = 0; i < fMenuData->items.size(); i++) {
		if (fMenuData->items[i]->IsMarked())
			return int32(i);
	}
	return -1;
}

BMenu* BMenu::Supermenu() const
{
	// Also NULL when the superitem exists but is not in a menu itself.
	return fMenuData->superitem != nullptr ? fMenuData->superitem->Menu() : NULL;
}

BMenuItem* BMenu::Superitem() const
{
	return fMenuData->superitem;
}

menu_layout BMenu::Layout() const
{
	return fMenuData->layout;
}
