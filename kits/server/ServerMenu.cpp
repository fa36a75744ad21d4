// Menus from menu trees, and the menu bar kind.
#include "ServerMenu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include <AppDefs.h>

#include "ServerCanvasImage.h"
#include "ServerMenuWidget.h"
#include "ServerPrivate.h"
#include "ServerProtocol.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Builds display text only. The letter Q without modifiers gives "Ctrl+Q", and command with shift
// gives "Ctrl+Shift+Q"; shift alone gives "Shift+Q", as Ctrl is assumed only when no modifier is
// set at all.
QString shortcut_text(const MenuItemState& state)
{
	if (state.shortcut == 0)
		return QString();
	QString text;
	// Ctrl is the command key here.
	if (state.modifiers & (B_COMMAND_KEY | B_CONTROL_KEY) || state.modifiers == 0)
		text += "Ctrl+";
	if (state.modifiers & B_SHIFT_KEY)
		text += "Shift+";
	if (state.modifiers & B_OPTION_KEY)
		text += "Alt+";
	return text + QString(QChar(char32_t(state.shortcut))).toUpper();
}

// Calls itself for submenus with the same id, the root's, so a choice at any depth is posted to
// the root's view. Actions and submenus are children of the menu they are in and go away with it.
void fill(QWidget* menu, server_id id, const std::vector<MenuItemState>& items, const QFont& font)
{
	for (size_t i = 0; i < items.size(); i++) {
		const MenuItemState& item = items[i];
		auto* action = new QAction(menu);
		if (item.separator) {
			action->setSeparator(true);
			menu->addAction(action);
			continue;
		}
		// ActionFor finds the action again by this number.
		action->setData(int(item.id));
		ApplyItem(action, item);
		// An item with a submenu only opens it; it gets no handler and never posts kMsgMenuChosen.
		if (item.hasSubmenu) {
			auto* submenu = new QMenu(menu);
			submenu->setFont(font);
			fill(submenu, id, item.items, font);
			action->setMenu(submenu);
		} else {
			int32 itemId = item.id;
			// The handler takes the numbers by value, since the item list may be gone by the time
			// the user chooses. Qt has already toggled a checkable action when it emits triggered,
			// so setting the opposite puts the mark back as the kits sent it.
			QObject::connect(action, &QAction::triggered, action, [id, itemId, action] {
				// The kits decide what is marked.
				if (action->isCheckable())
					action->setChecked(!action->isChecked());
				BMessage event(kMsgMenuChosen);
				event.AddInt32("item", itemId);
				PostEvent(id, &event);
			});
		}
		menu->addAction(action);
	}
}

// The kits choose the bar's height from the font alone; its items must fit
// that height, or Qt would hide them behind an extension button.
class MenuBarStyle : public QProxyStyle
{
public:
	int pixelMetric(PixelMetric metric, const QStyleOption* option,
	                const QWidget* widget) const override
	{
		if (metric == PM_MenuBarVMargin || metric == PM_MenuBarPanelWidth)
			return 0;
		return QProxyStyle::pixelMetric(metric, option, widget);
	}

	QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
	                       const QWidget* widget) const override
	{
		QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
		// Only ever lowers the height: in a bar 20 pixels high, an item that wants 26 gets 20 and
		// one that wants 18 keeps it.
		if (type == CT_MenuBarItem && widget != nullptr)
			result.setHeight(qMin(result.height(), widget->height()));
		return result;
	}
};

// Derives from MenuHost besides the widget, so that the commands below can reach its menu through
// a dynamic_cast of the registered widget.
class MenuBarWidget : public QMenuBar, public MenuHost
{
public:
	MenuBarWidget(QWidget* parent) : QMenuBar(parent)
	{
		// Keeps the bar inside its window, at the frame the kits gave it, instead of handing it to
		// a desktop's global menu.
		setNativeMenuBar(false);
		// One style serves all bars. setStyle does not take ownership, so the style is never
		// deleted and outlives each bar.
		static MenuBarStyle* sStyle = new MenuBarStyle;
		setStyle(sStyle);
	}

	QWidget* RootMenu() override { return this; }

protected:
	// Keys belong to the window; Alt alone must not open the bar either.
	void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

} // namespace

void ApplyItem(QAction* action, const MenuItemState& state)
{
	// Qt reads a single ampersand as the mark of a mnemonic; doubled, it is shown as typed, as in
	// "Cut & Paste".
	QString label = QString::fromStdString(state.label).replace('&', "&&");
	QString shortcut = shortcut_text(state);
	// Qt's menus draw the text after a tab in the shortcut column. No real shortcut is set on the
	// action, so Qt does not act on the key.
	action->setText(shortcut.isEmpty() ? label : label + "\t" + shortcut);
	action->setEnabled(state.enabled);
	// Checkable only while marked; the handler in fill relies on this to know whether Qt has
	// toggled anything.
	action->setCheckable(state.marked);
	action->setChecked(state.marked);
}

