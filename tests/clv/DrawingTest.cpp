// What the column list paints: cells of shown columns only, selected rows in
// the selection colour, only the rows on screen, and the label row.
#include <gtest/gtest.h>

#include "ClvTestItems.h"

namespace
{

const rgb_color kWhite = {255, 255, 255, 255};

} // namespace

TEST(ClvDrawingTest, CellsOfShownColumnsAndSelectedRowsInTheSelectionColour)
{
	ListWindow w(20);
	const rgb_color select = {10, 200, 30, 255};
	ASSERT_TRUE(w.window->Lock());
	w.list->SetItemSelectColor(true, select);
	w.list->SetItemSelectColor(false, select);
	w.list->ColumnAt(1)->SetShown(false);
	w.list->Select(1);
	float row = w.items[0]->Height();
	w.window->Unlock();
	w.Show();

	BPrivate::server::CanvasImage image = w.Image();
	ASSERT_TRUE(image.IsValid());
	// Column 0 at x 0..30, column 2 right after it at 31: column 1 is hidden.
	EXPECT_EQ(image.PixelAt(2, 2), column_color(0));
	EXPECT_EQ(image.PixelAt(33, 2), column_color(2));
	EXPECT_EQ(image.PixelAt(53, 2), kWhite);
	EXPECT_EQ(image.PixelAt(10, 2), kWhite);
	// The selected second row is filled across the whole width.
	int32 y = int32(row + row / 2);
	EXPECT_EQ(image.PixelAt(10, y), select);
	EXPECT_EQ(image.PixelAt(190, y), select);
	EXPECT_EQ(image.PixelAt(33, int32(row) + 2), column_color(2));
	EXPECT_EQ(image.PixelAt(10, int32(2 * row) + 8), kWhite);
}

TEST(ClvDrawingTest, SelectionColourFollowsTheWindowsActivation)
{
	ListWindow w(5);
	const rgb_color active = {0, 0, 250, 255};
	const rgb_color inactive = {250, 0, 0, 255};
	ASSERT_TRUE(w.window->Lock());
	w.list->SetItemSelectColor(true, active);
	w.list->SetItemSelectColor(false, inactive);
	EXPECT_EQ(w.list->ItemSelectColor(true), active);
	EXPECT_EQ(w.list->ItemSelectColor(false), inactive);
	w.list->Select(0);
	w.window->Unlock();
	w.Show();
	// The display activates a shown window itself; let that land first, or it
	// could overtake the activation posted below.
	wait_for([&] {
		bool now = false;
		if (w.window->Lock()) {
			now = w.window->IsActive();
			w.window->Unlock();
		}
		return now;
	});

	for (bool activeNow : {true, false}) {
		BMessage activation(B_WINDOW_ACTIVATED);
		activation.AddBool("active", activeNow);
		w.window->PostMessage(&activation);
		ASSERT_TRUE(wait_for([&] {
			bool now = false;
			if (w.window->Lock()) {
				now = w.window->IsActive() == activeNow;
				w.window->Unlock();
			}
			return now;
		}));
		rgb_color expected = activeNow ? active : inactive;
		EXPECT_TRUE(wait_for([&] { return w.Image().PixelAt(100, 2) == expected; }))
		    << "active " << activeNow;
	}
}

TEST(ClvDrawingTest, OnlyRowsOnScreenAreDrawn)
{
	ListWindow w(100000);
	w.Show();
	ASSERT_TRUE(w.window->Lock());
	MarkItem::sCells = 0;
	w.list->Invalidate();
	w.window->Unlock();
	w.WaitPainted();
	ASSERT_TRUE(w.window->Lock());
	int32 visibleRows = int32(w.list->Bounds().Height() / w.items[0]->Height()) + 2;
	int cells = MarkItem::sCells;
	EXPECT_GT(cells, 0);
	EXPECT_LE(cells, visibleRows * 3);

	// Far down the list the rows drawn are the ones scrolled to.
	w.list->ScrollToItem(99999);
	w.window->Unlock();
	w.WaitPainted();
	ASSERT_TRUE(w.window->Lock());
	BRect last = w.list->ItemFrame(99999);
	EXPECT_EQ(last.bottom, w.list->Bounds().bottom);
	ASSERT_GE(w.items[99999]->fLastCells.size(), 1u);
	EXPECT_EQ(w.items[99999]->fLastCells[0].top, last.top);
	w.window->Unlock();
	BPrivate::server::CanvasImage image = w.Image();
	EXPECT_EQ(image.PixelAt(2, int32(last.top) + 2), column_color(0));
}

TEST(ClvDrawingTest, LabelRowShowsTheLabelsBetweenDividers)
{
	ListWindow w(3);
	w.Show();
	BView* labels = w.container->LabelView();
	BPrivate::server::CanvasImage image;
	wait_for([&] {
		if (w.window->Lock()) {
			BView::Data* d = BView::Private(labels).Data();
			if (d->canvas != nullptr && !d->dirty)
				image = d->canvas->Snapshot();
			w.window->Unlock();
		}
		return image.IsValid();
	});
	ASSERT_TRUE(image.IsValid());
	// Dark text pixels inside the first label cell, and a divider at its right edge.
	int dark = 0;
	for (int32 y = 0; y < image.Height(); y++)
		for (int32 x = 2; x < 28; x++)
			dark += image.PixelAt(x, y).red < 100;
	EXPECT_GT(dark, 5);
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	EXPECT_NE(image.PixelAt(30, image.Height() / 2), panel);
	EXPECT_EQ(image.PixelAt(15, 1), panel);
}
