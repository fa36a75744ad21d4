/*
 * Exercises a list of untyped pointers whose items are addresses in a local array, through bad
 * indexes, sorting, moving, removal and copies.
 */
#include <List.h>

#include <gtest/gtest.h>

namespace
{

int compare_ints(const void* a, const void* b)
{
	// Sorting hands over pointers to the items, which are pointers themselves, hence two
	// dereferences.
	int x = **static_cast<int* const*>(a);
	int y = **static_cast<int* const*>(b);
	return x - y;
}

} // namespace

TEST(List, KeepsOrderAndRefusesBadIndexes)
{
	int values[] = {3, 1, 2};
	BList list;
	for (int& v : values)
		EXPECT_TRUE(list.AddItem(&v));
	EXPECT_FALSE(list.AddItem(&values[0], 9));
	EXPECT_EQ(list.ItemAt(3), nullptr);
	EXPECT_EQ(list.ItemAt(-1), nullptr);
	EXPECT_EQ(list.RemoveItem(int32(7)), nullptr);

	list.SortItems(compare_ints);
	EXPECT_EQ(*static_cast<int*>(list.FirstItem()), 1);
	EXPECT_EQ(*static_cast<int*>(list.LastItem()), 3);

	EXPECT_TRUE(list.MoveItem(0, 2));
	EXPECT_EQ(list.IndexOf(&values[1]), 2);
	EXPECT_TRUE(list.RemoveItem(&values[1]));
	EXPECT_FALSE(list.HasItem(&values[1]));
	EXPECT_EQ(list.CountItems(), 2);

	BList copy(list);
	EXPECT_TRUE(copy.AddList(&copy));
	EXPECT_EQ(copy.CountItems(), 4);
	EXPECT_EQ(list.CountItems(), 2);
	// The count is cut at the end: of 4 items, those from index 1 on go.
	EXPECT_TRUE(copy.RemoveItems(1, 100));
	EXPECT_EQ(copy.CountItems(), 1);
}
