// Columns, items, selection and sorting of the column list, without a window.
#include <gtest/gtest.h>

#include <Message.h>

#include "ClvTestItems.h"

// Checks column layout, row positions, selection and sorting by calling the list directly, so
// results are read back at once without locks or waits. Most tests use a one-column model whose
// values fall from count - 1 to 0, which makes the unsorted order the reverse of the ascending
// one. This line is also the one definition that MarkItem's static counter needs in the program.
std::atomic<int> MarkItem::sCells{0};

namespace
{

struct Model {
	ColumnListView* list;
	CLVContainerView* container = nullptr;
	std::vector<std::unique_ptr<MarkItem>> items;

	explicit Model(int32 count, list_view_type type = B_MULTIPLE_SELECTION_LIST)
	{
		test_app();
		list = new ColumnListView(BRect(0, 0, 199, 99), &container, "list", B_FOLLOW_ALL_SIDES,
		                          B_WILL_DRAW, type);
		list->AddColumn(new CLVColumn("A", 40, CLV_SORT_KEYABLE));
		for (int32 i = 0; i < count; i++) {
			// The model keeps ownership and the list gets a plain pointer. For a count of 5 the
			// values are 4, 3, 2, 1, 0.
			items.emplace_back(new MarkItem(count - 1 - i));
			list->AddItem(items.back().get());
		}
	}
	// The body runs before the members are destroyed, so the container and the list inside it go
	// while the items still exist.
	~Model() { delete container; }

	std::vector<int32> Selection() const
	{
		std::vector<int32> selected;
		for (int32 n = 0; list->CurrentSelection(n) >= 0; n++)
			selected.push_back(list->CurrentSelection(n));
		return selected;
	}
};

} // namespace

TEST(ClvModelTest, FlagWordsOfTheEdgeAndDataColumns)
{
	// Other tests pass the raw words 0x004E and 0x0032 to columns, so the flag bits have to keep
	// these values.
	EXPECT_EQ(CLV_NOT_MOVABLE | CLV_NOT_RESIZABLE | CLV_LOCK_AT_BEGINNING | CLV_MERGE_WITH_RIGHT,
	          0x004E);
	EXPECT_EQ(CLV_SORT_KEYABLE | CLV_TELL_ITEMS_WIDTH, 0x0801);
	EXPECT_EQ(CLV_NOT_MOVABLE | CLV_LOCK_AT_END | CLV_LOCK_WITH_RIGHT, 0x0032);
}

TEST(ClvModelTest, ConstructorHandsBackTheContainerWithLabelsListAndBars)
{
	test_app();
	CLVContainerView* container = nullptr;
	auto* list =
	    new ColumnListView(BRect(0, 24, 285, 185), &container, "CLView", B_FOLLOW_ALL_SIDES,
	                       B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, B_MULTIPLE_SELECTION_LIST,
	                       false, true, true, false, B_NO_BORDER, be_plain_font);
	ASSERT_NE(container, nullptr);
	EXPECT_EQ(list->Container(), container);
	EXPECT_EQ(container->List(), list);
	EXPECT_EQ(list->Parent(), container);
	// The container spans the frame plus the room of the bars.
	EXPECT_EQ(container->Frame(),
	          BRect(0, 24, 285 + B_V_SCROLL_BAR_WIDTH, 185 + B_H_SCROLL_BAR_HEIGHT));
	ASSERT_NE(container->LabelView(), nullptr);
	ASSERT_NE(container->ScrollBar(B_VERTICAL), nullptr);
	ASSERT_NE(container->ScrollBar(B_HORIZONTAL), nullptr);
	BRect labels = container->LabelView()->Frame();
	EXPECT_EQ(labels.top, 0);
	// Frames are in the container's coordinates: the labels begin at 0 and the list directly below
	// them. The bottom of 161 is the requested 185 less the top of 24.
	EXPECT_EQ(list->Frame().top, labels.bottom + 1);
	EXPECT_EQ(list->Frame().right, 285);
	EXPECT_EQ(list->Frame().bottom, 161);
	EXPECT_EQ(container->ScrollBar(B_VERTICAL)->Frame().left, 286);
	delete container;
}

