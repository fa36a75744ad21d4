// What the column list tests share: an item that paints a mark per column,
// a list in a window, and reading back the list's painted pixels.
#ifndef TEST_CLV_TEST_ITEMS_H
#define TEST_CLV_TEST_ITEMS_H

#include <atomic>
#include <memory>
#include <vector>

#include <QWidget>

#include <ColumnListView.h>
#include <ScrollBar.h>
#include <Window.h>

#include "ServerCanvas.h"
#include "ServerPrivate.h"
#include "TestApp.h"
#include "ViewData.h"
#include "ViewPrivate.h"

inline rgb_color column_color(int32 column)
{
	return make_color(uint8(40 + column * 20), 0, uint8(200 - column * 15));
}

// Paints a 4x4 mark of its column's colour at each cell's left top, leaving
// the row's background around it.
class MarkItem : public CLVListItem
{
public:
	explicit MarkItem(int32 value, float minHeight = 0)
	    : CLVListItem(0, false, false, minHeight), fValue(value)
	{
	}

	void DrawItemColumn(BView* owner, BRect cell, int32 column, bool) override
	{
		sCells++;
		owner->SetHighColor(column_color(column));
		owner->FillRect(BRect(cell.left + 1, cell.top + 1, cell.left + 4, cell.top + 4));
		fLastCells.resize(std::max<size_t>(fLastCells.size(), column + 1));
		fLastCells[column] = cell;
	}

	void ColumnWidthChanged(int32 column, float width, ColumnListView*) override
	{
		fWidthTold = width;
		fWidthColumn = column;
	}

	int32 fValue;
	float fWidthTold = -1;
	int32 fWidthColumn = -1;
	std::vector<BRect> fLastCells;
	static std::atomic<int> sCells;
};

inline int compare_values(const CLVListItem* a, const CLVListItem* b, int32)
{
	int32 x = static_cast<const MarkItem*>(a)->fValue;
	int32 y = static_cast<const MarkItem*>(b)->fValue;
	return x < y ? -1 : x > y ? 1 : 0;
}

// A window holding a multiple-selection list with three columns of widths
// 30, 50 and 40, and count items of values count-1 down to 0.
struct ListWindow {
	BWindow* window = nullptr;
	ColumnListView* list = nullptr;
	CLVContainerView* container = nullptr;
	std::vector<std::unique_ptr<MarkItem>> items;

	explicit ListWindow(int32 count, BRect frame = BRect(0, 0, 199, 149),
	                    list_view_type type = B_MULTIPLE_SELECTION_LIST)
	{
		test_app();
		window = new BWindow(BRect(50, 50, 50 + frame.right + 30, 50 + frame.bottom + 30), "list",
		                     B_TITLED_WINDOW, 0);
		list = new ColumnListView(frame, &container, "list", B_FOLLOW_ALL_SIDES,
		                          B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, type);
		list->AddColumn(new CLVColumn("First", 30, CLV_SORT_KEYABLE | CLV_TELL_ITEMS_WIDTH, 10));
		list->AddColumn(new CLVColumn("Second", 50, CLV_SORT_KEYABLE, 10));
		list->AddColumn(new CLVColumn("Third", 40, CLV_SORT_KEYABLE, 25));
		for (int32 i = 0; i < count; i++) {
			items.emplace_back(new MarkItem(count - 1 - i));
			list->AddItem(items.back().get());
		}
		window->AddChild(container);
	}

	// Shows the window and waits for the list's first painting.
	void Show()
	{
		window->Show();
		WaitPainted();
	}

	void WaitPainted()
	{
		wait_for([&] {
			bool done = false;
			if (window->Lock()) {
				BView::Data* d = BView::Private(list).Data();
				done = d->canvas != nullptr && !d->dirty && !d->unflushed;
				window->Unlock();
			}
			return done;
		});
	}

	BPrivate::server::CanvasImage Image()
	{
		WaitPainted();
		BPrivate::server::CanvasImage image;
		if (window->Lock()) {
			image = BView::Private(list).Data()->canvas->Snapshot();
			window->Unlock();
		}
		return image;
	}

	QWidget* Widget(const BView* view)
	{
		QWidget* widget = nullptr;
		wait_for([&] {
			widget = BPrivate::server::WidgetFor(BView::Private(view).ServerId());
			return widget != nullptr;
		});
		return widget;
	}

	~ListWindow()
	{
		if (window->Lock())
			window->Quit();
	}
};

#endif
