// Dragging selected rows out of the list: real Qt pointer events sent to the list's
// widget; the drag message goes to a looper of its own.
#include <gtest/gtest.h>

#include <mutex>

#include <QApplication>
#include <QMouseEvent>

#include <Looper.h>
#include <Message.h>

#include "ClvTestItems.h"

namespace
{

// Feeds hand-made mouse events to the list's widget and checks when they turn into one drag
// message and when they stay a click or a selecting sweep. The fixture shows 30 rows and, if
// asked, sets a drag message aimed at a looper that stores what it receives. Sending an event is
// synchronous, but the outcome is polled with wait_for, because the window and the recorder handle
// messages on threads of their own.
const uint32 kDragWhat = 'drgo';

class DragRecorder : public BLooper
{
public:
	DragRecorder() : BLooper("drag recorder") { Run(); }
	void MessageReceived(BMessage* message) override
	{
		// Messages arrive on the looper's thread while the test thread reads the list, so both
		// sides take this lock.
		std::lock_guard<std::mutex> guard(fLock);
		if (message->what == kDragWhat)
			fDrags.push_back(*message);
	}
	// Returns a copy, so the caller can inspect it after the lock is released.
	std::vector<BMessage> Drags()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fDrags;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fDrags;
};

void send(QWidget* widget, QEvent::Type type, QPoint where, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	QPointF global = widget->mapToGlobal(QPointF(where));
	// Qt reports no causing button for a move; the buttons still held are passed separately in
	// buttons.
	Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
	QMouseEvent event(type, QPointF(where), global, button, buttons, modifiers);
	QCoreApplication::sendEvent(widget, &event);
}

struct DragFixture : ListWindow {
	QWidget* widget;
	int rowHeight;
	DragRecorder* recorder = new DragRecorder;

	explicit DragFixture(bool withDragMessage) : ListWindow(30)
	{
		Show();
		widget = Widget(list);
		rowHeight = int(items[0]->Height());
		// At 1 ms, presses that quickly follow each other on one row are meant to stay single
		// clicks. The setting is application-wide, not per fixture.
		QApplication::setDoubleClickInterval(1);
		// The list belongs to the window's thread, so it is changed only with the window locked.
		if (withDragMessage && window->Lock()) {
			list->SetDragMessage(new BMessage(kDragWhat), BMessenger(recorder));
			window->Unlock();
		}
	}
	~DragFixture()
	{
		// Quit needs the looper locked and also deletes it, which is why the recorder is created
		// with new and has no delete.
		if (recorder->Lock())
			recorder->Quit();
	}

	// The middle of a row while the list is unscrolled and rows are equally high: with a height of
	// 16, row 3 gives y = 56.
	QPoint Row(int row) { return QPoint(60, row * rowHeight + rowHeight / 2); }

	// Reads the nth selected row until a negative value marks the end. A failed lock yields an
	// empty result.
	std::vector<int32> Selection()
	{
		std::vector<int32> selected;
		if (window->Lock()) {
			for (int32 n = 0; list->CurrentSelection(n) >= 0; n++)
				selected.push_back(list->CurrentSelection(n));
			window->Unlock();
		}
		return selected;
	}

	// Rows 2 to 4 selected by a click and a Shift-click.
	void SelectTwoToFour()
	{
		send(widget, QEvent::MouseButtonPress, Row(2), Qt::LeftButton);
		send(widget, QEvent::MouseButtonRelease, Row(2), Qt::NoButton);
		send(widget, QEvent::MouseButtonPress, Row(4), Qt::LeftButton, Qt::ShiftModifier);
		send(widget, QEvent::MouseButtonRelease, Row(4), Qt::NoButton, Qt::ShiftModifier);
		// Callers press again at once, so the selection has to be in place before this returns.
		ASSERT_TRUE(wait_for([&] { return Selection() == (std::vector<int32>{2, 3, 4}); }));
	}
};

} // namespace

TEST(ClvDragTest, PressOnSelectedRowThatMovesStartsOneDragAndKeepsTheSelection)
{
	DragFixture f(true);
	f.SelectTwoToFour();
	QPoint from = f.Row(3);
	send(f.widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
	// Too short a move to start the drag; the row-high steps that follow go well past the
	// threshold.
	send(f.widget, QEvent::MouseMove, from + QPoint(2, 1), Qt::LeftButton);
	// Down past the selection, where a sweep would select rows 3 to 8.
	for (int step = 1; step <= 5; step++)
		send(f.widget, QEvent::MouseMove, from + QPoint(3, step * f.rowHeight), Qt::LeftButton);
	send(f.widget, QEvent::MouseButtonRelease, from + QPoint(3, 5 * f.rowHeight), Qt::NoButton);
	ASSERT_TRUE(wait_for([&] { return f.recorder->Drags().size() == 1; }));
	BMessage drag = f.recorder->Drags()[0];
	BPoint where;
	ASSERT_EQ(drag.FindPoint("where", &where), B_OK);
	// The message carries the point of the press, not that of the later move that started the
	// drag.
	EXPECT_NEAR(where.x, from.x(), 1);
	EXPECT_NEAR(where.y, from.y(), 1);
	EXPECT_EQ(drag.GetInt32("index", -1), 3);
	EXPECT_EQ(f.Selection(), (std::vector<int32>{2, 3, 4}));
	// A later click proves every move was handled: still one drag.
	send(f.widget, QEvent::MouseButtonPress, f.Row(9), Qt::LeftButton);
	send(f.widget, QEvent::MouseButtonRelease, f.Row(9), Qt::NoButton);
	ASSERT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{9}; }));
	EXPECT_EQ(f.recorder->Drags().size(), 1u);
}

