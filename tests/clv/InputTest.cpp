// Pointer, keys and wheel through the display: real Qt events sent to the
// list's and the label row's widgets.
#include <gtest/gtest.h>

#include <mutex>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <Looper.h>
#include <Message.h>

#include "ClvTestItems.h"

namespace
{

// Counts the messages the list sends.
class Recorder : public BLooper
{
public:
	// Run starts the looper's thread, so messages can arrive as soon as the object exists.
	Recorder() : BLooper("recorder") { Run(); }
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fMessages.push_back(*message);
	}
	// Hands out a copy taken under the lock, as the looper's thread may append at the same time.
	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fMessages;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

// Builds one left-button event and delivers it synchronously. The buttons argument is the state
// after the event: LeftButton for a press or a drag move, NoButton for a release.
void mouse(QWidget* widget, QEvent::Type type, QPoint where, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	QPointF global = widget->mapToGlobal(QPointF(where));
	Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
	QMouseEvent event(type, QPointF(where), global, button, buttons, modifiers);
	QCoreApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint where, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	mouse(widget, QEvent::MouseButtonPress, where, Qt::LeftButton, modifiers);
	mouse(widget, QEvent::MouseButtonRelease, where, Qt::NoButton, modifiers);
}

// Sends the press and release as a pair, so no key is left held for the next step.
void key(QWidget* widget, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString())
{
	QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
	QCoreApplication::sendEvent(widget, &press);
	QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
	QCoreApplication::sendEvent(widget, &release);
}

struct InputFixture : ListWindow {
	QWidget* listWidget;
	QWidget* labelWidget;
	int rowHeight;

	explicit InputFixture(int32 count) : ListWindow(count)
	{
		Show();
		listWidget = Widget(list);
		labelWidget = Widget(container->LabelView());
		rowHeight = int(items[0]->Height());
		// Clicks far apart in time are never counted as double clicks.
		QApplication::setDoubleClickInterval(300);
	}

	QPoint Row(int row) { return QPoint(60, row * rowHeight + rowHeight / 2); }

	// Waits for painting first, then collects the selected rows under the window lock until
	// CurrentSelection turns negative.
	std::vector<int32> Selection()
	{
		std::vector<int32> selected;
		WaitPainted();
		if (window->Lock()) {
			for (int32 n = 0; list->CurrentSelection(n) >= 0; n++)
				selected.push_back(list->CurrentSelection(n));
			window->Unlock();
		}
		return selected;
	}

	// Waits until the window thread has handled what was sent.
	bool Settle()
	{
		// For tests that expect nothing to change and so have no condition to poll: 20 ms for the
		// events to be handled, then a wait for the painting.
		snooze(20000);
		WaitPainted();
		return true;
	}
};

} // namespace

TEST(ClvInputTest, ClickShiftClickAndCtrlClick)
{
	InputFixture f(30);
	click(f.listWidget, f.Row(2));
	EXPECT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{2}; }));
	// 350 ms is longer than the 300 ms double-click interval set by the fixture, so the next click
	// counts as a new one.
	snooze(350000);
	click(f.listWidget, f.Row(5), Qt::ShiftModifier);
	EXPECT_TRUE(wait_for([&] { return f.Selection() == (std::vector<int32>{2, 3, 4, 5}); }));
	snooze(350000);
	// Ctrl toggles a single row: row 3 leaves the selection here, and row 7 joins it below, with
	// the others untouched.
	click(f.listWidget, f.Row(3), Qt::ControlModifier);
	EXPECT_TRUE(wait_for([&] { return f.Selection() == (std::vector<int32>{2, 4, 5}); }));
	snooze(350000);
	click(f.listWidget, f.Row(7), Qt::ControlModifier);
	EXPECT_TRUE(wait_for([&] { return f.Selection() == (std::vector<int32>{2, 4, 5, 7}); }));
	snooze(350000);
	click(f.listWidget, f.Row(1));
	EXPECT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{1}; }));
}

