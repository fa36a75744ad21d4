// The About box: layout, texts per language, keys that hide it, and the
// application's icon drawn over the background.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <Bitmap.h>
#include <Box.h>
#include <Button.h>
#include <MimeType.h>
#include <Resources.h>
#include <StringView.h>

#include "FrameworkTestUtil.h"
#include "TKVLAboutView.h"
#include "TKVLAboutWin.h"

using korvel::TKVLAboutView;
using korvel::TKVLAboutWin;

namespace
{

// Tests the About window through its own interface and through the Qt widget behind it. The
// fixture makes a new Japanese window for each test and quits it afterwards; its helpers read
// texts under the window's lock, show the window and wait for it, and press keys that should hide
// it. A new window is hidden and has no application texts, so tests that check the title call
// SetAppInfo first.
const char* const kName = "Vintoro Archiver";
const char* const kVersion = "1.0";
const char* const kRights = "Copyright (C) 2024 KORVEL";

class AboutBoxTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		test_app();
		// The rectangle passed here does not decide the size: LayoutOfTheView expects 320 by 215
		// all the same.
		fWindow = new TKVLAboutWin(BRect(0, 0, 99, 99), LANG_JAPANESE);
		fView = fWindow->AboutView();
	}

	void TearDown() override
	{
		// Quit must be called with the window locked, and it deletes the window, so there is no
		// delete here.
		if (fWindow->Lock())
			fWindow->Quit();
	}

	std::string Title()
	{
		std::string title;
		locked(fWindow, [&] { title = fWindow->Title(); });
		return title;
	}

	std::string OKLabel()
	{
		std::string label;
		locked(fWindow,
		       [&] { label = static_cast<BButton*>(fView->FindView("ButtonOK"))->Label(); });
		return label;
	}

	// Waits for both the widget and the window's own state, as the two need not change at the same
	// moment, then pumps a little longer before a caller sends input.
	void ShowAndWait()
	{
		fWindow->Appear();
		ASSERT_TRUE(wait_for([&] {
			QWidget* widget = window_widget(fWindow);
			return widget != nullptr && widget->isVisible() && !fWindow->IsHidden();
		}));
		pump(100000);
	}

	void ExpectHiddenBy(Qt::Key key, Qt::KeyboardModifiers modifiers)
	{
		ShowAndWait();
		press_key(fWindow, key, modifiers);
		EXPECT_TRUE(wait_for([&] { return fWindow->IsHidden(); })) << key;
		// Waited for apart from the window's state; otherwise the next ShowAndWait could find the
		// old widget still visible.
		EXPECT_TRUE(wait_for([&] { return !window_widget(fWindow)->isVisible(); }));
	}

	TKVLAboutWin* fWindow = nullptr;
	TKVLAboutView* fView = nullptr;
};

} // namespace

TEST_F(AboutBoxTest, LayoutOfTheView)
{
	EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 320, 215));
	EXPECT_EQ(fView->Frame(), BRect(0, 0, 320, 215));
	rgb_color background = fView->ViewColor();
	EXPECT_EQ(background, make_color(216, 216, 216, 255));
	EXPECT_EQ(fView->DrawingMode(), B_OP_ALPHA);
	// Listed in child order, as ChildAt(i) is compared with entry i.
	struct Child {
		const char* name;
		BRect frame;
	} children[] = {
	    {"StrViewAppName", BRect(50, 20, 230, 32)}, {"StrViewAppVer", BRect(240, 20, 310, 32)},
	    {"StrViewCright", BRect(10, 50, 310, 62)},  {"BoxSep1", BRect(0, 75, 320, 76)},
	    {"ButtonOK", BRect(125, 180, 195, 205)},
	};
	ASSERT_EQ(fView->CountChildren(), 5);
	for (int32 i = 0; i < 5; i++) {
		BView* child = fView->ChildAt(i);
		EXPECT_STREQ(child->Name(), children[i].name);
		EXPECT_EQ(child->Frame(), children[i].frame) << children[i].name;
		EXPECT_EQ(child->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
		if (BStringView* text = dynamic_cast<BStringView*>(child)) {
			EXPECT_EQ(text->Alignment(), B_ALIGN_CENTER);
			EXPECT_STREQ(text->Text(), "");
		}
	}
	BButton* ok = static_cast<BButton*>(fView->FindView("ButtonOK"));
	EXPECT_EQ(fWindow->DefaultButton(), ok);
	EXPECT_EQ(static_cast<BBox*>(fView->FindView("BoxSep1"))->Border(), B_FANCY_BORDER);
	EXPECT_EQ(ok->Message()->what, uint32('_ok'));
	EXPECT_TRUE(fWindow->IsHidden()) << "created hidden";
}

