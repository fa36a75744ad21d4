// The alert icon kind.
#include "ServerAlert.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include "ServerCanvasImage.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

// Builds the icon label and changes window modality in commands queued through Post, so their
// callers return before any widget changes; the text measuring instead runs at once on the calling
// thread. Commands look widgets up by id when they run and give up quietly if the lookup yields
// null. An alert type outside 1 to 4 creates and registers nothing.
void CreateAlertIcon(server_id id, const ViewPlace& place, int32 alertType)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		QStyle::StandardPixmap which;
		switch (alertType) {
		case 1:
			which = QStyle::SP_MessageBoxInformation;
			break;
		case 2:
			which = QStyle::SP_MessageBoxQuestion;
			break;
		case 3:
			which = QStyle::SP_MessageBoxWarning;
			break;
		case 4:
			which = QStyle::SP_MessageBoxCritical;
			break;
		default:
			return;
		}
		auto* icon = new QLabel(parent);
		QRect frame = ToQRect(place.frame);
		int size = qMin(frame.width(), frame.height());
		icon->setPixmap(QApplication::style()->standardIcon(which).pixmap(size, size));
		icon->setAlignment(Qt::AlignCenter);
		icon->setGeometry(frame);
		icon->setProperty("vaAlertType", int(alertType));
		Register(id, icon, place.target, place.window);
		icon->setVisible(!place.hidden);
	});
}

void SetWindowAppModal(server_id window)
{
	Post([=] {
		QWidget* widget = WidgetFor(window);
		if (widget == nullptr || !widget->isWindow())
			return;
		bool visible = widget->isVisible();
		// Qt applies a new modality only when a window is shown, so a visible one is hidden first
		// and shown again after.
		if (visible)
			widget->hide();
		widget->setWindowModality(Qt::ApplicationModal);
		if (visible)
			widget->show();
	});
}

float AlertTextHeight(const FontSpec& font, const std::string& text, float width)
{
	if (QGuiApplication::instance() == nullptr)
		return -1;
	QFont qfont = ToQFont(font);
	QTextOption option;
	option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
	qreal height = 0;
	// An empty paragraph still yields one line, so "a\n\nb" measures three lines high.
	for (const QString& paragraph : QString::fromStdString(text).split('\n')) {
		QTextLayout layout(paragraph, qfont);
		layout.setTextOption(option);
		layout.beginLayout();
		for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
			// The line width is kept at 1 or more, so a zero or negative width still wraps.
			line.setLineWidth(qMax<qreal>(1, width));
			height += line.height();
		}
		layout.endLayout();
	}
	// Rounded up so the last line isn't cut: 42.6 becomes 43.
	return float(qCeil(height));
}

} // namespace server
} // namespace BPrivate
