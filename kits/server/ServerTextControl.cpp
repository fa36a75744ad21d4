// The text control kind.
#include "ServerTextControl.h"

#include <QLabel>
#include <QResizeEvent>

#include "ServerCanvasImage.h"
#include "ServerControlWidget.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Provides the frame and label of a text control, leaving the space right of the divider free.
// CreateTextControl queues the construction and SetTextControlDivider queues later moves of the
// divider; both reach SetDivider, which stores a whole pixel position and calls Layout. A resize
// runs Layout too, so the label keeps the full height.
class TextControlWidget : public QWidget, public ControlWidget
{
public:
	TextControlWidget(QWidget* parent) : QWidget(parent), fLabel(new QLabel(this))
	{
		fLabel->setTextFormat(Qt::PlainText);
		fLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
	}

	void SetControlLabel(const QString& label) override { fLabel->setText(label); }
	// Does nothing: this widget shows a label and has no value of its own.
	void SetControlValue(int32) override {}

	void SetDivider(float divider)
	{
		// Rounded to whole pixels and never negative: 80.4 becomes 80, and -3 becomes 0, which
		// gives the label no width.
		fDivider = qMax(0, qRound(divider));
		Layout();
	}

protected:
	void resizeEvent(QResizeEvent*) override { Layout(); }

private:
	void Layout() { fLabel->setGeometry(0, 0, fDivider, height()); }

	QLabel* fLabel;
	int fDivider = 0;
};

} // namespace

void CreateTextControl(server_id id, const ViewPlace& place, const ControlState& state,
                       float divider)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* control = new TextControlWidget(parent);
		control->setFont(ToQFont(state.font));
		control->SetControlLabel(QString::fromStdString(state.label));
		control->setGeometry(ToQRect(place.frame));
		// Follows setGeometry so that Layout already sees the final height.
		control->SetDivider(divider);
		control->setEnabled(state.enabled);
		Register(id, control, place.target, place.window);
		control->setVisible(!place.hidden);
	});
}

void SetTextControlDivider(server_id id, float divider)
{
	Post([=] {
		// An id that no longer leads to a text control is skipped.
		if (auto* control = dynamic_cast<TextControlWidget*>(WidgetFor(id)))
			control->SetDivider(divider);
	});
}

} // namespace server
} // namespace BPrivate
