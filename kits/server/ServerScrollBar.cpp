// The scroll bar kind.
#include "ServerScrollBar.h"

#include <QScrollBar>

#include "ServerPrivate.h"
#include "ServerProtocol.h"

namespace BPrivate {
namespace server {

namespace {

class ScrollBarWidget : public QScrollBar {
public:
	ScrollBarWidget(QWidget* parent) : QScrollBar(parent) { setFocusPolicy(Qt::NoFocus); }

	void Apply(const ScrollBarState& state)
	{
		fApplying = true;
		setOrientation(state.vertical ? Qt::Vertical : Qt::Horizontal);
		int low = qRound(state.min), high = qMax(low, qRound(state.max));
		setRange(low, high);
		setSingleStep(qMax(1, qRound(state.smallStep)));
		// Qt sizes the knob from the page step: page / (range + page).
		int page = qMax(1, qRound(state.largeStep));
		if (state.proportion > 0 && state.proportion < 1 && high > low)
			page = qMax(1, qRound(state.proportion * (high - low) / (1 - state.proportion)));
		else if (state.proportion >= 1)
			page = qMax(1, high - low) * 1000;
		setPageStep(page);
		setValue(qRound(state.value));
		setEnabled(state.enabled);
		fApplying = false;
	}

	bool Applying() const { return fApplying; }

private:
	bool fApplying = false;
};

} // namespace


void
CreateScrollBar(server_id id, const ViewPlace& place, const ScrollBarState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* bar = new ScrollBarWidget(parent);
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


void
SetScrollBarState(server_id id, const ScrollBarState& state)
{
	Post([=] {
		if (auto* bar = dynamic_cast<ScrollBarWidget*>(WidgetFor(id)))
			bar->Apply(state);
	});
}

} // namespace server
} // namespace BPrivate
