// Server-only (includes Qt): building Qt menus from menu trees, shared by
// the menu bar and the menu field kinds.
#ifndef _SERVER_MENU_WIDGET_H
#define _SERVER_MENU_WIDGET_H

#include <QAction>
#include <QWidget>

#include "ServerMenu.h"

namespace BPrivate
{
namespace server
{

// A widget whose root menu holds the tree (a QMenuBar, or a field's QMenu).
class MenuHost
{
public:
	virtual ~MenuHost() {}
	virtual QWidget* RootMenu() = 0;
};

// Replaces the actions of root by the items, in root's font; chosen items
// post to id.
void FillMenu(QWidget* root, server_id id, const std::vector<MenuItemState>& items);
// The action of the item with that id anywhere in root's tree, or NULL.
QAction* ActionFor(QWidget* root, int32 itemId);
// The action at an index path from root (tests look items up by place).
typedef std::vector<int32> MenuPath;
QAction* ActionAt(QWidget* root, const MenuPath& path);
void ApplyItem(QAction* action, const MenuItemState& state);

} // namespace server
} // namespace BPrivate

#endif
