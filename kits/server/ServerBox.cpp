// The box kind.
#include "ServerBox.h"

#include <QPainter>
#include <QWidget>

#include <InterfaceDefs.h>

#include "ServerCanvasImage.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Paints a bordered box with its label set into the top edge, and queues its creation and later
// changes for the main thread. The setters store the new value and ask for a repaint; paintEvent
// then draws from the stored fields. The background colour is fixed at creation, and the border
// shades derive from it.
class BoxWidget : public QWidget
{
public:
	BoxWidget(QWidget* parent, const BoxState& state)
	    : QWidget(parent), fLabel(QString::fromStdString(state.label)), fBorder(state.border),
	      fColor(state.view.red, state.view.green, state.view.blue)
	{
		setFont(ToQFont(state.font));
	}

	void SetLabel(const QString& label)
	{
		fLabel = label;
		update();
	}

	void SetBorder(int32 border)
	{
		fBorder = border;
		update();
	}

protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		painter.fillRect(rect(), fColor);
		QRect frame = rect();
		QFontMetrics metrics(font());
		// With a label the top edge drops to half the ascent, so it runs through the text: an
		// ascent of 11 puts it at y 5.
		if (!fLabel.isEmpty())
			frame.setTop(metrics.ascent() / 2);
		QColor dark = fColor.darker(150), light = fColor.lighter(140);
		if (fBorder == B_FANCY_BORDER) {
			// An etched line: dark, with light one pixel right and below.
			painter.setPen(light);
			// drawRect covers one pixel more than the given size, hence the extra -1. In an
			// unlabelled box 100 wide, light spans x 1 to 99 and dark 0 to 98.
			painter.drawRect(frame.adjusted(1, 1, 0, 0).adjusted(0, 0, -1, -1));
			painter.setPen(dark);
			painter.drawRect(frame.adjusted(0, 0, -1, -1).adjusted(0, 0, -1, -1));
		} else if (fBorder == B_PLAIN_BORDER) {
			painter.setPen(dark);
			painter.drawRect(frame.adjusted(0, 0, -1, -1));
		}
		if (!fLabel.isEmpty()) {
			int width = metrics.horizontalAdvance(fLabel);
			QRect area(8, 0, width + 4, metrics.height());
			// Wipes the border behind the label, with 2 pixels to spare on each side of the text.
			painter.fillRect(area, fColor);
			painter.setPen(palette().color(QPalette::WindowText));
			painter.drawText(area.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, fLabel);
		}
	}

private:
	QString fLabel;
	int32 fBorder;
	QColor fColor;
};

} // namespace

void CreateBox(server_id id, const ViewPlace& place, const BoxState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* box = new BoxWidget(parent, state);
		box->setGeometry(ToQRect(place.frame));
		Register(id, box, place.target, place.window);
		box->setVisible(!place.hidden);
	});
}

void SetBoxLabel(server_id id, const std::string& label)
{
	Post([=] {
		// The cast gives null for a null widget or one of another kind, and the command then does
		// nothing.
		if (auto* box = dynamic_cast<BoxWidget*>(WidgetFor(id)))
			box->SetLabel(QString::fromStdString(label));
	});
}

void SetBoxBorder(server_id id, int32 border)
{
	Post([=] {
		if (auto* box = dynamic_cast<BoxWidget*>(WidgetFor(id)))
			box->SetBorder(border);
	});
}

} // namespace server
} // namespace BPrivate
