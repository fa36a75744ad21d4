// A scroll bar; moving it scrolls its target view.
#ifndef _SCROLL_BAR_H
#define _SCROLL_BAR_H

#include <View.h>

#define B_V_SCROLL_BAR_WIDTH 14.0f
#define B_H_SCROLL_BAR_HEIGHT 14.0f

class BScrollBar : public BView
{
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	           orientation direction);
	virtual ~BScrollBar();

	virtual void MessageReceived(BMessage* message);
	// Called with every new value; the default scrolls the target.
	virtual void ValueChanged(float newValue);

	// Kept within the range.
	void SetValue(float value);
	float Value() const;
	// The visible part of the whole, 0 to 1.
	void SetProportion(float proportion);
	float Proportion() const;
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;

	void SetTarget(BView* target);
	void SetTarget(const char* targetName);
	BView* Target() const;
	orientation Orientation() const;

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	void _SendState();

	struct Data;
	Data* fScrollData;
};

#endif