TEST(ClvInputTest, DoubleClickInvokesAndSelectionChangesAreSent)
{
	InputFixture f(10);
	Recorder* recorder = new Recorder;
	ASSERT_TRUE(f.window->Lock());
	f.list->SetInvocationMessage(new BMessage('invk'));
	f.list->SetSelectionMessage(new BMessage('slct'));
	f.list->SetTarget(BMessenger(recorder));
	f.window->Unlock();

	click(f.listWidget, f.Row(4));
	// With no pause in between, this second click on the same row falls within the interval and
	// makes a double click.
	click(f.listWidget, f.Row(4));
	auto count = [&](uint32 what) {
		int n = 0;
		for (const BMessage& m : recorder->Messages())
			n += m.what == what;
		return n;
	};
	ASSERT_TRUE(wait_for([&] { return count('invk') == 1; }));
	// Two clicks but one selection message, as the second click finds row 4 already selected.
	EXPECT_EQ(count('slct'), 1);
	// Both kinds of message must name the row and point back to the list.
	for (const BMessage& m : recorder->Messages()) {
		int32 index = -1;
		EXPECT_EQ(m.FindInt32("index", &index), B_OK);
		EXPECT_EQ(index, 4);
		void* source = NULL;
		EXPECT_EQ(m.FindPointer("source", &source), B_OK);
		EXPECT_EQ(source, f.list);
	}
	// Enter invokes the selection too.
	key(f.listWidget, Qt::Key_Return);
	EXPECT_TRUE(wait_for([&] { return count('invk') == 2; }));
	// Quit must be called with the looper locked, and it deletes the recorder.
	recorder->Lock();
	recorder->Quit();
}

TEST(ClvInputTest, KeysMoveAndExtendTheSelection)
{
	InputFixture f(200);
	click(f.listWidget, f.Row(3));
	ASSERT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{3}; }));
	int page = 0;
	ASSERT_TRUE(f.window->Lock());
	// Be rectangles include both edges, so a height of 99 means 100 pixels. With rows of 16 that
	// is 6 whole rows, and a page moves one fewer, 5, keeping one row in common.
	page = int(f.list->Bounds().Height() + 1) / f.rowHeight - 1;
	f.window->Unlock();

	// The steps are not independent: each starts from the selection and the current row that the
	// step before left behind, so their order matters.
	struct Step {
		int code;
		Qt::KeyboardModifiers modifiers;
		std::vector<int32> expected;
	};
	// Shift and Page Down from row 3 select both ends: with a page of 5, rows 3 to 8.
	std::vector<int32> range;
	for (int i = 3; i <= 3 + page; i++)
		range.push_back(i);
	std::vector<int32> all;
	for (int i = 0; i < 200; i++)
		all.push_back(i);
	// Shift moves one end while the other stays: from 4, Down gives 4 and 5, Up returns to 4, and
	// Up again gives 3 and 4. A plain key goes on from the moving end, so Down then goes from 3 to
	// 4. Up on row 0 stays there, and Ctrl-A leaves the current row at 0, so Down selects row 1.
	const Step steps[] = {
	    {Qt::Key_Down, Qt::NoModifier, {4}},
	    {Qt::Key_Down, Qt::ShiftModifier, {4, 5}},
	    {Qt::Key_Up, Qt::ShiftModifier, {4}},
	    {Qt::Key_Up, Qt::ShiftModifier, {3, 4}},
	    {Qt::Key_Down, Qt::NoModifier, {4}},
	    {Qt::Key_Up, Qt::NoModifier, {3}},
	    {Qt::Key_PageDown, Qt::ShiftModifier, range},
	    {Qt::Key_PageDown, Qt::NoModifier, {3 + 2 * page}},
	    {Qt::Key_PageUp, Qt::NoModifier, {3 + page}},
	    {Qt::Key_End, Qt::NoModifier, {199}},
	    {Qt::Key_Home, Qt::NoModifier, {0}},
	    {Qt::Key_Up, Qt::NoModifier, {0}},
	    {Qt::Key_A, Qt::ControlModifier, all},
	    {Qt::Key_Down, Qt::NoModifier, {1}},
	    {Qt::Key_End, Qt::ShiftModifier, std::vector<int32>(all.begin() + 1, all.end())},
	};
	int i = 0;
	for (const Step& step : steps) {
		key(f.listWidget, step.code, step.modifiers);
		EXPECT_TRUE(wait_for([&] { return f.Selection() == step.expected; })) << "step " << i;
		i++;
	}
	// End scrolled the last row into view; Home back to the top.
	key(f.listWidget, Qt::Key_End);
	ASSERT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{199}; }));
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.list->ItemFrame(199).bottom, f.list->Bounds().bottom);
	f.window->Unlock();
}

