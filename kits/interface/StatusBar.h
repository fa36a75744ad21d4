// A bar that fills as work goes on, with a line of text above it: label and
// text on the left, trailing text and trailing label on the right.
#ifndef _STATUS_BAR_H
#define _STATUS_BAR_H

#include <GraphicsDefs.h>
#include <View.h>

class BStatusBar : public BView
{
public:
	BStatusBar(BRect frame, const char* name, const char* label = NULL,
	           const char* trailingLabel = NULL);
	virtual ~BStatusBar();

	virtual void Reset(const char* label = NULL, const char* trailingLabel = NULL);
	virtual void SetTo(float value, const char* text = NULL, const char* trailingText = NULL);
	virtual void Update(float delta, const char* text = NULL, const char* trailingText = NULL);
	virtual void SetText(const char* text);
	virtual void SetTrailingText(const char* text);
	virtual void SetMaxValue(float max);

	void SetBarColor(rgb_color color);
	rgb_color BarColor() const;
	void SetBarHeight(float height);
	float BarHeight() const;

	float CurrentValue() const;
	float MaxValue() const;
	const char* Text() const;
	const char* TrailingText() const;
	const char* Label() const;
	const char* TrailingLabel() const;

	// Ours: a bar for work that cannot say how far it is; it moves to show
	// that the work goes on, and the value is kept for when it ends.
	void SetIndefinite(bool indefinite);
	bool IsIndefinite() const;

	virtual void GetPreferredSize(float* width, float* height);

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	void _Send();

	struct Data;
	Data* fStatusData;
};

#endif
