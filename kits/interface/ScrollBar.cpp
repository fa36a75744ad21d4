/*
 * Keeps a scroll bar's range and value in step with both the display's widget and a target view. A
 * drag on the widget arrives as a message and moves the target; a value set by the program goes to
 * the widget and then to the target. Both paths limit the value to the range and stop when it is
 * unchanged. State is sent whole each time, and before a widget exists it is just stored until
 * CreateNativeWidget passes it on.
 */
#include <ScrollBar.h>

#include <algorithm>

#include <Message.h>
#include <Window.h>

#include "ServerProtocol.h"
#include "ServerScrollBar.h"
#include "ViewPrivate.h"

using namespace BPrivate;

struct BScrollBar::Data {
	// Not owned: the destructor frees only this data, never the view.
	BView* target = nullptr;
	orientation direction = B_VERTICAL;
	float min = 0, max = 0, value = 0;
	float smallStep = 1, largeStep = 10;
	float proportion = 0;

	// The bar as the display shows it.
	server::ScrollBarState State() const
	{
		server::ScrollBarState state;
		state.vertical = direction == B_VERTICAL;
		state.min = min;
		state.max = max;
		state.value = value;
		state.smallStep = smallStep;
		state.largeStep = largeStep;
		state.proportion = proportion;
		return state;
	}
};

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name,
            direction == B_VERTICAL ? B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT
                                    : B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
            B_WILL_DRAW | B_FRAME_EVENTS),
      fScrollData(new Data)
{
	fScrollData->target = target;
	fScrollData->direction = direction;
	fScrollData->min = min;
	// Keeps max from falling below min, which std::clamp needs; a range of 10 to 5 becomes 10 to
	// 10.
	fScrollData->max = std::max(min, max);
}

BScrollBar::~BScrollBar()
{
	delete fScrollData;
}

bool BScrollBar::CreateNativeWidget(const server::ViewPlace& place)
{
	server::CreateScrollBar(Private(this).ServerId(), place, fScrollData->State());
	return true;
}

void BScrollBar::_SendState()
{
	// Setters may run before the widget exists; CreateNativeWidget later sends the values they
	// stored.
	if (!Private(this).HasWidget())
		return;
	server::SetScrollBarState(Private(this).ServerId(), fScrollData->State());
}

void BScrollBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case server::kMsgScrollValue: {
		float value;
		if (message->FindFloat("value", &value) != B_OK)
			break;
		value = std::clamp(value, fScrollData->min, fScrollData->max);
		if (value == fScrollData->value)
			break;
		// The widget shows it already.
		fScrollData->value = value;
		ValueChanged(value);
		break;
	}
	default:
		BView::MessageReceived(message);
		break;
	}
}

// Scrolls the target along the bar's own axis and keeps its position on the other. A target
// already at newValue is left alone.
void BScrollBar::ValueChanged(float newValue)
{
	BView* target = fScrollData->target;
	if (target == NULL)
		return;
	BRect bounds = target->Bounds();
	if (fScrollData->direction == B_HORIZONTAL) {
		if (bounds.left != newValue)
			target->ScrollTo(BPoint(newValue, bounds.top));
	} else if (bounds.top != newValue)
		target->ScrollTo(BPoint(bounds.left, newValue));
}

void BScrollBar::SetValue(float value)
{
	value = std::clamp(value, fScrollData->min, fScrollData->max);
	if (value == fScrollData->value)
		return;
	// The value is stored before the target scrolls, so a nested SetValue with the same number
	// returns at once instead of looping.
	fScrollData->value = value;
	_SendState();
	ValueChanged(value);
}

float BScrollBar::Value() const
{
	return fScrollData->value;
}

void BScrollBar::SetProportion(float proportion)
{
	// Proportion is a fraction: 1.5 is stored as 1 and -0.2 as 0.
	fScrollData->proportion = std::clamp(proportion, 0.0f, 1.0f);
	_SendState();
}

float BScrollBar::Proportion() const
{
	return fScrollData->proportion;
}

void BScrollBar::SetRange(float min, float max)
{
	fScrollData->min = min;
	fScrollData->max = std::max(min, max);
	float value = std::clamp(fScrollData->value, fScrollData->min, fScrollData->max);
	// The comparison must come before the new value is stored. With value 80, narrowing 0 to 100
	// down to 0 to 50 gives 50, and the target scrolls there after the widget has the new range.
	bool moved = value != fScrollData->value;
	fScrollData->value = value;
	_SendState();
	if (moved)
		ValueChanged(value);
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != NULL)
		*min = fScrollData->min;
	if (max != NULL)
		*max = fScrollData->max;
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
	// Negative steps become 0.
	fScrollData->smallStep = std::max(0.0f, smallStep);
	fScrollData->largeStep = std::max(0.0f, largeStep);
	_SendState();
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep != NULL)
		*smallStep = fScrollData->smallStep;
	if (largeStep != NULL)
		*largeStep = fScrollData->largeStep;
}

// Only later changes of the value scroll the new target; it is not moved here.
void BScrollBar::SetTarget(BView* target)
{
	fScrollData->target = target;
}

void BScrollBar::SetTarget(const char* targetName)
{
	// Names are looked up in the bar's window, so before the bar is attached the call leaves the
	// old target in place.
	if (targetName == NULL || Window() == NULL)
		return;
	// A name that no view in the window has leaves the bar with no target.
	fScrollData->target = Window()->FindView(targetName);
}

BView* BScrollBar::Target() const
{
	return fScrollData->target;
}

orientation BScrollBar::Orientation() const
{
	return fScrollData->direction;
}
