// The list's context menu (secondary press, Menu key, Shift+F10), typing
// ahead to a name and the tooltips of cut cells, through real Qt events sent
// to the list's widget and key messages posted to its window.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <Looper.h>
#include <Message.h>
#include <MessageFilter.h>
#include <MessageQueue.h>
#include <String.h>

#include "ClvTestItems.h"

namespace
{

const uint32 kContext = 'ctxm';

class Recorder : public BLooper
{
public:
	Recorder() : BLooper("recorder") { Run(); }
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fMessages.push_back(*message);
	}
	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fMessages;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

// A row with a name in column 0; its column 1 tells a tooltip when the name
// is longer than the cell has room for, as the archive list's items do.
class NamedItem : public CLVListItem
{
public:
	explicit NamedItem(const char* name) : fName(name) {}
	void DrawItemColumn(BView*, BRect, int32, bool) override {}
	bool GetColumnText(int32 column, BString* text) const override
	{
		if (column != 0)
			return false;
		text->SetTo(fName.c_str());
		return true;
	}
	bool GetToolTipText(BView* owner, BRect cell, int32 column, BString* text) const override
	{
		if (column != 1 || owner->StringWidth(fName.c_str()) <= cell.Width() - 6)
			return false;
		text->SetTo(fName.c_str());
		return true;
	}
	std::string fName;
};

// The framework's window filter sends function keys to the window itself.
class FunctionKeysToWindow : public BMessageFilter
{
public:
	FunctionKeysToWindow() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage* message, BHandler** target) override
	{
		if (message->GetInt32("raw_char", 0) == B_FUNCTION_KEY)
			*target = Looper();
		return B_DISPATCH_MESSAGE;
	}
};

struct NamedList {
	BWindow* window;
	ColumnListView* list;
	CLVContainerView* container = nullptr;
	std::vector<std::unique_ptr<NamedItem>> items;
	Recorder* recorder = new Recorder;
	QWidget* widget = nullptr;
	int rowHeight = 0;

	explicit NamedList(const std::vector<const char*>& names)
	{
		test_app();
		window = new BWindow(BRect(50, 50, 279, 229), "names", B_TITLED_WINDOW, 0);
		window->AddCommonFilter(new FunctionKeysToWindow);
		list = new ColumnListView(BRect(0, 0, 199, 149), &container, "list", B_FOLLOW_ALL_SIDES,
		                          B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE,
		                          B_MULTIPLE_SELECTION_LIST);
		list->AddColumn(new CLVColumn("Name", 80, 0, 10));
		list->AddColumn(new CLVColumn("Short", 30, 0, 10));
		for (const char* name : names) {
			items.emplace_back(new NamedItem(name));
			list->AddItem(items.back().get());
		}
		list->SetContextMenuMessage(new BMessage(kContext), recorder);
		list->SetTypeAheadColumn(0);
		window->AddChild(container);
		window->Show();
		wait_for([&] {
			widget = BPrivate::server::WidgetFor(BView::Private(list).ServerId());
			return widget != nullptr && widget->isVisible();
		});
		locked([&] {
			list->MakeFocus(true);
			rowHeight = int(items[0]->Height());
		});
	}

	~NamedList()
	{
		if (window->Lock())
			window->Quit();
		if (recorder->Lock())
			recorder->Quit();
	}

	template <class F> void locked(F fn)
	{
		if (window->Lock()) {
			fn();
			window->Unlock();
		}
	}

	QPoint Row(int row, int x = 20) { return QPoint(x, row * rowHeight + rowHeight / 2); }

	void Press(QPoint where, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
	{
		QPointF global = widget->mapToGlobal(QPointF(where));
		QMouseEvent press(QEvent::MouseButtonPress, QPointF(where), global, button, button, mods);
		QCoreApplication::sendEvent(widget, &press);
		QMouseEvent release(QEvent::MouseButtonRelease, QPointF(where), global, button,
		                    Qt::NoButton, mods);
		QCoreApplication::sendEvent(widget, &release);
	}

	void Key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier)
	{
		QKeyEvent press(QEvent::KeyPress, code, mods);
		QCoreApplication::sendEvent(widget, &press);
	}

	// A typed key as the display posts it, at a given time.
	void Type(const char* bytes, bigtime_t when)
	{
		BMessage key(B_KEY_DOWN);
		key.AddInt64("when", when);
		key.AddInt32("modifiers", 0);
		key.AddInt32("key", 0);
		key.AddInt32("raw_char", uint8(bytes[0]));
		key.AddString("bytes", bytes);
		window->PostMessage(&key, list);
	}

	std::vector<int32> Selection()
	{
		std::vector<int32> selected;
		locked([&] {
			for (int32 n = 0; list->CurrentSelection(n) >= 0; n++)
				selected.push_back(list->CurrentSelection(n));
		});
		return selected;
	}

	// Waits until the window has handled everything posted so far.
	void Settle()
	{
		wait_for([&] {
			bool empty = false;
			locked([&] { empty = window->MessageQueue()->IsEmpty(); });
			return empty;
		});
		// Empty, and unlocked: the last one is done too.
		locked([] {});
	}

	std::vector<BMessage> Menus()
	{
		std::vector<BMessage> result;
		for (const BMessage& m : recorder->Messages()) {
			if (m.what == kContext)
				result.push_back(m);
		}
		return result;
	}
};

} // namespace

