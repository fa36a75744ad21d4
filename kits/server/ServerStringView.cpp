// The string view kind.
#include "ServerStringView.h"

#include <QLabel>

#include <InterfaceDefs.h>

#include "ServerCanvasImage.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Shows a piece of static text in a QLabel. CreateStringView queues the building of the label with
// its font, colours and place, then registers it under the id; the two setters queue a lookup by
// that id and change just the text or the alignment. Both paths use the same alignment mapping.
Qt::Alignment to_alignment(int32 alignment)
{
	// setAlignment replaces both axes at once, so each case also names the vertical centring.
	// Unknown values fall back to left.
	switch (alignment) {
	case B_ALIGN_RIGHT:
		return Qt::AlignRight | Qt::AlignVCenter;
	case B_ALIGN_CENTER:
		return Qt::AlignHCenter | Qt::AlignVCenter;
	default:
		return Qt::AlignLeft | Qt::AlignVCenter;
	}
}

QColor to_qcolor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue, color.alpha);
}

} // namespace

void CreateStringView(server_id id, const ViewPlace& place, const StringViewState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* label = new QLabel(parent);
		// Stops Qt from reading text that looks like markup as rich text.
		label->setTextFormat(Qt::PlainText);
		label->setFont(ToQFont(state.font));
		label->setText(QString::fromStdString(state.text));
		label->setAlignment(to_alignment(state.alignment));
		QPalette palette = label->palette();
		// QLabel draws its text in WindowText and fills its background with Window.
		palette.setColor(QPalette::WindowText, to_qcolor(state.high));
		palette.setColor(QPalette::Window, to_qcolor(state.view));
		label->setPalette(palette);
		// Without the fill, the parent's background shows through and the view colour has no
		// effect.
		label->setAutoFillBackground(!state.transparent);
		label->setGeometry(ToQRect(place.frame));
		Register(id, label, place.target, place.window);
		label->setVisible(!place.hidden);
	});
}

void SetStringViewText(server_id id, const std::string& text)
{
	Post([=] {
		// The cast gives null for a missing widget or another kind, and the command then does
		// nothing.
		if (auto* label = qobject_cast<QLabel*>(WidgetFor(id)))
			label->setText(QString::fromStdString(text));
	});
}

void SetStringViewAlignment(server_id id, int32 alignment)
{
	Post([=] {
		if (auto* label = qobject_cast<QLabel*>(WidgetFor(id)))
			label->setAlignment(to_alignment(alignment));
	});
}

} // namespace server
} // namespace BPrivate