void FillMenu(QWidget* root, server_id id, const std::vector<MenuItemState>& items)
{
	// The loop runs over a copy of the list, so removing actions does not disturb it. Deleting
	// waits for the event loop, because an action or submenu may still be in the middle of
	// handling an event. Submenus belong to the menu above them, not to their action, and need
	// their own deletion.
	for (QAction* action : root->actions()) {
		root->removeAction(action);
		if (QMenu* menu = action->menu())
			menu->deleteLater();
		action->deleteLater();
	}
	// Submenus take the root's font as it is now, so callers set the font before they fill.
	fill(root, id, items, root->font());
}

// Searches depth first, each submenu right after its own item. The null check also ends the
// recursion at items without a submenu. Id 0 is what an item has when none was given, so it
// matches nothing.
QAction* ActionFor(QWidget* root, int32 itemId)
{
	if (root == nullptr || itemId == 0)
		return nullptr;
	for (QAction* action : root->actions()) {
		if (action->isSeparator())
			continue;
		if (action->data().toInt() == itemId)
			return action;
		if (QAction* found = ActionFor(action->menu(), itemId))
			return found;
	}
	return nullptr;
}

// Follows positions, one per level: the path 2, 0 is the third entry of the root and then the
// first of its submenu. Separators count as positions. An empty path, an index out of range or a
// step below an item without a submenu gives null.
QAction* ActionAt(QWidget* root, const MenuPath& path)
{
	QWidget* menu = root;
	QAction* action = nullptr;
	for (int32 index : path) {
		if (menu == nullptr)
			return nullptr;
		QList<QAction*> actions = menu->actions();
		if (index < 0 || index >= actions.size())
			return nullptr;
		action = actions.at(index);
		menu = action->menu();
	}
	return action;
}

void CreateMenuBar(server_id id, const ViewPlace& place, const std::vector<MenuItemState>& items,
                   const FontSpec& font, bool enabled)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* bar = new MenuBarWidget(parent);
		bar->setFont(ToQFont(font));
		FillMenu(bar, id, items);
		bar->setEnabled(enabled);
		bar->setGeometry(ToQRect(place.frame));
		Register(id, bar, place.target, place.window);
		// Qt keeps a child hidden when it is created under a parent already on screen, so it has
		// to be shown explicitly.
		bar->setVisible(!place.hidden);
	});
}

void SetMenuItems(server_id id, const std::vector<MenuItemState>& items)
{
	Post([=] {
		// Gives null both for an id that is no longer registered and for a widget without a menu;
		// the command is then dropped.
		auto* host = dynamic_cast<MenuHost*>(WidgetFor(id));
		if (host == nullptr)
			return;
		FillMenu(host->RootMenu(), id, items);
	});
}

void SetMenuItem(server_id id, const MenuItemState& state)
{
	Post([=] {
		auto* host = dynamic_cast<MenuHost*>(WidgetFor(id));
		if (host == nullptr)
			return;
		if (QAction* action = ActionFor(host->RootMenu(), state.id))
			ApplyItem(action, state);
	});
}

namespace
{

// A pop-up's widget; its host interface lets SetMenuItems reach it too.
class PopUpMenuWidget : public QMenu, public MenuHost
{
public:
	PopUpMenuWidget(QWidget* parent) : QMenu(parent) {}
	QWidget* RootMenu() override { return this; }
};

} // namespace

void ShowPopUpMenu(server_id id, server_id window, BPoint screenWhere,
                   const std::vector<MenuItemState>& items, const FontSpec& font,
                   const BMessenger& target)
{
	Post([=] {
		if (QWidget* old = WidgetFor(id)) {
			// Unregistered before hiding: the old menu's queued handler then no longer finds
			// itself under id, and its closing is not reported as that of the new menu.
			Unregister(id);
			old->hide();
			old->deleteLater();
		}
		// Over its window (gone with it); a pop-up all the same.
		auto* menu = new PopUpMenuWidget(WidgetFor(window));
		menu->setFont(ToQFont(font));
		FillMenu(menu, id, items);
		// Its own window in the registry: the keyboard it takes is not the window's focus.
		Register(id, menu, target, id);
		QObject::connect(menu, &QMenu::aboutToHide, menu, [id, menu] {
			// A chosen item triggers after the menu hides: say closed after it.
			QMetaObject::invokeMethod(
			    menu,
			    [id, menu] {
				    // The id may by now name a newer menu or nothing; only the menu still
				    // registered reports its closing.
				    if (WidgetFor(id) == menu) {
					    BMessage event(kMsgPopUpClosed);
					    // Must come before Unregister, as PostEvent finds the target through the
					    // registry.
					    PostEvent(id, &event);
					    Unregister(id);
				    }
				    menu->deleteLater();
			    },
			    Qt::QueuedConnection);
		});
		menu->popup(QPoint(int(screenWhere.x), int(screenWhere.y)));
	});
}

void ClosePopUpMenu(server_id id)
{
	Post([=] {
		if (QWidget* menu = WidgetFor(id)) {
			// With the id gone first, the aboutToHide handler posts no kMsgPopUpClosed for a menu
			// closed by this command.
			Unregister(id);
			menu->hide();
			menu->deleteLater();
		}
	});
}

} // namespace server
} // namespace BPrivate