TEST(ClvActionsTest, ASecondaryPressSelectsTheRowUnderItUnlessSelectedAndAsksForTheMenu)
{
	NamedList f({"a", "b", "c", "d", "e", "f"});
	f.Press(f.Row(3), Qt::RightButton);
	ASSERT_TRUE(wait_for([&] { return f.Menus().size() == 1; }));
	EXPECT_EQ(f.Selection(), std::vector<int32>{3});
	BMessage first = f.Menus()[0];
	BPoint where = first.GetPoint("where", BPoint(-1, -1));
	EXPECT_NEAR(where.y, f.Row(3).y(), 1);
	EXPECT_TRUE(first.HasPoint("screen_where"));

	// A selection the press falls in stays whole.
	f.locked([&] { f.list->Select(1, 4); });
	f.Press(f.Row(2), Qt::RightButton);
	ASSERT_TRUE(wait_for([&] { return f.Menus().size() == 2; }));
	EXPECT_EQ(f.Selection(), (std::vector<int32>{1, 2, 3, 4}));
	// Below the rows: nothing is selected, the menu is asked for all the same.
	f.Press(QPoint(20, 140), Qt::RightButton);
	ASSERT_TRUE(wait_for([&] { return f.Menus().size() == 3; }));
	EXPECT_TRUE(f.Selection().empty());
	// A primary press asks for nothing.
	f.Press(f.Row(0), Qt::LeftButton);
	f.Settle();
	EXPECT_EQ(f.Menus().size(), 3u);
}

TEST(ClvActionsTest, TheMenuKeyAndShiftF10AskForTheMenuAtTheCaretRow)
{
	NamedList f({"a", "b", "c", "d", "e", "f"});
	f.locked([&] { f.list->Select(4); });
	f.Key(Qt::Key_Menu);
	ASSERT_TRUE(wait_for([&] { return f.Menus().size() == 1; }));
	BRect row4;
	f.locked([&] { row4 = f.list->ItemFrame(4); });
	BPoint where = f.Menus()[0].GetPoint("where", BPoint(-1, -1));
	EXPECT_GE(where.y, row4.top);
	EXPECT_LE(where.y, row4.bottom + 1);
	f.Key(Qt::Key_F10, Qt::ShiftModifier);
	ASSERT_TRUE(wait_for([&] { return f.Menus().size() == 2; }));
	// F10 alone, and Ctrl+Shift+F10, are other keys.
	f.Key(Qt::Key_F10);
	f.Key(Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
	f.Settle();
	EXPECT_EQ(f.Menus().size(), 2u);
	EXPECT_EQ(f.Selection(), std::vector<int32>{4});
}

TEST(ClvActionsTest, TypedLettersSelectTheFirstNameThatBeginsWithThem)
{
	NamedList f({"alpha", "Beta", "beta10", "beta2", "Ärger", "ärmel", "gamma", "日本語.txt",
	             "日記", "zeta"});
	const bigtime_t second = 1000000;
	struct Step {
		const char* bytes;
		bigtime_t when; // after the start
		int32 selected;
	} steps[] = {
	    {"b", 0, 1},
	    {"e", 100000, 1},
	    {"t", 200000, 1},
	    {"a", 300000, 1},
	    {"2", 400000, 3},    // "beta2", past "beta10"
	    {"\x08", 500000, 1}, // Backspace: "beta" again
	    {"g", 1600000, 6},   // a pause: a new search
	    {"ä", 3000000, 4},   // any letters, any case
	    {"R", 3100000, 4},   // "är": Ärger first
	    {"M", 3200000, 5},   // "ärm"
	    {"日", 5000000, 7},
	    {"記", 5100000, 8},
	    {"x", 5200000, 8},              // no name: the selection stays
	    {"z", 5200000 + 2 * second, 9}, // a pause again
	};
	bigtime_t start = system_time();
	for (const Step& step : steps) {
		f.Type(step.bytes, start + step.when);
		f.Settle();
		EXPECT_EQ(f.Selection(), std::vector<int32>{step.selected}) << step.bytes;
	}
	// Keys the list has a use for still work.
	f.Key(Qt::Key_Up);
	EXPECT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{8}; }));
	f.Key(Qt::Key_A, Qt::ControlModifier);
	EXPECT_TRUE(wait_for([&] { return f.Selection().size() == 10; }));
}

TEST(ClvActionsTest, ACutCellShowsItsWholeTextInATooltipWhereThePointerRests)
{
	NamedList f({"a", "a name much too long for its cell", "b"});
	auto rest = [&](QPoint where) {
		QMouseEvent move(QEvent::MouseMove, QPointF(where), f.widget->mapToGlobal(QPointF(where)),
		                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
		QCoreApplication::sendEvent(f.widget, &move);
		f.Settle();
		QHelpEvent help(QEvent::ToolTip, where, f.widget->mapToGlobal(where));
		QCoreApplication::sendEvent(f.widget, &help);
	};
	QPoint cut = f.Row(1, 95);
	ASSERT_TRUE(wait_for([&] {
		rest(cut);
		return QToolTip::isVisible() && QToolTip::text() == "a name much too long for its cell";
	}));
	// A cell that shows all of its text has none.
	ASSERT_TRUE(wait_for([&] {
		rest(f.Row(2, 95));
		return !QToolTip::isVisible();
	}));
}
