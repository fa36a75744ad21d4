// Menus: command-key shortcuts matched on the window thread before any
// filter, items chosen on the display, radio pop-ups in menu fields.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <AppDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MessageFilter.h>
#include <PopUpMenu.h>

#include "ServerMenuWidget.h"
#include "controls_TestUtil.h"

using BPrivate::server::ActionAt;

namespace
{

// Counts the keys that get past the menu shortcuts.
class KeyCounter : public BMessageFilter
{
public:
	KeyCounter() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage*, BHandler**) override
	{
		// The count goes up on the window's thread and is read from the test's, hence the atomic.
		// Skipping the message ends its way here, so a counted key is not dispatched any further.
		seen++;
		return B_SKIP_MESSAGE;
	}
	std::atomic<int> seen{0};
};

// Holds the model the shortcut and menu bar tests share. The pointers are to objects that belong
// to the window, so nothing may be read through them after Quit().
class MenuWindow : public BWindow
{
public:
	MenuWindow() : BWindow(BRect(40, 40, 439, 239), "menus", B_DOCUMENT_WINDOW, 0)
	{
		bar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar");
		AddChild(bar);
		// The bar is added first because this view's top is taken from the bar's frame: it starts
		// one pixel below the bar's bottom edge.
		view = new RecordingView(BRect(0, bar->Frame().bottom + 1, 399, 199));
		AddChild(view);

		BMenu* archive = new BMenu("A・書庫");
		archive->AddItem(new BMenuItem("N・新規作成", new BMessage('new '), 'N'));
		archive->AddSeparatorItem();
		archive->AddItem(new BMenuItem("A・別名で圧縮保存 ...", new BMessage('svas'), '2'));
		archive->AddItem(new BMenuItem("C・閉じる", new BMessage('clos'), 'W'));
		archive->AddItem(new BMenuItem("X・大文字", new BMessage('shft'), 'X', B_SHIFT_KEY));
		disabled = new BMenuItem("D・無効", new BMessage('dis '), 'D');
		disabled->SetEnabled(false);
		archive->AddItem(disabled);
		// Targets are set by index, and the separator counts as item 1. Item 3, 'clos', is left
		// without a target, and the tests rely on its message going to the window.
		archive->ItemAt(0)->SetTarget(view);
		archive->ItemAt(2)->SetTarget(view);
		archive->ItemAt(4)->SetTarget(view);
		disabled->SetTarget(view);
		bar->AddItem(archive);

		edit = new BMenu("E・編集");
		edit->AddItem(new BMenuItem("A・全て選択", new BMessage('sela'), 'A'));
		edit->AddItem(new BMenuItem("D・選択を解除", new BMessage('dsel')));
		// This sets the target of the items in the menu at this moment. The submenu is added
		// afterwards, so its item gets its target separately.
		edit->SetTargetForItems(view);
		// A submenu's items answer to their keys too.
		BMenu* more = new BMenu("M・その他");
		BMenuItem* deep = new BMenuItem("P・奥", new BMessage('deep'), 'P', B_OPTION_KEY);
		deep->SetTarget(view);
		more->AddItem(deep);
		edit->AddItem(more);
		bar->AddItem(edit);

		keys = new KeyCounter;
		AddCommonFilter(keys);
	}

	void MessageReceived(BMessage* message) override
	{
		// Runs on the window's thread while the test polls closes from another, which is why
		// closes is atomic.
		if (message->what == 'clos')
			closes++;
		else
			BWindow::MessageReceived(message);
	}

	BMenuBar* bar;
	BMenu* edit;
	BMenuItem* disabled;
	RecordingView* view;
	KeyCounter* keys;
	std::atomic<int> closes{0};
};

void post_key(BWindow* window, char rawChar, uint32 modifiers)
{
	BMessage key(B_KEY_DOWN);
	key.AddInt32("raw_char", rawChar);
	key.AddInt32("key", 0);
	key.AddInt32("modifiers", modifiers);
	// Keeps the low five bits, the control character of a letter: 'n' is 0x6e and becomes 0x0e.
	// The shortcut itself is to be matched from raw_char and modifiers.
	char bytes[2] = {char(rawChar & 0x1f), 0};
	key.AddString("bytes", bytes);
	BMessenger(NULL, window).SendMessage(&key);
}

} // namespace

