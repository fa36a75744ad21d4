// The archive window: its menus, its list's columns, its layout, and what it
// tells the application when it moves and closes.
#include <gtest/gtest.h>

#include <math.h>

#include <Button.h>
#include <ColumnListView.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <TextControl.h>

#include "MessageCodes.h"
#include "Samples.h"
#include "WindowTestUtil.h"

namespace
{

// One expected menu item. windowField names the message field that must hold the pointer to the
// window, and is null where no such field is checked.
struct ItemDef {
	const char* label; // NULL for a separator
	uint32 what;
	char shortcut;
	// App stands for the application object, View for the window's archive view, and None for an
	// item whose Target() is null.
	enum { App, View, None } target;
	const char* windowField;
};

struct MenuDef {
	const char* label;
	std::vector<ItemDef> items;
};

// Menus and items are compared by index, so the order counts, and a separator needs a row of its
// own.
const MenuDef kMenus[] = {
    {"A・書庫",
     {{"N・新規作成", MSG_NEW, 'N', ItemDef::App, nullptr},
      {"O・開く ...", MSG_OPEN, 'O', ItemDef::App, "OpenRquestWin"},
      {nullptr, 0, 0, ItemDef::None, nullptr},
      {"S・圧縮保存", MSG_SAVE, 'S', ItemDef::View, nullptr},
      {"A・別名で圧縮保存 ...", MSG_SAVE_AS, '2', ItemDef::App, "SaveRquestWin"},
      {nullptr, 0, 0, ItemDef::None, nullptr},
      {"C・閉じる", B_QUIT_REQUESTED, 'W', ItemDef::None, nullptr},
      {"Q・終了", MSG_QUIT, 'Q', ItemDef::App, nullptr}}},
    {"E・編集",
     {{"E・全て解凍", MSG_MELT_ALL, 'E', ItemDef::View, nullptr},
      {"S・選択ファイルを解凍", MSG_MELT_SEL, 0, ItemDef::View, nullptr},
      {nullptr, 0, 0, ItemDef::None, nullptr},
      {"A・全て選択", MSG_SEL_ALL, 'A', ItemDef::View, nullptr},
      {"D・選択を解除", MSG_DESEL, 0, ItemDef::View, nullptr}}},
    {"H・ヘルプ",
     {{"H・ヘルプ", MSG_HELP, 0, ItemDef::App, nullptr},
      {nullptr, 0, 0, ItemDef::None, nullptr},
      {"J・作者のホームページへ", MSG_AUTHOR_WEB, 0, ItemDef::App, nullptr},
      {nullptr, 0, 0, ItemDef::None, nullptr},
      {"A・バージョン情報 ...", B_ABOUT_REQUESTED, 0, ItemDef::App, nullptr}}},
};

// Sets up the global state that a window reads, before any test builds one.
class WindowFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		use_program_folder(NORPA_ADDON_DIR);
		use_test_language();
		// The application object outlives each test, so messages left in its queue by an earlier
		// one would otherwise be found here.
		clear_app_messages();
	}
};

} // namespace

