// Pixels a canvas view paints on its window's thread.
#include <gtest/gtest.h>

#include <atomic>

#include <string.h>

#include <Bitmap.h>
#include <Font.h>
#include <String.h>
#include <View.h>
#include <Window.h>

#include "TestApp.h"
#include "ViewData.h"
#include "ViewPrivate.h"

namespace
{

const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kBlack = {0, 0, 0, 255};

class PaintedView : public BView
{
public:
	PaintedView(BRect frame) : BView(frame, "painted", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

	void Draw(BRect) override
	{
		SetHighColor(kRed);
		FillRect(BRect(0, 0, 9, 9));

		BFont font(be_plain_font);
		font.SetSize(20);
		SetFont(&font);
		SetHighColor(kBlack);
		DrawString("日本語", BPoint(20, 40));

		// Half-transparent red over white blends, with the pixel's alpha.
		BBitmap rgba(BRect(0, 0, 0, 0), B_RGBA32);
		uint8 pixel[4] = {0, 0, 255, 128};
		rgba.SetBits(pixel, 4, 0, B_RGBA32);
		SetDrawingMode(B_OP_ALPHA);
		SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
		DrawBitmap(&rgba, BPoint(100, 0));

		// A palette bitmap: its transparent index leaves the view colour.
		BBitmap cmap(BRect(0, 0, 1, 0), B_CMAP8);
		uint8 indexes[2] = {index_for_color(kRed), B_TRANSPARENT_MAGIC_CMAP8};
		cmap.SetBits(indexes, 2, 0, B_CMAP8);
		SetDrawingMode(B_OP_OVER);
		DrawBitmap(&cmap, BPoint(110, 0));
		SetDrawingMode(B_OP_COPY);
		drawn++;
	}

	std::atomic<int> drawn{0};
};

} // namespace

TEST(DrawingTest, CanvasPixelsAfterFillRectDrawStringAndBitmaps)
{
	test_app();
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "drawing", B_TITLED_WINDOW, 0);
	PaintedView* view = new PaintedView(window->Bounds());
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(wait_for([&] { return view->drawn > 0; }));

	ASSERT_TRUE(window->Lock());
	BPrivate::server::CanvasImage image = BView::Private(view).Data()->canvas->Snapshot();
	EXPECT_EQ(image.Width(), 200);
	EXPECT_EQ(image.Height(), 100);
	EXPECT_EQ(image.PixelAt(0, 0), kRed);
	EXPECT_EQ(image.PixelAt(9, 9), kRed);
	EXPECT_EQ(image.PixelAt(10, 10), make_color(255, 255, 255));

	// The text left dark pixels on the base line's glyph band only.
	int dark = 0;
	for (int y = 15; y < 45; y++) {
		for (int x = 20; x < 90; x++) {
			if (image.PixelAt(x, y).red < 100)
				dark++;
		}
	}
	EXPECT_GT(dark, 40);
	EXPECT_EQ(image.PixelAt(95, 60), make_color(255, 255, 255));

	rgb_color blended = image.PixelAt(100, 0);
	EXPECT_EQ(blended.red, 255);
	EXPECT_NEAR(blended.green, 127, 3);
	EXPECT_NEAR(blended.blue, 127, 3);
	EXPECT_EQ(image.PixelAt(110, 0), kRed);
	EXPECT_EQ(image.PixelAt(111, 0), make_color(255, 255, 255));

	// Japanese glyphs come from a CJK font: about one em each.
	BFont font(be_plain_font);
	font.SetSize(20);
	float width = font.StringWidth("日本語");
	EXPECT_GT(width, 50);
	EXPECT_LT(width, 70);
	window->Quit();
}

TEST(DrawingTest, TruncateStringCutsAtCharacterBoundaries)
{
	test_app();
	BFont font(be_plain_font);
	font.SetSize(12);
	BString text("書庫ファイルの名前がとても長い場合.zip");
	float full = font.StringWidth(text.String());
	BString cut(text);
	font.TruncateString(&cut, B_TRUNCATE_END, full / 2);
	EXPECT_LE(font.StringWidth(cut.String()), full / 2);
	EXPECT_GT(cut.Length(), 3);
	ASSERT_TRUE(cut.Length() >= 3);
	EXPECT_STREQ(cut.String() + cut.Length() - 3, "\xE2\x80\xA6");
	// Every byte sequence is whole UTF-8: the kept part is a prefix of characters.
	EXPECT_EQ(strncmp(cut.String(), text.String(), cut.Length() - 3), 0);
	unsigned char next = text.String()[cut.Length() - 3];
	EXPECT_NE(next & 0xC0, 0x80) << "cut inside a character";

	BString fits("ok");
	font.TruncateString(&fits, B_TRUNCATE_END, 100);
	EXPECT_STREQ(fits.String(), "ok");
}
