// The push button kind.
#include "ServerButton.h"

#include <QKeyEvent>
#include <QPushButton>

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

class ButtonWidget : public QPushButton, public ControlWidget
{
public:
	ButtonWidget(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

	void SetControlLabel(const QString& label) override
	{
		setText(QString(label).replace('&', "&&"));
	}
	// A value of 1 draws the button pressed, as a click by key does.
	void SetControlValue(int32 value) override { setDown(value != 0); }

protected:
	// The window thread decides what a key does to a button.
	void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
	void keyReleaseEvent(QKeyEvent* event) override { event->ignore(); }
};

} // namespace

void CreateButton(server_id id, const ViewPlace& place, const ControlState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* button = new ButtonWidget(parent);
		button->setFont(ToQFont(state.font));
		button->SetControlLabel(QString::fromStdString(state.label));
		button->setGeometry(ToQRect(place.frame));
		button->setEnabled(state.enabled);
		button->setDown(state.value != 0);
		Register(id, button, place.target, place.window);
		QObject::connect(button, &QPushButton::clicked, button, [id] {
			BMessage event(kMsgControlInvoked);
			PostEvent(id, &event);
		});
		button->setVisible(!place.hidden);
	});
}

} // namespace server
} // namespace BPrivate