TEST_F(WindowFixture, MenusHoldTheirItemsWithCodesShortcutsAndTargets)
{
	TestWindow w;
	// A failed ASSERT inside the lambda returns from the lambda only, so locked() still releases
	// the window.
	locked(w.Get(), [&] {
		BMenuBar* bar = dynamic_cast<BMenuBar*>(w->FindView("MenuBar"));
		ASSERT_NE(bar, nullptr);
		ASSERT_EQ(bar->CountItems(), 3);
		for (int32 m = 0; m < 3; m++) {
			const MenuDef& def = kMenus[m];
			BMenu* menu = bar->SubmenuAt(m);
			ASSERT_NE(menu, nullptr);
			EXPECT_STREQ(bar->ItemAt(m)->Label(), def.label);
			// This has to stop the check on a mismatch, because the loop below asks for an item at
			// each index of the table.
			ASSERT_EQ(menu->CountItems(), int32(def.items.size())) << def.label;
			for (size_t i = 0; i < def.items.size(); i++) {
				const ItemDef& item = def.items[i];
				BMenuItem* got = menu->ItemAt(int32(i));
				SCOPED_TRACE(std::string(def.label) + " item " + std::to_string(i));
				if (item.label == nullptr) {
					EXPECT_NE(dynamic_cast<BSeparatorItem*>(got), nullptr);
					continue;
				}
				EXPECT_STREQ(got->Label(), item.label);
				ASSERT_NE(got->Message(), nullptr);
				EXPECT_EQ(got->Message()->what, item.what);
				// Starts with bits set that the check below refuses, so a Shortcut() that leaves
				// the variable alone fails for an item with a key. No modifier other than the
				// command key is accepted.
				uint32 modifiers = 0xFFFF;
				EXPECT_EQ(got->Shortcut(&modifiers), item.shortcut);
				if (item.shortcut != 0)
					EXPECT_EQ(modifiers & ~uint32(B_COMMAND_KEY), 0u);
				// The cast gives the branches one common pointer type, so that the null case fits
				// in the same expression.
				BHandler* expected = item.target == ItemDef::App
				                         ? static_cast<BHandler*>(test_app())
				                     : item.target == ItemDef::View ? w.View()
				                                                    : nullptr;
				EXPECT_EQ(got->Target(), expected);
				if (item.windowField != nullptr) {
					void* pointer = nullptr;
					// The rows with such a field go to the application, which is shared by all
					// windows, so the message itself has to tell which window it came from.
					EXPECT_EQ(got->Message()->FindPointer(item.windowField, &pointer), B_OK);
					EXPECT_EQ(pointer, w.Get());
				}
			}
		}
	});
}

TEST_F(WindowFixture, TheListHasTenColumnsAndHidesThePackedSizeRatioAndKind)
{
	TestWindow w;
	locked(w.Get(), [&] {
		ColumnListView* list = w.View()->ListView();
		ASSERT_EQ(list->CountColumns(), 10);
		// The columns in list order. The width is only the starting value, which a wide label or
		// the date text can raise below.
		struct {
			const char* label;
			float width;
			uint32 flags;
			bool shown;
		} columns[] = {
		    {"", 20, 0x004E, true},          {"ファイル名", 100, 0x0801, true},
		    {"サイズ", 60, 0x0801, true},    {"圧縮時", 60, 0x0801, false},
		    {"圧縮率", 50, 0x0801, false},   {"ファイルの種類", 90, 0x0801, false},
		    {"更新日時", 110, 0x0801, true}, {"圧縮形式", 70, 0x0801, true},
		    {"パス", 100, 0x0801, true},     {"", 20, 0x0032, true},
		};
		for (int32 i = 0; i < 10; i++) {
			CLVColumn* column = list->ColumnAt(i);
			SCOPED_TRACE("column " + std::to_string(i));
			EXPECT_STREQ(column->Label(), columns[i].label);
			EXPECT_EQ(column->Flags(), columns[i].flags);
			EXPECT_EQ(column->IsShown(), columns[i].shown);
			// The first and last columns have no label to measure; their width and their minimum
			// are both 20.
			if (i == 0 || i == 9) {
				EXPECT_EQ(column->MinWidth(), 20);
				EXPECT_EQ(column->Width(), 20);
			} else {
				EXPECT_EQ(column->MinWidth(), w.View()->StringWidth(columns[i].label));
				// Text widths depend on the font, so they are measured here and not written down.
				// A label 72 wide in a column given as 60 makes the expected width 72. For the
				// date column, a text measuring 118.4 gives 119 + 7 = 126, which beats 110.
				float width = std::max(columns[i].width, column->MinWidth());
				// The date column is as wide as a whole date, at least.
				if (i == 6)
					width = std::max(width, ceilf(list->StringWidth("2000/12/31 23:59:59")) + 7);
				EXPECT_EQ(column->Width(), width);
			}
		}
		EXPECT_EQ(list->ListType(), B_MULTIPLE_SELECTION_LIST);
	});
}

