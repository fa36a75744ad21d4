// The scroll bar kind.
#include "ServerScrollBar.h"

#include <climits>
#include <cmath>

#include <QScrollBar>

#include "ServerPrivate.h"
#include "ServerProtocol.h"

namespace BPrivate
{
namespace server
{

namespace
{

// The kits' values are floats of any size; Qt's are ints.
int to_int(float value)
{
	// Converting NaN to int is undefined, so it counts as 0.
	if (std::isnan(value))
		return 0;
	// Halving the limit keeps high - low within an int: from -1073741823 to 1073741823 is
	// 2147483646, just below INT_MAX.
	return int(qBound(double(-INT_MAX / 2), std::round(double(value)), double(INT_MAX / 2)));
}

// A scroll bar that can tell the kits' changes from the user's: Apply raises fApplying while it
// works, and the valueChanged handler stays silent meanwhile.
class ScrollBarWidget : public QScrollBar
{
public:
	ScrollBarWidget(QWidget* parent) : QScrollBar(parent) { setFocusPolicy(Qt::NoFocus); }

	void Apply(const ScrollBarState& state)
	{
		// setRange may clamp the old value and setValue may change it; both emit valueChanged at
		// once, inside this bracket.
		fApplying = true;
		setOrientation(state.vertical ? Qt::Vertical : Qt::Horizontal);
		// A max below min collapses to min, leaving a range with nothing to scroll.
		int low = to_int(state.min), high = qMax(low, to_int(state.max));
		setRange(low, high);
		setSingleStep(qMax(1, to_int(state.smallStep)));
		// Qt sizes the knob from the page step: page / (range + page).
		int page = int(qBound(1.0, double(state.largeStep), double(INT_MAX / 2)));
		// Solves Qt's formula for the page: proportion 0.25 over 0 to 300 gives 0.25 * 300 / 0.75
		// = 100, and 100 / (300 + 100) is 0.25 again. A proportion of 1 would divide by zero, so
		// it gets the largest page instead.
		if (state.proportion > 0 && state.proportion < 1 && high > low)
			page = int(qBound(1.0, double(state.proportion) * (high - low) / (1 - state.proportion),
			                  double(INT_MAX / 2)));
		else if (state.proportion >= 1)
			page = INT_MAX / 2;
		setPageStep(page);
		setValue(to_int(state.value));
		setEnabled(state.enabled);
		fApplying = false;
	}

	bool Applying() const { return fApplying; }

private:
	bool fApplying = false;
};

} // namespace

void CreateScrollBar(server_id id, const ViewPlace& place, const ScrollBarState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* bar = new ScrollBarWidget(parent);
		// Applied before the connect below, so the starting value posts nothing.
		bar->Apply(state);
		bar->setGeometry(ToQRect(place.frame));
		Register(id, bar, place.target, place.window);
		QObject::connect(bar, &QScrollBar::valueChanged, bar, [id, bar](int value) {
			if (bar->Applying())
				return;
			BMessage event(kMsgScrollValue);
			event.AddFloat("value", float(value));
			PostEvent(id, &event);
		});
		bar->setVisible(!place.hidden);
	});
}

void SetScrollBarState(server_id id, const ScrollBarState& state)
{
	Post([=] {
		if (auto* bar = dynamic_cast<ScrollBarWidget*>(WidgetFor(id)))
			bar->Apply(state);
	});
}

} // namespace server
} // namespace BPrivate
