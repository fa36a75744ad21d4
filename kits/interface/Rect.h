// A rectangle whose edges are inclusive: a rect from 0 to 9 is 10 pixels wide
// on screen but Width() is 9, as on the platform.
#ifndef _RECT_H
#define _RECT_H

#include <Point.h>

class BRect
{
public:
	float left;
	float top;
	float right;
	float bottom;

	// An invalid rectangle (right < left).
	BRect() : left(0.0f), top(0.0f), right(-1.0f), bottom(-1.0f) {}
	BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	BRect(BPoint leftTop, BPoint rightBottom)
	    : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}
	BRect(float side) : left(0.0f), top(0.0f), right(side), bottom(side) {}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}
	void PrintToStream() const;

	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }
	BPoint LeftBottom() const { return BPoint(left, bottom); }
	BPoint RightTop() const { return BPoint(right, top); }
	void SetLeftTop(BPoint p);
	void SetRightBottom(BPoint p);
	void SetLeftBottom(BPoint p);
	void SetRightTop(BPoint p);

	// Positive values shrink the rectangle on every side.
	void InsetBy(BPoint inset);
	void InsetBy(float dx, float dy);
	BRect& InsetBySelf(float dx, float dy);
	BRect InsetByCopy(float dx, float dy) const;
	void OffsetBy(BPoint delta);
	void OffsetBy(float dx, float dy);
	BRect& OffsetBySelf(float dx, float dy);
	BRect OffsetByCopy(float dx, float dy) const;
	// Moves the left-top corner to the point, keeping the size.
	void OffsetTo(BPoint where);
	void OffsetTo(float x, float y);
	BRect& OffsetToSelf(float x, float y);
	BRect OffsetToCopy(float x, float y) const;

	bool operator==(BRect r) const;
	bool operator!=(BRect r) const;
	// Intersection and smallest enclosing rectangle.
	BRect operator&(BRect r) const;
	BRect operator|(BRect r) const;

	bool IsValid() const { return left <= right && top <= bottom; }
	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	int32 IntegerWidth() const;
	int32 IntegerHeight() const;

	bool Intersects(BRect r) const;
	bool Contains(BPoint p) const;
	bool Contains(BRect r) const;
};

#endif