TEST_F(WindowFixture, TheTopRowSpansTheWidthAndFollowsAResize)
{
	// BRect's width is right minus left, so this frame is 739 - 100 = 639 wide, the number given
	// to the first check.
	TestWindow w("", BRect(100, 100, 739, 499));
	// Runs before and after the resize, so the positions are mostly tested against each other and
	// the view's edges, not as fixed numbers.
	auto check = [&](float width) {
		locked(w.Get(), [&] {
			BView* view = w.View();
			EXPECT_EQ(view->Bounds().Width(), width);
			BButton* melt = dynamic_cast<BButton*>(view->FindView("ButtonMeltAll"));
			BButton* browse = dynamic_cast<BButton*>(view->FindView("ButtonBrowseDest"));
			BTextControl* dest = dynamic_cast<BTextControl*>(view->FindView("TxtCtrlDest"));
			// The casts give null for a view that is missing or of another type, and the lines
			// below use all three pointers.
			ASSERT_TRUE(melt && browse && dest);
			EXPECT_STREQ(melt->Label(), "M・全て解凍");
			EXPECT_STREQ(browse->Label(), "B・参照 ...");
			EXPECT_STREQ(dest->Label(), "D・解凍先：");
			EXPECT_EQ(melt->Frame().left, 0);
			EXPECT_EQ(browse->Frame().right, view->Bounds().right);
			EXPECT_EQ(browse->Frame().top, 0);
			// The row is a chain: the melt button at the left edge, a gap of 10, the field, then
			// the browse button at the right edge. The field takes up what is left between the
			// two.
			EXPECT_EQ(dest->Frame().left, melt->Frame().right + 10);
			EXPECT_EQ(dest->Frame().right, browse->Frame().left);
			EXPECT_EQ(dest->Divider(), 61);
			BView* container = w.View()->ListView()->Container();
			// The list starts right under the button row and reaches the bottom and right edges of
			// the view.
			EXPECT_EQ(container->Frame().top, browse->Frame().bottom);
			EXPECT_EQ(container->Frame().bottom, view->Bounds().bottom);
			EXPECT_EQ(container->Frame().right, view->Bounds().right);
		});
	};
	check(639);
	locked(w.Get(), [&] { w->ResizeTo(899, 500); });
	check(899);

	float minWidth, maxWidth, minHeight, maxHeight;
	locked(w.Get(), [&] { w->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight); });
	EXPECT_EQ(minWidth, 240);
	EXPECT_EQ(maxWidth, 5000);
	EXPECT_EQ(minHeight, 120);
	EXPECT_EQ(maxHeight, 5000);
}

TEST_F(WindowFixture, TheDestinationStartsFromTheLastOneAndIsStoredWhenTheWindowGoes)
{
	// Has to be set before the window is built, since the text field takes its first text from it.
	gExitState.DestFolder = "/tmp/最後の解凍先";
	{
		TestWindow w;
		locked(w.Get(), [&] {
			EXPECT_STREQ(w.View()->DestField()->Text(), "/tmp/最後の解凍先");
			// Leaving the block destroys w, which quits the window, and quitting is what stores
			// this text.
			w.View()->DestField()->SetText("/tmp/次の解凍先");
		});
	}
	EXPECT_TRUE(wait_for([] { return gExitState.DestFolder == "/tmp/次の解凍先"; }));
	// With nothing stored, a new window falls back to the home folder.
	gExitState.DestFolder.clear();
	TestWindow fresh;
	locked(fresh.Get(), [&] { EXPECT_STREQ(fresh.View()->DestField()->Text(), getenv("HOME")); });
}