TEST_F(AboutBoxTest, TitleAndOKLabelFollowTheLanguage)
{
	EXPECT_EQ(OKLabel(), "ＯＫ");
	EXPECT_TRUE(fWindow->SetAppInfo(kName, kVersion, kRights));
	EXPECT_EQ(Title(), std::string(kName) + "のバージョン情報");
	// false means that nothing changed: the window was made in Japanese and SetAppInfo does not
	// alter that.
	EXPECT_FALSE(fWindow->SetLanguage(LANG_JAPANESE)) << "already shown";
	EXPECT_TRUE(fWindow->SetLanguage(LANG_ENGLISH));
	EXPECT_EQ(Title(), std::string("About ") + kName);
	EXPECT_EQ(OKLabel(), "OK");
	EXPECT_TRUE(fWindow->SetLanguage(LANG_JAPANESE));
	EXPECT_EQ(Title(), std::string(kName) + "のバージョン情報");
	EXPECT_EQ(OKLabel(), "ＯＫ");
	// Another value: the title is empty, the label stays.
	EXPECT_TRUE(fWindow->SetLanguage(TLang(7)));
	EXPECT_EQ(Title(), "");
	EXPECT_EQ(OKLabel(), "ＯＫ");

	// Copied under one lock into strings of the test, so the checks below need no lock. The
	// language changes above must have left these texts alone.
	std::string texts[3];
	locked(fWindow, [&] {
		texts[0] = static_cast<BStringView*>(fView->FindView("StrViewAppName"))->Text();
		texts[1] = static_cast<BStringView*>(fView->FindView("StrViewAppVer"))->Text();
		texts[2] = static_cast<BStringView*>(fView->FindView("StrViewCright"))->Text();
	});
	EXPECT_EQ(texts[0], kName);
	EXPECT_EQ(texts[1], kVersion);
	EXPECT_EQ(texts[2], kRights);
}

TEST_F(AboutBoxTest, EnglishFromTheStart)
{
	fWindow->Lock();
	// The fixture's window goes first; fWindow and fView are then both replaced, so that TearDown
	// quits the new window and no pointer to the old view stays.
	fWindow->Quit();
	fWindow = new TKVLAboutWin(BRect(0, 0, 99, 99), LANG_ENGLISH);
	fView = fWindow->AboutView();
	fWindow->SetAppInfo(kName, kVersion, kRights);
	EXPECT_EQ(Title(), std::string("About ") + kName);
	EXPECT_EQ(OKLabel(), "OK");
}

TEST_F(AboutBoxTest, EscapeControlOAndEnterHideIt_AppearShowsItAgain)
{
	fWindow->SetAppInfo(kName, kVersion, kRights);
	// Set once, before the window is hidden four times; the check of LeftTop below shows that the
	// position outlives that.
	fWindow->SetPos(true, BPoint(40, 30));
	ExpectHiddenBy(Qt::Key_Escape, Qt::NoModifier);
	ExpectHiddenBy(Qt::Key_O, Qt::ControlModifier);
	ExpectHiddenBy(Qt::Key_Return, Qt::NoModifier);
	// The close box too.
	ShowAndWait();
	window_widget(fWindow)->close();
	EXPECT_TRUE(wait_for([&] { return fWindow->IsHidden(); }));
	ShowAndWait();
	EXPECT_EQ(Title(), std::string(kName) + "のバージョン情報");
	EXPECT_EQ(fWindow->Frame().LeftTop(), BPoint(40, 30));
	thread_info info;
	ASSERT_EQ(get_thread_info(fWindow->Thread(), &info), B_OK);
	EXPECT_EQ(info.priority, B_DISPLAY_PRIORITY);
}

TEST_F(AboutBoxTest, ApplicationIconComesFromItsOwnResources)
{
	// Bounds 0 to 31 are 32 pixels; at one byte a pixel that makes 32 * 32 = 1024 bytes, the size
	// of the resource, so the two can be compared as plain memory.
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(BMimeType(kTestSignature).GetIcon(&icon, B_LARGE_ICON), B_OK);
	BResources resources;
	ASSERT_EQ(resources.SetToExecutable(), B_OK);
	size_t size = 0;
	const void* data = resources.LoadResource('ICON', "BEOS:L:STD_ICON", &size);
	ASSERT_EQ(size, 1024u);
	EXPECT_EQ(memcmp(icon.Bits(), data, size), 0);

	// Other types, and sizes the bitmap does not have, give no icon.
	EXPECT_EQ(BMimeType("application/x-vnd.someone-else").GetIcon(&icon, B_LARGE_ICON),
	          B_ENTRY_NOT_FOUND);
	// The 32-pixel bitmap fails on its size; the 16-pixel one below has the right size and fails
	// because there is no small icon.
	EXPECT_EQ(BMimeType(kTestSignature).GetIcon(&icon, B_MINI_ICON), B_BAD_VALUE);
	BBitmap mini(BRect(0, 0, 15, 15), B_CMAP8);
	EXPECT_EQ(BMimeType(kTestSignature).GetIcon(&mini, B_MINI_ICON), B_ENTRY_NOT_FOUND);
}

TEST_F(AboutBoxTest, IconIsDrawnWithItsTransparentPixelsShowingTheBackground)
{
	ShowAndWait();
	QWidget* canvas = nullptr;
	QImage image;
	// The icon: blue disk in an orange ring, on transparent corners.
	ASSERT_TRUE(wait_for([&] {
		canvas = view_widget(fView);
		if (canvas == nullptr)
			return false;
		image = canvas->grab().toImage();
		// The icon's top left is at (10, 10), so its pixel (15, 15) is at (25, 25). The width test
		// keeps the samples inside the image: the furthest column is 10 + 27 = 37.
		return image.width() > 40 && QColor(image.pixel(10 + 15, 10 + 15)) == QColor(0, 0, 255);
	}));
	EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(216, 216, 216)) << "transparent corner";
	EXPECT_EQ(QColor(image.pixel(10 + 27, 10 + 15)), QColor(255, 153, 0)) << "ring";
	EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(216, 216, 216)) << "outside the icon";
}
