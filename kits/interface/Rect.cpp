/*
 * Moves, resizes, combines and compares rectangles given by their four edges. Self variants change
 * the rectangle and return it for chaining, Copy variants leave it alone. Results are not checked
 * for validity, so callers test IsValid() where a rectangle may have turned inside out.
 */
#include <Rect.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>

void BRect::PrintToStream() const
{
	printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}

// Moves one corner while the opposite one stays, so the size changes; OffsetTo keeps the size.
void BRect::SetLeftTop(BPoint p)
{
	left = p.x;
	top = p.y;
}

void BRect::SetRightBottom(BPoint p)
{
	right = p.x;
	bottom = p.y;
}

void BRect::SetLeftBottom(BPoint p)
{
	left = p.x;
	bottom = p.y;
}

void BRect::SetRightTop(BPoint p)
{
	right = p.x;
	top = p.y;
}

void BRect::InsetBy(BPoint inset)
{
	InsetBy(inset.x, inset.y);
}

// Each axis shrinks by twice its inset: 0 to 9 inset by 2 gives 2 to 7. An inset of 5 gives 5 to
// 4, which is invalid.
void BRect::InsetBy(float dx, float dy)
{
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
}

BRect& BRect::InsetBySelf(float dx, float dy)
{
	InsetBy(dx, dy);
	return *this;
}

BRect BRect::InsetByCopy(float dx, float dy) const
{
	BRect copy(*this);
	copy.InsetBy(dx, dy);
	return copy;
}

void BRect::OffsetBy(BPoint delta)
{
	OffsetBy(delta.x, delta.y);
}

void BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
}

BRect& BRect::OffsetBySelf(float dx, float dy)
{
	OffsetBy(dx, dy);
	return *this;
}

BRect BRect::OffsetByCopy(float dx, float dy) const
{
	BRect copy(*this);
	copy.OffsetBy(dx, dy);
	return copy;
}

void BRect::OffsetTo(BPoint where)
{
	OffsetTo(where.x, where.y);
}

void BRect::OffsetTo(float x, float y)
{
	// The far edges come first because Width() and Height() still need the old left and top.
	// Moving 10 to 19 to x 0 sets right to 0 + 9, then left to 0.
	right = x + Width();
	bottom = y + Height();
	left = x;
	top = y;
}

BRect& BRect::OffsetToSelf(float x, float y)
{
	OffsetTo(x, y);
	return *this;
}

BRect BRect::OffsetToCopy(float x, float y) const
{
	BRect copy(*this);
	copy.OffsetTo(x, y);
	return copy;
}

bool BRect::operator==(BRect r) const
{
	return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
}

bool BRect::operator!=(BRect r) const
{
	return !(*this == r);
}

BRect BRect::operator&(BRect r) const
{
	// Rectangles that do not meet give an invalid result: 0 to 9 and 20 to 29 give left 20, right
	// 9.
	return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
	             std::min(bottom, r.bottom));
}

BRect BRect::operator|(BRect r) const
{
	return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
	             std::max(bottom, r.bottom));
}

int32 BRect::IntegerWidth() const
{
	// Fractions round up: a width of 9.2 gives 10, exactly 9 stays 9.
	return int32(ceilf(right - left));
}

int32 BRect::IntegerHeight() const
{
	return int32(ceilf(bottom - top));
}

bool BRect::Intersects(BRect r) const
{
	if (!IsValid() || !r.IsValid())
		return false;
	// Edges are inclusive, so 0 to 9 meets 9 to 20 but not 10 to 20.
	return !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
}

bool BRect::Contains(BPoint p) const
{
	return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool BRect::Contains(BRect r) const
{
	return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
}