TEST(ClvModelTest, ColumnsRaiseWidthToMinimumAndHideAndLock)
{
	test_app();
	CLVContainerView* container = nullptr;
	auto* list = new ColumnListView(BRect(0, 0, 299, 99), &container);
	list->AddColumn(new CLVColumn("N", 40, 0, 20));
	list->AddColumn(new CLVColumn(NULL, 10, 0x0032, 20));
	list->AddColumn(new CLVColumn(NULL, 10, 0x004E, 20));
	list->AddColumn(new CLVColumn("H", 50, CLV_HIDDEN, 20));
	ASSERT_EQ(list->CountColumns(), 4);
	EXPECT_EQ(list->ColumnAt(1)->Width(), 20);
	EXPECT_EQ(list->ColumnAt(2)->Width(), 20);
	// An index past the last column gives null.
	EXPECT_EQ(list->ColumnAt(4), nullptr);
	EXPECT_FALSE(list->ColumnAt(3)->IsShown());
	EXPECT_EQ(list->ColumnAt(0)->Parent(), list);

	// Locked at the beginning goes first, locked at the end last; hidden is out.
	ASSERT_EQ(list->CountShownColumns(), 3);
	EXPECT_EQ(list->ShownColumnAt(0), list->ColumnAt(2));
	EXPECT_EQ(list->ShownColumnAt(1), list->ColumnAt(0));
	EXPECT_EQ(list->ShownColumnAt(2), list->ColumnAt(1));
	EXPECT_EQ(list->ColumnAt(2)->ColumnBegin(), 0);
	// 20 pixels of the first shown column and one of divider.
	EXPECT_EQ(list->ColumnAt(0)->ColumnBegin(), 21);
	// A hidden column has no place, which -1 stands for.
	EXPECT_EQ(list->ColumnAt(3)->ColumnBegin(), -1);
	// The right-locked column reaches the list's right edge.
	EXPECT_EQ(list->ColumnAt(1)->ColumnBegin(), 62);
	// It begins at 21 + 40 + 1 = 62 and is stretched to the edge at 299. The content width still
	// counts its own 20 pixels: 21 + 41 + 21 = 83.
	EXPECT_EQ(list->ColumnAt(1)->ColumnEnd(), 299);
	EXPECT_EQ(list->ContentWidth(), 83);

	list->ColumnAt(0)->SetShown(false);
	EXPECT_EQ(list->CountShownColumns(), 2);
	EXPECT_EQ(list->ColumnAt(1)->ColumnBegin(), 21);
	// The minimum holds for a hidden column too: 5 becomes 20.
	list->ColumnAt(0)->SetWidth(5);
	EXPECT_EQ(list->ColumnAt(0)->Width(), 20);
	delete container;
}

TEST(ClvModelTest, ItemsAreAppendedInOrderAndGetRowHeightFromTheFont)
{
	Model m(3);
	EXPECT_EQ(m.list->CountItems(), 3);
	EXPECT_EQ(m.list->ItemAt(0), m.items[0].get());
	EXPECT_EQ(m.list->ItemAt(3), nullptr);
	EXPECT_EQ(m.list->ItemAt(-1), nullptr);
	EXPECT_EQ(m.list->IndexOf(m.items[2].get()), 2);

	font_height height;
	be_plain_font->GetHeight(&height);
	// The row height is the font's height rounded up, plus one pixel.
	float expected = ceilf(height.ascent + height.descent + height.leading) + 1;
	EXPECT_EQ(m.items[0]->Height(), expected);
	EXPECT_EQ(m.list->ItemFrame(1).top, expected);
	EXPECT_EQ(m.list->ContentHeight(), 3 * expected);

	// A taller item shifts the rows below it.
	MarkItem tall(7, 40);
	// The item is local, so it has to be taken out of the list again before the test ends.
	m.list->AddItem(&tall, 1);
	EXPECT_EQ(tall.Height(), 40);
	EXPECT_EQ(m.list->ItemAt(1), &tall);
	EXPECT_EQ(m.list->ItemFrame(2).top, expected + 40);
	// With a row height of 17, the tall row begins at 17 and row 2 at 57, so y = 56 is still row 1
	// and y = 58 is row 2.
	EXPECT_EQ(m.list->IndexOf(BPoint(5, expected + 39)), 1);
	EXPECT_EQ(m.list->IndexOf(BPoint(5, expected + 41)), 2);
	EXPECT_EQ(m.list->RemoveItem(1), &tall);
	EXPECT_EQ(m.list->ItemFrame(2).top, 2 * expected);
}