TEST(MenuTest, CommandShortcutsInvokeEnabledItemsBeforeTheFilters)
{
	test_app();
	MenuWindow* window = new MenuWindow;
	window->Show();
	// Both bits are set, as for a key pressed while Control serves as the command key. The case
	// with modifiers 0 shows that the letter alone is no shortcut.
	const uint32 ctrl = B_CONTROL_KEY | B_COMMAND_KEY;
	struct {
		char rawChar;
		uint32 modifiers;
		uint32 what; // 0: no item takes it, the filter sees it
	} cases[] = {
	    {'n', ctrl, 'new '},
	    {'2', ctrl, 'svas'},
	    {'a', ctrl, 'sela'},
	    {'x', ctrl | B_SHIFT_KEY, 'shft'},
	    {'x', ctrl, 0},               // the item wants Shift too
	    {'n', ctrl | B_SHIFT_KEY, 0}, // and this one no Shift
	    {'d', ctrl, 0},               // disabled
	    {'n', 0, 0},                  // no command key
	    {'p', ctrl | B_OPTION_KEY, 'deep'},
	    {'q', ctrl, 0}, // no such shortcut
	};
	int expectedFiltered = 0;
	// All keys are posted without waiting in between, so the window handles them in this order and
	// the messages can be compared by position afterwards.
	for (const auto& c : cases) {
		post_key(window, c.rawChar, c.modifiers);
		if (c.what == 0)
			expectedFiltered++;
	}
	// Without a target an item goes to its window.
	post_key(window, 'w', ctrl);
	// Every key must be accounted for: of the ten cases five invoke an item and five reach the
	// filter, and the 'w' adds one to closes.
	ASSERT_TRUE(wait_for([&] {
		return window->keys->seen == expectedFiltered && window->closes == 1 &&
		       window->view->Messages().size() == 5;
	})) << window->keys->seen
	    << " " << window->view->Messages().size();
	std::vector<Received> got = window->view->Messages();
	std::vector<uint32> expected;
	for (const auto& c : cases) {
		if (c.what != 0)
			expected.push_back(c.what);
	}
	// Stops the test on a mismatch, since the loop below indexes both lists by the same i.
	ASSERT_EQ(got.size(), expected.size());
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_EQ(got[i].message.what, expected[i]) << i;
		EXPECT_EQ(got[i].thread, window->Thread());
		EXPECT_TRUE(got[i].message.HasPointer("source"));
	}

	// A disabled menu hides its items' shortcuts.
	locked(window, [&] { window->edit->SetEnabled(false); });
	// The same key invoked 'sela' above. With its menu disabled it must fall through to the
	// filter, making one more key seen while the count of 'sela' stays at 1.
	post_key(window, 'a', ctrl);
	ASSERT_TRUE(wait_for([&] { return window->keys->seen == expectedFiltered + 1; }));
	EXPECT_EQ(window->view->Count('sela'), 1u);
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(MenuTest, MenuBarFitsTheWindowAndItsItemsShowTheModel)
{
	test_app();
	MenuWindow* window = new MenuWindow;
	BRect barFrame;
	locked(window, [&] { barFrame = window->bar->Frame(); });
	EXPECT_EQ(barFrame.left, 0);
	// A BRect's width is the distance between its edges, one less than its pixels: the window runs
	// from 40 to 439, so the bar is 399 wide here and 400 as a QWidget.
	EXPECT_EQ(barFrame.Width(), 399);
	EXPECT_GT(barFrame.Height(), 10);
	window->Show();

	QMenuBar* bar = wait_widget<QMenuBar>(window->bar);
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(bar->width(), 400);
	ASSERT_EQ(bar->actions().size(), 2);
	EXPECT_EQ(bar->actions()[0]->text(), QString::fromUtf8("A・書庫"));
	// The path holds one index for each level: {0, 0} is the first item of the first menu, and {1,
	// 2, 0} the first item of the submenu that is third in the second menu.
	QAction* newItem = ActionAt(bar, {0, 0});
	ASSERT_NE(newItem, nullptr);
	// The key is shown only; Qt must not take it as well.
	EXPECT_EQ(newItem->text(), QString::fromUtf8("N・新規作成\tCtrl+N"));
	EXPECT_TRUE(newItem->shortcut().isEmpty());
	EXPECT_TRUE(ActionAt(bar, {0, 1})->isSeparator());
	// Separators count in the index, so the disabled item is at 5, behind four other items and one
	// separator.
	EXPECT_FALSE(ActionAt(bar, {0, 5})->isEnabled());
	QAction* deep = ActionAt(bar, {1, 2, 0});
	ASSERT_NE(deep, nullptr);
	EXPECT_NE(ActionAt(bar, {1, 2})->menu(), nullptr);
	EXPECT_EQ(deep->text(), QString::fromUtf8("P・奥\tCtrl+Alt+P"));

	// Choosing on the display invokes on the window thread.
	ActionAt(bar, {1, 1})->trigger();
	ASSERT_TRUE(wait_for([&] { return window->view->Count('dsel') == 1; }));
	EXPECT_EQ(window->view->Messages().back().thread, window->Thread());

	// Changes to the model reach the widgets, structure included.
	locked(window, [&] {
		window->disabled->SetEnabled(true);
		window->disabled->SetMarked(true);
		// Put in at index 0, this item moves the others of the menu down by one. Paths into the
		// second menu taken before this no longer name the same items.
		window->edit->AddItem(new BMenuItem("Z・追加", new BMessage('zzz ')), 0);
		window->ResizeTo(499, 199);
	});
	// The actions are looked up again on each poll rather than kept from above, since the menu's
	// structure has changed. A new width of 499 means 500 pixels on the display.
	EXPECT_TRUE(wait_for([&] {
		QAction* added = ActionAt(bar, {1, 0});
		QAction* marked = ActionAt(bar, {0, 5});
		return added != nullptr && added->text() == QString::fromUtf8("Z・追加") &&
		       marked->isEnabled() && marked->isChecked() && bar->width() == 500;
	}));
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(MenuTest, RadioPopUpInAMenuFieldShowsTheMarkedItem)
{
	test_app();
	BWindow* window = new BWindow(BRect(40, 40, 339, 139), "field", B_TITLED_WINDOW, 0);
	RecordingView* view = new RecordingView(window->Bounds());
	window->AddChild(view);
	BPopUpMenu* menu = new BPopUpMenu("(None)");
	for (const char* format : {"Zip (zip)", "Tar (tar)", "7-Zip (7z)"})
		menu->AddItem(new BMenuItem(format, new BMessage('fmt ')));
	menu->SetTargetForItems(view);
	BMenuField* field =
	    new BMenuField(BRect(10, 10, 110, 15), "MFieldTgtArc", "保存（圧縮）形式：", menu);
	view->AddChild(field);
	// The frame given is just 5 high, from 10 to 15, so the field must have made itself taller,
	// and that before the window is shown.
	EXPECT_GT(field->Frame().Height(), 10);
	EXPECT_TRUE(menu->IsRadioMode());
	// The label's width is rounded up to a whole pixel and 2 are added, so that the button starts
	// clear of the text.
	field->SetDivider(ceilf(field->StringWidth(field->Label())) + 2);
	window->Show();

	QPushButton* button = nullptr;
	// The field's own widget is not the button but has it as a child, so wait_widget() on the
	// field would not give it. The child is searched for until it exists and is visible.
	ASSERT_TRUE(wait_for([&] {
		QWidget* widget = widget_of<QWidget>(field);
		button = widget != nullptr ? widget->findChild<QPushButton*>() : nullptr;
		return button != nullptr && button->isVisible();
	}));
	EXPECT_EQ(button->text(), "(None)");
	// Marking an item from the model must change the button's text but send nothing: the wait
	// further down expects exactly one 'fmt ', the one from the display.
	locked(window, [&] { menu->ItemAt(0)->SetMarked(true); });
	EXPECT_TRUE(wait_for([&] { return button->text() == "Zip (zip)"; }));

	auto* host = dynamic_cast<BPrivate::server::MenuHost*>(widget_of<QWidget>(field));
	ASSERT_NE(host, nullptr);
	ActionAt(host->RootMenu(), {2})->trigger();
	ASSERT_TRUE(wait_for([&] { return view->Count('fmt ') == 1; }));
	EXPECT_TRUE(wait_for([&] { return button->text() == "7-Zip (7z)"; }));
	int32 marked = -1;
	locked(window, [&] { marked = menu->FindMarkedIndex(); });
	EXPECT_EQ(marked, 2);
	// All three items send the same code, so the index in the message is what tells that the third
	// was chosen.
	EXPECT_EQ(view->Messages().back().message.GetInt32("index", -1), 2);
	EXPECT_FALSE(ActionAt(host->RootMenu(), {0})->isChecked());
	EXPECT_TRUE(ActionAt(host->RootMenu(), {2})->isChecked());
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

namespace
{

// A menu of four items that all report to one view.
class ChangingMenuWindow : public BWindow
{
public:
	ChangingMenuWindow() : BWindow(BRect(60, 60, 359, 199), "changing", B_TITLED_WINDOW, 0)
	{
		bar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar");
		AddChild(bar);
		view = new RecordingView(BRect(0, bar->Frame().bottom + 1, 299, 139));
		AddChild(view);
		menu = new BMenu("F・ファイル");
		for (uint32 what : {'aaaa', 'bbbb', 'cccc', 'dddd'}) {
			// Unpacks the code into its four characters, highest byte first, so an item's label
			// reads the same as the message it sends. The fifth element ends the string.
			char label[5] = {char(what >> 24), char(what >> 16), char(what >> 8), char(what), 0};
			menu->AddItem(new BMenuItem(label, new BMessage(what)));
		}
		menu->SetTargetForItems(view);
		bar->AddItem(menu);
	}

	BMenuBar* bar;
	BMenu* menu;
	RecordingView* view;
};

// Waits until the window has handled everything posted before this call.
void settle(BWindow* window, RecordingView* view)
{
	// The mark is queued behind what was posted before it, so seeing it means the rest has been
	// handled. Use it once for each view: a second call would find the first mark already counted
	// and could return too early.
	BMessage mark('mark');
	BMessenger(view, window).SendMessage(&mark);
	wait_for([&] { return view->Count('mark') == 1; });
}

// Gives the codes in the order the items were invoked and leaves out the mark settle() sends, so
// an empty result means that no item reported to the view.
std::vector<uint32> chosen(RecordingView* view)
{
	std::vector<uint32> whats;
	for (const Received& r : view->Messages()) {
		if (r.message.what != 'mark')
			whats.push_back(r.message.what);
	}
	return whats;
}

} // namespace

// The user clicks an item while the window changes the menu: the click
// names the item the user saw, wherever it is now, or nothing once it is gone.
TEST(MenuTest, AClickNamesTheItemTheUserSawWhileTheMenuChanges)
{
	test_app();
	struct Case {
		const char* name;
		int32 clicked; // index shown on the display
		// Run by the test with the window locked, so it may change the menu directly.
		std::function<void(BMenu*)> change;
		std::vector<uint32> expected;
	} cases[] = {
	    {"an item before it removed",
	     1,
	     [](BMenu* m) { delete m->RemoveItem(int32(0)); },
	     {'bbbb'}},
	    {"an item inserted before it",
	     1,
	     [](BMenu* m) { m->AddItem(new BMenuItem("new", new BMessage('new ')), 0); },
	     {'bbbb'}},
	    {"the item itself removed", 1, [](BMenu* m) { delete m->RemoveItem(int32(1)); }, {}},
	    {"the item removed and another put in its place",
	     2,
	     [](BMenu* m) {
		     // RemoveItem() gives the item back to the caller, who has to delete it. The int32
		     // cast picks the version taking an index, which a plain 0 would leave ambiguous with
		     // the one taking a pointer.
		     delete m->RemoveItem(int32(2));
		     // The new item stands at the very index that was clicked. Matching the click by index
		     // would report 'zzzz', and the empty expectation rules that out.
		     m->AddItem(new BMenuItem("zzzz", new BMessage('zzzz')), 2);
	     },
	     {}},
	    {"the menu emptied", 3, [](BMenu* m) { m->RemoveItems(0, m->CountItems(), true); }, {}},
	};
	// Each case gets its own window, so the menu is back to four items and the view's record, with
	// the mark settle() counts, starts empty.
	for (const Case& c : cases) {
		ChangingMenuWindow* window = new ChangingMenuWindow;
		window->Show();
		QMenuBar* bar = wait_widget<QMenuBar>(window->bar);
		ASSERT_NE(bar, nullptr) << c.name;
		QAction* action = ActionAt(bar, {0, c.clicked});
		ASSERT_NE(action, nullptr) << c.name;
		// The click is posted before the window gets to change its menu.
		ASSERT_TRUE(window->Lock());
		// The test holds the lock here, so the window thread cannot act on the click before
		// Unlock(). By then the menu has changed, and the click has to be matched against the new
		// state.
		action->trigger();
		c.change(window->menu);
		// Items the change has added have no target yet. Without this their messages would go to
		// the window, and a wrongly invoked 'zzzz' would not show up in the view's record.
		window->menu->SetTargetForItems(window->view);
		window->Unlock();
		// Called after Unlock(): with the lock still held the window could not handle the mark,
		// and the wait would have nothing to end it.
		settle(window, window->view);
		EXPECT_EQ(chosen(window->view), c.expected) << c.name;
		ASSERT_TRUE(window->Lock());
		window->Quit();
	}
}

TEST(MenuTest, AFieldClickNamesTheItemTheUserSaw)
{
	test_app();
	BWindow* window = new BWindow(BRect(40, 40, 339, 139), "field", B_TITLED_WINDOW, 0);
	RecordingView* view = new RecordingView(window->Bounds());
	window->AddChild(view);
	BPopUpMenu* menu = new BPopUpMenu("(None)");
	// The items share one label, so the code in the message is the only thing that tells them
	// apart.
	for (uint32 what : {'zip ', 'tar ', '7z  '})
		menu->AddItem(new BMenuItem("format", new BMessage(what)));
	menu->SetTargetForItems(view);
	BMenuField* field = new BMenuField(BRect(10, 10, 210, 30), "field", "形式：", menu);
	view->AddChild(field);
	window->Show();
	QWidget* widget = nullptr;
	ASSERT_TRUE(wait_for([&] {
		widget = widget_of<QWidget>(field);
		return widget != nullptr && widget->isVisible();
	}));
	auto* host = dynamic_cast<BPrivate::server::MenuHost*>(widget);
	ASSERT_NE(host, nullptr);
	QAction* tar = ActionAt(host->RootMenu(), {1});
	ASSERT_NE(tar, nullptr);
	ASSERT_TRUE(window->Lock());
	tar->trigger();
	// Moves 'tar ' from index 1 to 0 after it was clicked there. The click must still send 'tar ',
	// and the mark must be found at index 0.
	delete menu->RemoveItem(int32(0));
	window->Unlock();
	settle(window, view);
	EXPECT_EQ(chosen(view), std::vector<uint32>{'tar '});
	int32 marked = -1;
	locked(window, [&] { marked = menu->FindMarkedIndex(); });
	EXPECT_EQ(marked, 0);
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

namespace
{

std::atomic<int> sPopUpsGone{0};

// A pop-up that destroys itself leaves nothing to ask, so its destructor counts. The counter is
// global because it has to outlive the menu.
class CountedPopUp : public BPopUpMenu
{
public:
	// Radio mode and taking the label from the marked item are both switched off, as fits a
	// context menu.
	CountedPopUp() : BPopUpMenu("context", false, false) {}
	~CountedPopUp() override { sPopUpsGone++; }
};

// Shows a context menu from its window's thread when told to, as a list does
// on a right-click: Go() must return at once.
class PopUpView : public RecordingView
{
public:
	PopUpView(BRect frame) : RecordingView(frame) {}

	// Runs on the window's thread, as a mouse handler would. Messages other than 'show', among
	// them those of the chosen items, go on to be recorded.
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'show') {
			RecordingView::MessageReceived(message);
			return;
		}
		CountedPopUp* menu = new CountedPopUp;
		menu->AddItem(new BMenuItem("Open", new BMessage('open')));
		menu->AddSeparatorItem();
		BMenu* sort = new BMenu("Sort by");
		for (uint32 what : {'srt0', 'srt1', 'srt2'})
			sort->AddItem(new BMenuItem("key", new BMessage(what)));
		sort->ItemAt(1)->SetMarked(true);
		menu->AddItem(sort);
		BMenuItem* disabled = new BMenuItem("Delete", new BMessage('dele'));
		disabled->SetEnabled(false);
		menu->AddItem(disabled);
		// No target: the items go to the window shown over.
		menu->AddItem(new BMenuItem("Window", new BMessage('wind')));
		// Items of the submenu get their targets here and those of the menu itself one by one, so
		// that "Window" is the one item left without.
		for (int32 i = 0; i < sort->CountItems(); i++)
			sort->ItemAt(i)->SetTarget(this);
		menu->ItemAt(0)->SetTarget(this);
		disabled->SetTarget(this);
		// Set before the menu is shown, so that it deletes itself once closed. Nothing here keeps
		// the pointer beyond this call.
		menu->SetAsyncAutoDestruct(true);
		bigtime_t start = system_time();
		// The synchronous form would wait for the display: refused.
		syncResult = menu->Go(BPoint(120, 130), true, false, false);
		syncShowing = menu->IsShowing();
		// The last argument asks for the asynchronous form. It returns before the user can have
		// chosen, so the result is NULL although the menu is showing.
		asyncResult = menu->Go(ConvertToScreen(BPoint(20, 30)), true, false, true);
		goTook = system_time() - start;
		showing = menu->IsShowing();
		// Counted last, so a test that sees the new count knows the results above have been
		// written.
		shown++;
	}

	std::atomic<int> shown{0};
	// The results start at values the calls must replace: a non-null pointer that is compared but
	// not followed, and true for syncShowing. A null or false seen later was therefore written by
	// the handler.
	BMenuItem* syncResult = (BMenuItem*)1;
	BMenuItem* asyncResult = (BMenuItem*)1;
	bool syncShowing = true;
	bool showing = false;
	bigtime_t goTook = 0;
};

class PopUpWindow : public BWindow
{
public:
	PopUpWindow() : BWindow(BRect(40, 40, 339, 239), "popup", B_TITLED_WINDOW, 0)
	{
		view = new PopUpView(Bounds());
		AddChild(view);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'wind')
			windowItems++;
		else
			BWindow::MessageReceived(message);
	}
	PopUpView* view;
	std::atomic<int> windowItems{0};
};

// Finds a visible menu whose parent is a widget other than a menu, which leaves out submenus and
// menus without a parent. It returns null while there is none, so it can be polled.
QMenu* shown_popup()
{
	for (QWidget* widget : QApplication::topLevelWidgets()) {
		auto* menu = qobject_cast<QMenu*>(widget);
		if (menu != nullptr && menu->isVisible() && menu->parentWidget() != nullptr &&
		    qobject_cast<QMenu*>(menu->parentWidget()) == nullptr)
			return menu;
	}
	return nullptr;
}

} // namespace

