// The alert icon kind.
#include "ServerAlert.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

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
		if (visible)
			widget->hide();
		widget->setWindowModality(Qt::ApplicationModal);
		if (visible)
			widget->show();
	});
}

} // namespace server
} // namespace BPrivate
