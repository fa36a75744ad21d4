// What the rows put on screen: each cell's text drawn where and as the kit
// draws that text, cut with an ellipsis when it does not fit; and two windows
// drawing and adding rows at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <ColumnListView.h>
#include <String.h>

#include "Samples.h"
#include "ServerCanvas.h"
#include "TArchiverItem.h"
#include "ViewData.h"
#include "ViewPrivate.h"
#include "WindowTestUtil.h"

namespace
{

using BPrivate::server::Canvas;
using BPrivate::server::CanvasImage;

// Compares what a list really painted with the same text drawn by the test on a canvas of its own.
// The helpers wait until the list is painted, take a snapshot, copy a cell's place and font out of
// the window, and count the pixels that differ inside that cell. View state is read through
// locked(), because the window belongs to another thread. The last test leaves pixels aside and
// runs two windows against each other from two threads.
const char* const kLongName =
    "とても長い名前のファイルで一覧の列には入りきらないのでおしまいが省かれる書類.txt";
const rgb_color kWhite = {255, 255, 255, 255};

// All three conditions are read under one lock, so they describe the same moment: a canvas exists,
// and neither the dirty nor the unflushed mark is set.
bool painted(TestWindow& w)
{
	bool done = false;
	locked(w.Get(), [&] {
		BView::Data* d = BView::Private(w.View()->ListView()).Data();
		done = d->canvas != nullptr && !d->dirty && !d->unflushed;
	});
	return done;
}

// Change the view before calling this. The snapshot is taken after the wait, so it shows only what
// was painted by then.
CanvasImage list_image(TestWindow& w)
{
	wait_for([&] { return painted(w); });
	CanvasImage image;
	locked(w.Get(),
	       [&] { image = BView::Private(w.View()->ListView()).Data()->canvas->Snapshot(); });
	return image;
}

// Holds all that is needed to redraw a cell's text, so the drawing itself can be done without the
// window's lock.
struct Cell {
	BRect rect;
	float ascent = 0;
	BFont font;
	rgb_color high;
	drawing_mode mode = B_OP_COPY;
};

Cell cell_of(TestWindow& w, int32 row, int32 column)
{
	Cell cell;
	locked(w.Get(), [&] {
		ColumnListView* list = w.View()->ListView();
		BRect frame = list->ItemFrame(row);
		CLVColumn* c = list->ColumnAt(column);
		// The column's begin and end count from the row's left edge: in a row starting at x = 0, a
		// column from 20 to 120 gives left 20 and right 120.
		cell.rect = BRect(frame.left + c->ColumnBegin(), frame.top, frame.left + c->ColumnEnd(),
		                  frame.bottom);
		list->GetFont(&cell.font);
		font_height height;
		cell.font.GetHeight(&height);
		cell.ascent = height.ascent;
		cell.high = list->HighColor();
		cell.mode = list->DrawingMode();
	});
	return cell;
}

// The cell as it should look: white, with text at the place the item puts it.
CanvasImage expected_cell(const CanvasImage& shown, const Cell& cell, const std::string& text,
                          bool rightAligned)
{
	Canvas canvas;
	// The same size as the snapshot, so one coordinate means the same pixel in both images.
	canvas.Resize(shown.Width(), shown.Height());
	canvas.Clear(kWhite);
	BPrivate::server::PaintMode mode;
	mode.mode = cell.mode;
	mode.low = kWhite;
	float width = cell.font.StringWidth(text.c_str());
	// Text keeps 3 pixels from the edge it is aligned to. With right = 200 and a width of 40 it
	// starts at 157 and ends at 197.
	float x = rightAligned ? cell.rect.right - 3 - width : cell.rect.left + 3;
	// DrawString takes the baseline, hence the ascent added to the cell's top.
	canvas.DrawString(text.c_str(), int32(text.size()), BPoint(x, cell.rect.top + cell.ascent),
	                  BPrivate::font_spec(cell.font), cell.high, mode);
	return canvas.Snapshot();
}

// Leaves out the first and last pixel column of the rectangle but takes in its top and bottom
// rows: for left 10 and right 20 it compares x from 11 to 19.
int differing_pixels(const CanvasImage& a, const CanvasImage& b, BRect rect)
{
	int differ = 0;
	for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++)
		for (int32 x = int32(rect.left) + 1; x < int32(rect.right); x++)
			differ += a.PixelAt(x, y) != b.PixelAt(x, y);
	return differ;
}