TEST_F(WindowFixture, MovingReportsTheFrameAndClosingReportsTheWindow)
{
	TestWindow w;
	// Drops what building and showing the window sent, so that only messages caused by the move
	// are looked at.
	clear_app_messages();
	locked(w.Get(), [&] { w->MoveTo(150, 160); });
	std::vector<BMessage> frames;
	// Taking messages removes them from the queue, so they are gathered in frames over the
	// repeated calls. More than one may arrive, and it is enough that one of them has the new
	// position.
	ASSERT_TRUE(wait_for([&] {
		for (BMessage& m : take_app_messages(MSG_WIN_FRAME_CHANGED))
			frames.push_back(m);
		for (BMessage& m : frames) {
			BRect frame;
			if (m.FindRect("Frame", &frame) == B_OK && frame.left == 150 && frame.top == 160)
				return true;
		}
		return false;
	}));

	// The close item: the window quits and tells the application which it was.
	TVArchiverWin* window = w.Get();
	window->PostMessage(B_QUIT_REQUESTED);
	std::vector<BMessage> closed;
	ASSERT_TRUE(wait_for([&] {
		for (BMessage& m : take_app_messages(MSG_ARC_WIN_CLOSED))
			closed.push_back(m);
		return !closed.empty();
	}));
	void* pointer = nullptr;
	EXPECT_EQ(closed[0].FindPointer("ArcWin", &pointer), B_OK);
	EXPECT_EQ(pointer, window);
	// The window has already quit, so the destructor must not lock and quit it again.
	w.Forget();
}

TEST_F(WindowFixture, TheBrowseButtonAsksTheApplicationForTheWindowsFolderPanel)
{
	TestWindow w;
	clear_app_messages();
	locked(w.Get(), [&] {
		BButton* browse = dynamic_cast<BButton*>(w.View()->FindView("ButtonBrowseDest"));
		ASSERT_NE(browse, nullptr);
		EXPECT_EQ(browse->Target(), test_app());
		// Sends the button's message without a mouse click. No application loop runs, so it stays
		// in the queue until it is taken out below.
		browse->Invoke();
	});
	std::vector<BMessage> asked;
	ASSERT_TRUE(wait_for([&] {
		for (BMessage& m : take_app_messages(MSG_BROWSE_DEST))
			asked.push_back(m);
		return !asked.empty();
	}));
	void* pointer = nullptr;
	// The pointer tells the application which window the chosen folder is for.
	EXPECT_EQ(asked[0].FindPointer("BrowseRequestWin", &pointer), B_OK);
	EXPECT_EQ(pointer, w.Get());
}

// Windows closing on their own threads while another is built: each stores
// its destination, the new one reads the stored one. Bounded in time.
TEST_F(WindowFixture, WindowsClosingTogetherStoreTheirDestinationsOneAtATime)
{
	// The time is in microseconds, so this is 1.5 seconds. The loop tests it at the end and runs
	// at least one round.
	bigtime_t end = system_time() + 1500000;
	do {
		std::vector<TVArchiverWin*> windows;
		for (int i = 0; i < 4; i++) {
			TestWindow w;
			locked(w.Get(), [&] {
				w.View()->DestField()->SetText(("/tmp/dest" + std::to_string(i)).c_str());
			});
			windows.push_back(w.Get());
			// Without this the window would quit at the end of each pass; the four have to stay
			// open so that they can close together.
			w.Forget();
		}
		// Posting returns at once, so the windows close on their own threads while the next line
		// builds another one that reads the stored destination.
		for (TVArchiverWin* window : windows)
			window->PostMessage(B_QUIT_REQUESTED);
		TestWindow another;
	} while (system_time() < end);
	// Every window gone: nothing writes the stored destination any more.
	EXPECT_TRUE(wait_for([] {
		// WindowAt gives null past the last window, which ends the loop.
		for (int32 i = 0; BWindow* window = BWindow::Private::WindowAt(i); i++)
			if (dynamic_cast<TVArchiverWin*>(window) != nullptr)
				return false;
		return true;
	}));
	// Which window stores last is left open, so only the start that the four texts share is
	// compared.
	EXPECT_EQ(gExitState.DestFolder.rfind("/tmp/dest", 0), 0u);
	// The closed windows have reported to the application, and nothing else takes those messages
	// out of its queue.
	clear_app_messages();
}
