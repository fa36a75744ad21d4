/*
 * Limits points to a rectangle, prints them and does arithmetic on them in place.
 */
#include <Point.h>

#include <stdio.h>

#include <Rect.h>

const BPoint B_ORIGIN(0.0f, 0.0f);

void BPoint::ConstrainTo(BRect rect)
{
	// The axes are independent: in a rect from 0 to 9, x 12 becomes 9.
	if (x > rect.right)
		x = rect.right;
	if (x < rect.left)
		x = rect.left;
	if (y > rect.bottom)
		y = rect.bottom;
	if (y < rect.top)
		y = rect.top;
}

void BPoint::PrintToStream() const
{
	printf("BPoint(x:%.0f, y:%.0f)\n", x, y);
}

BPoint& BPoint::operator+=(const BPoint& p)
{
	x += p.x;
	y += p.y;
	return *this;
}

BPoint& BPoint::operator-=(const BPoint& p)
{
	x -= p.x;
	y -= p.y;
	return *this;
}