int dark_pixels(const CanvasImage& image, BRect rect)
{
	int dark = 0;
	for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++)
		for (int32 x = int32(rect.left) + 1; x < int32(rect.right); x++) {
			// All three channels must be below 128, so a white background and the faint edges of
			// smoothed text do not count.
			rgb_color c = image.PixelAt(x, y);
			dark += c.red < 128 && c.green < 128 && c.blue < 128;
		}
	return dark;
}

class Drawing : public ::testing::Test
{
protected:
	void SetUp() override
	{
		use_program_folder(NORPA_ADDON_DIR);
		use_test_language();
		samples::MakeDirs(fTemp / "tree/dir");
		// The length is what the size column must show, as the text 12345.
		samples::WriteFile(fTemp / "tree/dir/" + kLongName, std::string(12345, 'x'));
		samples::WriteFile(fTemp / "tree/short.txt", "short\n");
		// Stored, so the sizes are known to the byte.
		ASSERT_EQ(samples::Run({"zip", "-q", "-0", "-r", fTemp / "a.zip", "dir", "short.txt"},
		                       fTemp / "tree"),
		          0);
	}

	int32 RowOf(TestWindow& w, const std::string& name)
	{
		// Returns the index of the last matching record, or -1 for none, and uses it as the row
		// number. It searches inside the path because the long name is stored with dir/ in front.
		int32 row = -1;
		locked(w.Get(), [&] {
			const std::vector<TItemInfo>& infos = w.View()->ItemInfos();
			for (size_t i = 0; i < infos.size(); i++)
				if (std::string(infos[i].mInfo.mPath).find(name) != std::string::npos)
					row = int32(i);
		});
		return row;
	}

	samples::TempDir fTemp;
};

} // namespace

TEST_F(Drawing, ALongNameIsCutWithAnEllipsisAtACharacterAndDrawnInItsCell)
{
	TestWindow w(fTemp / "a.zip");
	int32 row = RowOf(w, kLongName);
	ASSERT_GE(row, 0);
	Cell cell = cell_of(w, row, 1);
	BString cut(kLongName);
	// The 6 is the 3 pixels that expected_cell leaves, once for each side.
	cell.font.TruncateString(&cut, B_TRUNCATE_END, cell.rect.right - cell.rect.left - 6);
	std::string shownText = cut.String();
	// Cut: a whole-character prefix of the name and the ellipsis.
	ASSERT_GT(shownText.size(), 3u);
	ASSERT_LT(shownText.size(), strlen(kLongName));
	// The ellipsis takes three bytes in UTF-8, so whatever stands before the last three bytes is
	// the kept part of the name.
	EXPECT_EQ(shownText.substr(shownText.size() - 3), "\xE2\x80\xA6");
	std::string kept = shownText.substr(0, shownText.size() - 3);
	EXPECT_EQ(std::string(kLongName).compare(0, kept.size(), kept), 0);
	// In UTF-8 the bytes inside a character have 10 as their top bits. If the first byte left out
	// is 0xE3, the mask gives 0xC0 and the cut lies between characters; 0x81 would give 0x80.
	EXPECT_NE(uint8(kLongName[kept.size()]) & 0xC0, 0x80) << "cut inside a character";

	CanvasImage shown = list_image(w);
	ASSERT_TRUE(shown.IsValid());
	CanvasImage expected = expected_cell(shown, cell, shownText, false);
	// Two blank cells would match as well, so this first makes sure that text was drawn.
	EXPECT_GT(dark_pixels(shown, cell.rect), 20);
	EXPECT_EQ(differing_pixels(shown, expected, cell.rect), 0);
	// The whole name, not cut, would not look the same.
	CanvasImage uncut = expected_cell(shown, cell, kLongName, false);
	EXPECT_GT(differing_pixels(shown, uncut, cell.rect), 0);
}

