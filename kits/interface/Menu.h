// A list of menu items, shown by a menu bar, a menu field or as a submenu.
// The items live on the window's thread; the display shows copies.
#ifndef _MENU_H
#define _MENU_H

#include <Messenger.h>
#include <View.h>

class BMenuItem;

namespace BPrivate
{
class MenuPrivate;
}

enum menu_layout { B_ITEMS_IN_ROW = 0, B_ITEMS_IN_COLUMN, B_ITEMS_IN_MATRIX };

class BMenu : public BView
{
public:
	BMenu(const char* title, menu_layout layout = B_ITEMS_IN_COLUMN);
	virtual ~BMenu();

	// The menu owns its items and deletes them.
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	bool AddItem(BMenu* menu);
	bool AddItem(BMenu* menu, int32 index);
	bool AddSeparatorItem();
	// Removed items belong to the caller; a submenu's item is deleted, the
	// submenu itself is not.
	bool RemoveItem(BMenuItem* item);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);
	bool RemoveItem(BMenu* menu);

	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 CountItems() const;
	int32 IndexOf(BMenuItem* item) const;
	int32 IndexOf(BMenu* menu) const;
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* FindItem(const char* label) const;

	virtual status_t SetTargetForItems(BHandler* target);
	virtual status_t SetTargetForItems(BMessenger messenger);

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// One item marked at a time; choosing an item marks it.
	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const;
	// The menu's label (in a menu field, or on its item) is the marked item's.
	virtual void SetLabelFromMarked(bool on);
	bool IsLabelFromMarked();
	BMenuItem* FindMarked();
	int32 FindMarkedIndex();

	BMenu* Supermenu() const;
	BMenuItem* Superitem() const;
	menu_layout Layout() const;

private:
	friend class BMenuItem;
	friend class BMenuField;
	friend class BPrivate::MenuPrivate;

	struct Data;
	Data* fMenuData;
};

#endif