TEST(MenuTest, APopUpShowsAtThePointWithoutWaitingAndInvokesTheChosenItem)
{
	test_app();
	// The counter is shared by the whole program, so it is set back before the test compares it
	// with 1, 2 and 3.
	sPopUpsGone = 0;
	PopUpWindow* window = new PopUpWindow;
	window->Show();
	// The view must be on the display before 'show' is sent, since the menu is placed by the
	// view's position on the screen.
	ASSERT_NE(wait_widget<QWidget>(window->view), nullptr);
	BMessage show('show');
	BMessenger(window->view, window).SendMessage(&show);
	QMenu* menu = nullptr;
	ASSERT_TRUE(wait_for([&] { return (menu = shown_popup()) != nullptr; }));
	// Written on the window's thread while it held the lock.
	locked(window, [&] {
		EXPECT_EQ(window->view->syncResult, nullptr);
		EXPECT_FALSE(window->view->syncShowing);
		EXPECT_EQ(window->view->asyncResult, nullptr);
		EXPECT_TRUE(window->view->showing);
	});

	// At the point asked, over the window.
	BPoint screen;
	// The position is asked for rather than written down: it would be (60, 70) for a window at
	// (40, 40), but the window may have been placed elsewhere.
	locked(window, [&] { screen = window->view->ConvertToScreen(BPoint(20, 30)); });
	EXPECT_EQ(menu->pos(), QPoint(int(screen.x), int(screen.y)));
	// Items, separator, submenu with its mark, disabled item.
	ASSERT_EQ(menu->actions().size(), 5);
	EXPECT_EQ(ActionAt(menu, {0})->text(), "Open");
	EXPECT_TRUE(ActionAt(menu, {1})->isSeparator());
	ASSERT_NE(ActionAt(menu, {2})->menu(), nullptr);
	EXPECT_EQ(ActionAt(menu, {2})->text(), "Sort by");
	EXPECT_FALSE(ActionAt(menu, {2, 0})->isChecked());
	EXPECT_TRUE(ActionAt(menu, {2, 1})->isChecked());
	EXPECT_FALSE(ActionAt(menu, {3})->isEnabled());

	// As Qt does: the menu hides, then the item triggers.
	menu->hide();
	// The action is triggered after its menu was hidden, so the choice must get through although
	// closing is also what makes the menu destroy itself.
	ActionAt(menu, {2, 2})->trigger();
	ASSERT_TRUE(wait_for([&] { return window->view->Count('srt2') == 1; }));
	EXPECT_EQ(window->view->Messages().back().thread, window->Thread());
	// The index counts within the item's own menu: 'srt2' is third in the submenu, and the
	// submenu's place in the pop-up does not enter into it.
	EXPECT_EQ(window->view->Messages().back().message.GetInt32("index", -1), 2);
	// Closed: an auto-destructing menu goes.
	EXPECT_TRUE(wait_for([&] { return sPopUpsGone == 1; }));

	// Again, closed without a choice; a disabled item never invokes.
	BMessenger(window->view, window).SendMessage(&show);
	// The first menu is hidden by now, so a menu found here is the second one. The old pointer
	// must not be used again and is replaced below.
	ASSERT_TRUE(wait_for([&] { return window->view->shown == 2 && shown_popup() != nullptr; }));
	menu = shown_popup();
	ActionAt(menu, {3})->trigger();
	menu->hide();
	// Closing without a choice must destroy the menu as well. Waiting for that also gives a
	// wrongly sent 'dele' time to arrive before the count is checked.
	EXPECT_TRUE(wait_for([&] { return sPopUpsGone == 2; }));
	EXPECT_EQ(window->view->Count('dele'), 0u);

	// An item without a target goes to the window.
	BMessenger(window->view, window).SendMessage(&show);
	ASSERT_TRUE(wait_for([&] { return window->view->shown == 3 && shown_popup() != nullptr; }));
	menu = shown_popup();
	menu->hide();
	ActionAt(menu, {4})->trigger();
	// Both have to happen: the window gets 'wind' and the third menu is gone, so neither the
	// message nor the cleanup is lost to the other.
	EXPECT_TRUE(wait_for([&] { return window->windowItems == 1 && sPopUpsGone == 3; }));
	// system_time() counts microseconds, so the limit is one second. The value covers both Go()
	// calls of the latest 'show', including the refused one.
	locked(window, [&] { EXPECT_LT(window->view->goTook, 1000000); });
	ASSERT_TRUE(window->Lock());
	window->Quit();
}
