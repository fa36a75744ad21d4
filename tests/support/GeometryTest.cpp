/*
 * Checks rectangle and point arithmetic by value, where the right and bottom edges belong to the
 * rectangle, so that width is plain right minus left and two rectangles sharing one corner
 * intersect.
 */
#include <Point.h>
#include <Rect.h>

#include <gtest/gtest.h>

TEST(Rect, EssentialsTable)
{
	BRect r(10, 20, 30, 60);
	// The results are worked out while the table is built, and the loop only reports them by name.
	// All rows share r, so the Copy calls must return a new rectangle and leave r alone.
	struct {
		const char* what;
		bool got;
	} cases[] = {
	    {"width", r.Width() == 20},
	    {"height", r.Height() == 40},
	    {"integer width", r.IntegerWidth() == 20},
	    {"valid", r.IsValid()},
	    {"default invalid", !BRect().IsValid()},
	    {"edge is inside", r.Contains(BPoint(30, 60))},
	    {"outside", !r.Contains(BPoint(31, 20))},
	    {"contains rect", r.Contains(BRect(11, 21, 29, 59))},
	    {"touching intersects", r.Intersects(BRect(30, 60, 40, 70))},
	    {"apart", !r.Intersects(BRect(31, 0, 40, 10))},
	    {"invalid never intersects", !r.Intersects(BRect())},
	    {"and", (r & BRect(0, 0, 15, 25)) == BRect(10, 20, 15, 25)},
	    {"and apart is invalid", !(r & BRect(100, 100, 110, 110)).IsValid()},
	    {"or", (r | BRect(0, 0, 5, 5)) == BRect(0, 0, 30, 60)},
	    {"offset to keeps size", r.OffsetToCopy(0, 0) == BRect(0, 0, 20, 40)},
	    {"offset by", r.OffsetByCopy(-10, 5) == BRect(0, 25, 20, 65)},
	    {"inset", r.InsetByCopy(2, 3) == BRect(12, 23, 28, 57)},
	    {"corners", r.LeftTop() == BPoint(10, 20) && r.RightBottom() == BPoint(30, 60) &&
	                    r.LeftBottom() == BPoint(10, 60) && r.RightTop() == BPoint(30, 20)},
	    {"not equal", r != BRect(10, 20, 30, 61)},
	};
	for (const auto& c : cases)
		EXPECT_TRUE(c.got) << c.what;
}

TEST(Point, ArithmeticAndConstrain)
{
	BPoint p(5, -5);
	p += BPoint(1, 1);
	EXPECT_EQ(p, BPoint(6, -4));
	EXPECT_EQ(-p, BPoint(-6, 4));
	EXPECT_EQ(p - BPoint(6, -4), B_ORIGIN);
	// Each coordinate is limited by itself: 6 comes down to 3, -4 goes up to 0.
	p.ConstrainTo(BRect(0, 0, 3, 3));
	EXPECT_EQ(p, BPoint(3, 0));
}