TEST(ClvModelTest, SelectRangesExtendAndDeselect)
{
	// A last row beyond the end is cut off, so 8 to 20 selects 8 and 9. A first row outside the
	// list, or a last before the first, leaves the selection as it was, even without extend.
	struct Case {
		int32 first, last;
		bool extend;
		std::vector<int32> expected;
	};
	// Each case starts from rows 1 and 2 selected.
	const Case cases[] = {
	    {4, 6, false, {4, 5, 6}}, {4, 6, true, {1, 2, 4, 5, 6}}, {0, -1, false, {1, 2}},
	    {8, 20, false, {8, 9}},   {10, 12, false, {1, 2}},       {-1, 3, false, {1, 2}},
	};
	for (const Case& c : cases) {
		Model m(10);
		m.list->Select(1, 2);
		m.list->Select(c.first, c.last, c.extend);
		EXPECT_EQ(m.Selection(), c.expected) << c.first << ".." << c.last;
		EXPECT_EQ(m.list->CountSelectedItems(), int32(c.expected.size()));
		EXPECT_EQ(m.list->CurrentSelection(int32(c.expected.size())), -1);
	}

	Model m(10);
	m.list->Select(0, 9);
	EXPECT_TRUE(m.items[9]->IsSelected());
	m.list->Deselect(3);
	EXPECT_FALSE(m.list->IsItemSelected(3));
	// The position counts selected rows only: after 0, 1 and 2 the next one is 4.
	EXPECT_EQ(m.list->CurrentSelection(3), 4);
	// Only removes rows outside 2 to 5; row 3, deselected before, is not selected again.
	m.list->DeselectExcept(2, 5);
	EXPECT_EQ(m.Selection(), (std::vector<int32>{2, 4, 5}));
	m.list->DeselectAll();
	EXPECT_EQ(m.list->CurrentSelection(), -1);
	EXPECT_FALSE(m.items[4]->IsSelected());
}

TEST(ClvModelTest, EmptyListSelectsNothing)
{
	Model m(0);
	// For an empty list this is the range 0 to -1, which must do nothing.
	m.list->Select(0, m.list->CountItems() - 1, false);
	EXPECT_EQ(m.list->CurrentSelection(), -1);
	m.list->DeselectAll();
	EXPECT_EQ(m.list->CountSelectedItems(), 0);
}

TEST(ClvModelTest, SingleSelectionListKeepsOneRow)
{
	Model m(5, B_SINGLE_SELECTION_LIST);
	// Of a range, a single-selection list takes just the first row.
	m.list->Select(1, 3);
	EXPECT_EQ(m.Selection(), std::vector<int32>{1});
	// Asks to extend, yet row 1 is dropped.
	m.list->Select(4, true);
	EXPECT_EQ(m.Selection(), std::vector<int32>{4});
}

TEST(ClvModelTest, RemovingAndInsertingKeepTheSelectionOnItsItems)
{
	Model m(6);
	m.list->Select(2, 4);
	// The cast picks the overload taking an index; a bare 0 could also be read as a null item
	// pointer.
	m.list->RemoveItem(int32(0));
	EXPECT_EQ(m.Selection(), (std::vector<int32>{1, 2, 3}));
	MarkItem extra(9);
	m.list->AddItem(&extra, 0);
	// Selection belongs to items, not row numbers: inserting at 0 moves it from 1, 2, 3 back to 2,
	// 3, 4.
	EXPECT_EQ(m.Selection(), (std::vector<int32>{2, 3, 4}));
	EXPECT_EQ(m.list->ItemAt(2), m.items[2].get());
	m.list->RemoveItem(&extra);
	m.list->MakeEmpty();
	EXPECT_EQ(m.list->CountItems(), 0);
	EXPECT_EQ(m.list->CountSelectedItems(), 0);
}

TEST(ClvModelTest, SortingNeedsAFunctionAndKeepsTheSelection)
{
	Model m(5); // values 4 3 2 1 0
	// A key alone, without a compare function, leaves the order unchanged.
	m.list->SetSortKey(0);
	EXPECT_EQ(m.list->ItemAt(0), m.items[0].get());

	m.list->Select(0); // value 4
	m.list->SetSortFunction(compare_values);
	m.list->SetSortKey(0, true);
	for (int32 i = 0; i < 5; i++)
		EXPECT_EQ(static_cast<MarkItem*>(m.list->ItemAt(i))->fValue, i);
	// The selected item, value 4, went from row 0 to row 4 and took its selection along.
	EXPECT_EQ(m.Selection(), std::vector<int32>{4});
	m.list->SetSortKey(0, false);
	EXPECT_EQ(static_cast<MarkItem*>(m.list->ItemAt(0))->fValue, 4);
	EXPECT_EQ(m.Selection(), std::vector<int32>{0});
}
