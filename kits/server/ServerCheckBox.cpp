// The check box kind.
#include "ServerCheckBox.h"

#include <QCheckBox>
#include <QKeyEvent>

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

// Shows a check box whose state can be set by command and whose clicks are reported as events.
// Creation is queued through Post and does nothing if the parent lookup yields null. Key events
// are ignored here, so Qt passes them on to the parent widget instead of toggling the box.
class CheckBoxWidget : public QCheckBox, public ControlWidget
{
public:
	CheckBoxWidget(QWidget* parent) : QCheckBox(parent) {}

	void SetControlLabel(const QString& label) override
	{
		// Qt takes a single & as a shortcut mark, so "Cut & Paste" is set as "Cut && Paste" to
		// show one.
		setText(QString(label).replace('&', "&&"));
	}
	void SetControlValue(int32 value) override { setChecked(value != 0); }

protected:
	void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
	void keyReleaseEvent(QKeyEvent* event) override { event->ignore(); }
};

} // namespace

void CreateCheckBox(server_id id, const ViewPlace& place, const ControlState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* box = new CheckBoxWidget(parent);
		box->setFont(ToQFont(state.font));
		box->SetControlLabel(QString::fromStdString(state.label));
		box->setGeometry(ToQRect(place.frame));
		box->setEnabled(state.enabled);
		box->setChecked(state.value != 0);
		Register(id, box, place.target, place.window);
		// clicked isn't emitted by setChecked, so values set by SetControlValue post no event
		// back.
		QObject::connect(box, &QCheckBox::clicked, box, [id](bool checked) {
			BMessage event(kMsgControlInvoked);
			event.AddInt32("be:value", checked ? 1 : 0);
			PostEvent(id, &event);
		});
		box->setVisible(!place.hidden);
	});
}

} // namespace server
} // namespace BPrivate