TEST(ClvInputTest, WheelAndScrollBarScroll)
{
	InputFixture f(500);
	QPointF where(60, 20);
	// Qt counts 120 units to a wheel notch, so -240 is two notches down. The six rows expected
	// below make three rows a notch.
	QWheelEvent wheel(where, f.listWidget->mapToGlobal(where), QPoint(), QPoint(0, -240),
	                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
	QCoreApplication::sendEvent(f.listWidget, &wheel);
	double top = 0;
	ASSERT_TRUE(wait_for([&] {
		if (f.window->Lock()) {
			f.list->GetScrollPosition(NULL, &top);
			f.window->Unlock();
		}
		return top > 0;
	}));
	EXPECT_EQ(top, 6.0 * f.rowHeight);
	ASSERT_TRUE(f.window->Lock());
	// The bar has to follow when the list is scrolled by other means.
	EXPECT_EQ(f.container->ScrollBar(B_VERTICAL)->Value(), float(top));
	// The bar moves the list.
	f.container->ScrollBar(B_VERTICAL)->SetValue(100);
	// Read under the same lock as SetValue, so the bar must have moved the list before its call
	// returned.
	f.list->GetScrollPosition(NULL, &top);
	EXPECT_EQ(top, 100);
	// The point is measured from the top of the visible part: at scroll position 100 with rows of
	// 16, y = 0 lies in row 6.
	EXPECT_EQ(f.list->IndexOf(BPoint(5, 0)), 100 / f.rowHeight);
	f.window->Unlock();
	// And the horizontal wheel and keys are kept within the content.
	key(f.listWidget, Qt::Key_Right);
	f.Settle();
	// Starts at -1 so that a position never filled in cannot pass for 0.
	float left = -1;
	ASSERT_TRUE(f.window->Lock());
	f.list->GetScrollPosition(&left, NULL);
	f.window->Unlock();
	EXPECT_EQ(left, 0); // 123 wide columns fit in the 200 wide list
}

TEST(ClvInputTest, DraggingALabelEdgeResizesWithinTheMinimum)
{
	InputFixture f(5);
	int y = 5;
	// The first column's right edge is at 30.
	mouse(f.labelWidget, QEvent::MouseButtonPress, QPoint(30, y), Qt::LeftButton);
	mouse(f.labelWidget, QEvent::MouseMove, QPoint(50, y), Qt::LeftButton);
	mouse(f.labelWidget, QEvent::MouseMove, QPoint(70, y), Qt::LeftButton);
	mouse(f.labelWidget, QEvent::MouseButtonRelease, QPoint(70, y), Qt::NoButton);
	float width = 0;
	ASSERT_TRUE(wait_for([&] {
		if (f.window->Lock()) {
			width = f.list->ColumnAt(0)->Width();
			f.window->Unlock();
		}
		// The column begins at 0, so its width equals the pointer's final x.
		return width == 70;
	}));
	// The items are told as well, with the new width and the column's index.
	EXPECT_EQ(f.items[3]->fWidthTold, 70);
	EXPECT_EQ(f.items[3]->fWidthColumn, 0);
	ASSERT_TRUE(f.window->Lock());
	// One pixel of divider follows the 70 pixels of the first column.
	EXPECT_EQ(f.list->ColumnAt(1)->ColumnBegin(), 71);
	f.window->Unlock();

	// Dragged far left, the third column stops at its minimum of 25.
	mouse(f.labelWidget, QEvent::MouseButtonPress, QPoint(71 + 51 + 40, y), Qt::LeftButton);
	// The columns now begin at 0, 71 and 122, so the press at 162 was on the third one's right
	// edge. Moving to 0 asks for a width of -122, which the minimum must stop.
	mouse(f.labelWidget, QEvent::MouseMove, QPoint(0, y), Qt::LeftButton);
	mouse(f.labelWidget, QEvent::MouseButtonRelease, QPoint(0, y), Qt::NoButton);
	ASSERT_TRUE(wait_for([&] {
		if (f.window->Lock()) {
			width = f.list->ColumnAt(2)->Width();
			f.window->Unlock();
		}
		return width == 25;
	}));
}

TEST(ClvInputTest, NotResizableColumnKeepsItsWidth)
{
	InputFixture f(5);
	ASSERT_TRUE(f.window->Lock());
	// Locked at the beginning, it is shown left of the others although added last, so its right
	// edge is at x = 20, where the press goes.
	CLVColumn* fixed = new CLVColumn(NULL, 20, CLV_NOT_RESIZABLE | CLV_LOCK_AT_BEGINNING, 20);
	f.list->AddColumn(fixed);
	f.window->Unlock();
	f.Settle();
	mouse(f.labelWidget, QEvent::MouseButtonPress, QPoint(20, 5), Qt::LeftButton);
	mouse(f.labelWidget, QEvent::MouseMove, QPoint(60, 5), Qt::LeftButton);
	mouse(f.labelWidget, QEvent::MouseButtonRelease, QPoint(60, 5), Qt::NoButton);
	f.Settle();
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(fixed->Width(), 20);
	// Indexes follow the order of adding, not of display: column 0 is still the first one added,
	// now shown second.
	EXPECT_EQ(f.list->ColumnAt(0)->ColumnBegin(), 21);
	EXPECT_EQ(f.list->ColumnAt(0)->Width(), 30);
	f.window->Unlock();
}

TEST(ClvInputTest, LabelClicksSortOnlyWithAFunction)
{
	InputFixture f(6); // values 5 4 3 2 1 0
	// Reads the items in row order; a failed lock gives an empty vector, which matches no
	// expectation.
	auto values = [&] {
		std::vector<int32> v;
		if (f.window->Lock()) {
			for (int32 i = 0; i < f.list->CountItems(); i++)
				v.push_back(static_cast<MarkItem*>(f.list->ItemAt(i))->fValue);
			f.window->Unlock();
		}
		return v;
	};
	// x = 60 lies in the second column, which spans 31 to 81. Without a sort function the click
	// must leave the order alone.
	click(f.labelWidget, QPoint(60, 5));
	f.Settle();
	EXPECT_EQ(values(), (std::vector<int32>{5, 4, 3, 2, 1, 0}));

	ASSERT_TRUE(f.window->Lock());
	f.list->SetSortFunction(compare_values);
	f.window->Unlock();
	snooze(350000);
	click(f.labelWidget, QPoint(60, 5));
	EXPECT_TRUE(wait_for([&] { return values() == std::vector<int32>{0, 1, 2, 3, 4, 5}; }));
	snooze(350000);
	// A second click on the same label reverses the direction instead of sorting the same way
	// again.
	click(f.labelWidget, QPoint(60, 5));
	EXPECT_TRUE(wait_for([&] { return values() == std::vector<int32>{5, 4, 3, 2, 1, 0}; }));
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.list->SortKey(), 1);
	EXPECT_FALSE(f.list->SortAscending());
	f.window->Unlock();
}
