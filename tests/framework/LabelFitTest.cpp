// The fixed layouts show their Japanese labels whole in the plain font, as
// the display draws them.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <Font.h>

#include "FontPrivate.h"
#include "FrameworkTestUtil.h"
#include "ServerCanvasImage.h"

TEST(LabelFitTest, FixedLayoutsHoldTheirLabels)
{
	test_app();
	font_height height;
	be_plain_font->GetHeight(&height);
	struct Case {
		const char* label;
		float room;
	} widths[] = {
	    {"D・解凍先：", 61},      // destination field, divider 61
	    {"M・全て解凍", 81 - 16}, // 81-wide buttons, less the button's frame
	    {"B・参照 ...", 81 - 16},
	    {"Vintoro Archiver", 181}, // About box name view
	};
	for (const Case& c : widths) {
		EXPECT_LE(be_plain_font->StringWidth(c.label), c.room) << c.label;
		// What the display measures, fallback fonts for the kana included.
		BFont font(be_plain_font);
		QFont qfont = BPrivate::server::ToQFont(BPrivate::font_spec(font));
		EXPECT_LE(QFontMetrics(qfont).horizontalAdvance(QString::fromUtf8(c.label)), c.room)
		    << c.label;
	}
	// The About box's string views are 13 pixels high.
	EXPECT_LE(ceilf(height.ascent + height.descent), 13);
}
