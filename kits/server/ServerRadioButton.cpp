// The radio button kind.
#include "ServerRadioButton.h"

#include <QKeyEvent>
#include <QRadioButton>

#include "ServerCanvasImage.h"
#include "ServerControlWidget.h"
#include "ServerPrivate.h"
#include "ServerProtocol.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Puts a native radio button on the display and reports the user's clicks. CreateRadioButton
// queues a lambda that builds the widget under its parent, registers it under the id and turns
// each click into a kMsgControlInvoked event. The widget never turns its siblings off, so keeping
// one button on is the kits' job through SetControlValue.
class RadioButtonWidget : public QRadioButton, public ControlWidget
{
public:
	// Qt's own exclusivity would refuse to turn the checked button off when
	// the kits do it.
	RadioButtonWidget(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

	void SetControlLabel(const QString& label) override
	{
		// Qt reads a single & as a shortcut mark, so "R&D" is set as "R&&D" to show as "R&D".
		setText(QString(label).replace('&', "&&"));
	}
	void SetControlValue(int32 value) override { setChecked(value != 0); }

protected:
	// Qt's default would toggle, and with exclusivity off a click on the checked button would turn
	// it off.
	void nextCheckState() override { setChecked(true); }
	// Ignored keys go on to the parent widget, and Qt's own Space and arrow handling never runs.
	void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
	void keyReleaseEvent(QKeyEvent* event) override { event->ignore(); }
};

} // namespace

void CreateRadioButton(server_id id, const ViewPlace& place, const ControlState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* radio = new RadioButtonWidget(parent);
		radio->setFont(ToQFont(state.font));
		radio->SetControlLabel(QString::fromStdString(state.label));
		radio->setGeometry(ToQRect(place.frame));
		radio->setEnabled(state.enabled);
		radio->setChecked(state.value != 0);
		Register(id, radio, place.target, place.window);
		// clicked, unlike toggled, does not fire for setChecked, so a value set by the kits is not
		// echoed.
		QObject::connect(radio, &QRadioButton::clicked, radio, [id] {
			BMessage event(kMsgControlInvoked);
			event.AddInt32("be:value", 1);
			PostEvent(id, &event);
		});
		radio->setVisible(!place.hidden);
	});
}

} // namespace server
} // namespace BPrivate