TEST_F(Drawing, SizesAreRightAlignedAndFoldersShowInThePathColumn)
{
	TestWindow w(fTemp / "a.zip");
	int32 row = RowOf(w, kLongName);
	ASSERT_GE(row, 0);
	CanvasImage shown = list_image(w);
	Cell size = cell_of(w, row, 2);
	EXPECT_EQ(differing_pixels(shown, expected_cell(shown, size, "12345", true), size.rect), 0);
	Cell path = cell_of(w, row, 8);
	EXPECT_EQ(differing_pixels(shown, expected_cell(shown, path, "dir/", false), path.rect), 0);
	// The edge columns and the hidden ones draw no text.
	Cell edge = cell_of(w, row, 0);
	EXPECT_EQ(dark_pixels(shown, edge.rect), 0);
}

TEST_F(Drawing, SelectedRowsTakeTheListsSelectionColour)
{
	TestWindow w(fTemp / "a.zip");
	int32 row = RowOf(w, "short.txt");
	ASSERT_GE(row, 0);
	rgb_color active = {10, 200, 30, 255};
	locked(w.Get(), [&] {
		ColumnListView* list = w.View()->ListView();
		// Set for both values of the flag, so the expected colour does not depend on which one the
		// list draws with.
		list->SetItemSelectColor(true, active);
		list->SetItemSelectColor(false, active);
		list->Select(row);
	});
	Cell cell = cell_of(w, row, 7);
	CanvasImage shown = list_image(w);
	EXPECT_EQ(shown.PixelAt(int32(cell.rect.right) - 2, int32(cell.rect.top) + 2), active);
	// Some other row, to show that the colour stays within the selected one: row 1 if the selected
	// row is 0, else row 0.
	Cell other = cell_of(w, row == 0 ? 1 : 0, 7);
	EXPECT_EQ(shown.PixelAt(int32(other.rect.right) - 2, int32(other.rect.top) + 2), kWhite);
}

// Two windows, each on its own thread, one adding rows (which sets the items'
// shared font) while the other draws with it. Bounded in time.
TEST_F(Drawing, TwoWindowsAddAndDrawRowsAtTheSameMoment)
{
	TestWindow a(fTemp / "a.zip");
	TestWindow b(fTemp / "a.zip");
	entry_ref plain = ref_for(fTemp / "tree/short.txt");
	std::atomic<bool> stop{false};
	std::atomic<int> added{0}, drawn{0};
	std::thread adder([&] {
		while (!stop) {
			locked(a.Get(), [&] {
				a.View()->AddArc(plain, a.View()->InternalArcver());
				// Scrolling to the new last row and updating at once makes this window draw under
				// the same lock as the adding.
				a.View()->ListView()->ScrollToItem(a.View()->ListView()->CountItems() - 1);
				BPrivate::update_views(a.View());
			});
			// stop is looked at only between passes, so each counted pass has added its row.
			added++;
		}
	});
	std::thread drawer([&] {
		while (!stop) {
			locked(b.Get(), [&] {
				b.View()->ListView()->Invalidate();
				BPrivate::update_views(b.View());
			});
			drawn++;
		}
	});
	pump(1500000);
	stop = true;
	adder.join();
	drawer.join();
	EXPECT_GT(added.load(), 10);
	EXPECT_GT(drawn.load(), 10);
	size_t rows = 0;
	locked(a.Get(), [&] { rows = size_t(a.View()->ListView()->CountItems()); });
	// The zip gives three rows, since the folder has an entry of its own: dir/, the long name and
	// short.txt. Each pass of the adder brings one more.
	EXPECT_EQ(rows, 3u + size_t(added.load()));
}