TEST(ClvDragTest, PressOnSelectedRowWithoutMovingSelectsItAlone)
{
	DragFixture f(true);
	f.SelectTwoToFour();
	// Moves below the threshold are still a click.
	send(f.widget, QEvent::MouseButtonPress, f.Row(3), Qt::LeftButton);
	send(f.widget, QEvent::MouseMove, f.Row(3) + QPoint(2, 2), Qt::LeftButton);
	send(f.widget, QEvent::MouseButtonRelease, f.Row(3) + QPoint(2, 2), Qt::NoButton);
	ASSERT_TRUE(wait_for([&] { return f.Selection() == std::vector<int32>{3}; }));
	EXPECT_TRUE(f.recorder->Drags().empty());
}

TEST(ClvDragTest, UnselectedRowsAndListsWithoutDragMessageSweepAsBefore)
{
	for (bool withMessage : {true, false}) {
		SCOPED_TRACE(withMessage ? "unselected row" : "no drag message");
		DragFixture f(withMessage);
		f.SelectTwoToFour();
		// Rows 2 to 4 are selected, so row 6 tests an unselected row with a drag message, and row
		// 3 a selected row without one. The sweeps cover 6 to 9 and 3 to 6.
		int from = withMessage ? 6 : 3;
		send(f.widget, QEvent::MouseButtonPress, f.Row(from), Qt::LeftButton);
		for (int row = from + 1; row <= from + 3; row++)
			send(f.widget, QEvent::MouseMove, f.Row(row), Qt::LeftButton);
		send(f.widget, QEvent::MouseButtonRelease, f.Row(from + 3), Qt::NoButton);
		std::vector<int32> swept;
		for (int row = from; row <= from + 3; row++)
			swept.push_back(row);
		EXPECT_TRUE(wait_for([&] { return f.Selection() == swept; }));
		EXPECT_TRUE(f.recorder->Drags().empty());
	}
}

// Many presses in a row, each a drag or a click, while the recorder takes the drags on its
// own thread: every drag arrives once, every click leaves its row alone.
TEST(ClvDragTest, StressManyDragsAndClicks)
{
	DragFixture f(true);
	const int kRounds = 150;
	size_t drags = 0;
	for (int round = 0; round < kRounds; round++) {
		int row = 5 + round % 10;
		// The plain click drops whatever the previous round left selected; the Shift-click then
		// extends to the next row.
		send(f.widget, QEvent::MouseButtonPress, f.Row(row), Qt::LeftButton);
		send(f.widget, QEvent::MouseButtonRelease, f.Row(row), Qt::NoButton);
		send(f.widget, QEvent::MouseButtonPress, f.Row(row + 1), Qt::LeftButton, Qt::ShiftModifier);
		send(f.widget, QEvent::MouseButtonRelease, f.Row(row + 1), Qt::NoButton, Qt::ShiftModifier);
		std::vector<int32> two{row, row + 1};
		ASSERT_TRUE(wait_for([&] { return f.Selection() == two; })) << "round " << round;
		send(f.widget, QEvent::MouseButtonPress, f.Row(row), Qt::LeftButton);
		// Rounds 0, 3, 6 and so on are clicks, so 150 rounds make 50 clicks and 100 drags.
		if (round % 3 != 0) {
			send(f.widget, QEvent::MouseMove, f.Row(row) + QPoint(20, 0), Qt::LeftButton);
			drags++;
		}
		send(f.widget, QEvent::MouseButtonRelease, f.Row(row) + QPoint(20, 0), Qt::NoButton);
		// A click leaves its own row; a drag leaves both, as the next round's wait shows.
		std::vector<int32> want{row};
		if (round % 3 == 0)
			ASSERT_TRUE(wait_for([&] { return f.Selection() == want; })) << "round " << round;
	}
	EXPECT_TRUE(wait_for([&] { return f.recorder->Drags().size() == drags; }));
	// The wait ends as soon as the count is reached; this 100 ms pause lets a surplus drag show up
	// before the count is checked again.
	snooze(100000);
	EXPECT_EQ(f.recorder->Drags().size(), drags);
}
