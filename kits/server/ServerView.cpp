// Commands common to every view kind, and the canvas kind.
#include "ServerView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <QToolTip>
#include <QWidget>

#include <AppDefs.h>
#include <OS.h>

#include "ServerCanvasImage.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Displays an image drawn elsewhere and passes the user's input to the kits as events.
// CanvasWidget only paints the last image it was given and posts mouse, wheel and key events under
// its id. The functions below it queue work with Post and look the widget up by id when that work
// runs, so an id with no widget is ignored. Most of them serve other kinds of view as well.
class CanvasWidget : public QWidget
{
public:
	CanvasWidget(server_id id, QWidget* parent) : QWidget(parent), fId(id)
	{
		// Without tracking, Qt reports moves only while a button is held.
		setMouseTracking(true);
		// A click does not take the focus here; FocusView changes that on request.
		setFocusPolicy(Qt::NoFocus);
		setAttribute(Qt::WA_OpaquePaintEvent, false);
	}

	void SetToolTip(const QString& text, const QRect& area)
	{
		fTip = text;
		fTipArea = area;
		// A tip shown for another cell goes; the new one waits for the pointer to rest.
		if (QToolTip::isVisible() && QToolTip::text() != text)
			QToolTip::hideText();
	}

	void SetImage(const QImage& image)
	{
		// update() only schedules a repaint, so several images set in a row may be painted once,
		// with the last one.
		fImage = image;
		update();
	}

protected:
	bool event(QEvent* event) override
	{
		if (event->type() != QEvent::ToolTip)
			return QWidget::event(event);
		auto* help = static_cast<QHelpEvent*>(event);
		// An invalid area means the tip belongs to the whole canvas.
		bool anywhere = !fTipArea.isValid();
		if (fTip.isEmpty() || (!anywhere && !fTipArea.contains(help->pos()))) {
			QToolTip::hideText();
			event->ignore();
			// Returns true even without a tip, so QWidget's own tooltip handling stays out.
			return true;
		}
		// Given an area, Qt hides the tip once the pointer leaves it; an empty QRect sets no such
		// bound.
		QToolTip::showText(help->globalPos(), fTip, this, anywhere ? QRect() : fTipArea);
		return true;
	}

	void paintEvent(QPaintEvent*) override
	{
		if (fImage.isNull())
			return;
		QPainter painter(this);
		painter.drawImage(0, 0, fImage);
	}

	void mousePressEvent(QMouseEvent* event) override { PostMouse(fId, B_MOUSE_DOWN, event); }

	void mouseDoubleClickEvent(QMouseEvent* event) override
	{
		// Clicks are counted by us, so a double click is just another press.
		PostMouse(fId, B_MOUSE_DOWN, event);
	}

	void mouseReleaseEvent(QMouseEvent* event) override { PostMouse(fId, B_MOUSE_UP, event); }

	void mouseMoveEvent(QMouseEvent* event) override { PostMouse(fId, B_MOUSE_MOVED, event); }

	void wheelEvent(QWheelEvent* event) override
	{
		BMessage wheel(B_MOUSE_WHEEL_CHANGED);
		wheel.AddInt64("when", system_time());
		// One wheel notch is 120 units. Qt counts turning away from the user as positive and the
		// event wants the reverse, so 120 becomes -1.
		QPoint steps = event->angleDelta() / 120;
		wheel.AddFloat("be:wheel_delta_x", -steps.x());
		wheel.AddFloat("be:wheel_delta_y", -steps.y());
		PostEvent(fId, &wheel);
	}

	void keyPressEvent(QKeyEvent* event) override { PostKey(fId, event); }
	void keyReleaseEvent(QKeyEvent* event) override { PostKey(fId, event); }

private:
	server_id fId;
	QImage fImage;
	QString fTip;
	QRect fTipArea;
};

} // namespace

void CreateCanvas(server_id id, const ViewPlace& place, uint32 viewFlags)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* canvas = new CanvasWidget(id, parent);
		canvas->setGeometry(ToQRect(place.frame));
		Register(id, canvas, place.target, place.window);
		canvas->setVisible(!place.hidden);
	});
}

void SetCanvasImage(server_id id, const CanvasImage& image)
{
	if (!image.IsValid())
		return;
	// Taken out before queueing, so the lambda does not depend on the caller's CanvasImage. QImage
	// shares its pixels until one side writes, which keeps the copy cheap.
	QImage copy = image.fData->image;
	Post([=] {
		if (auto* canvas = dynamic_cast<CanvasWidget*>(WidgetFor(id)))
			canvas->SetImage(copy);
	});
}

void DestroyView(server_id id)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		// The id is given up before the widget goes. Deleting a null pointer is harmless, so an
		// unknown id needs no check.
		Unregister(id);
		delete widget;
	});
}

void SetViewFrame(server_id id, BRect frame)
{
	Post([=] {
		if (QWidget* widget = WidgetFor(id))
			widget->setGeometry(ToQRect(frame));
	});
}

void SetViewHidden(server_id id, bool hidden)
{
	Post([=] {
		if (QWidget* widget = WidgetFor(id))
			widget->setVisible(!hidden);
	});
}

void SetViewEnabled(server_id id, bool enabled)
{
	Post([=] {
		if (QWidget* widget = WidgetFor(id))
			widget->setEnabled(enabled);
	});
}

void FocusView(server_id id)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		if (widget == nullptr)
			return;
		// From the first request on, a click can focus the view too, while Tab still passes it by.
		if (widget->focusPolicy() == Qt::NoFocus)
			widget->setFocusPolicy(Qt::ClickFocus);
		// A widget with a proxy has handed its focus to another, so that one is asked directly.
		if (QWidget* proxy = widget->focusProxy())
			widget = proxy;
		widget->setFocus(Qt::OtherFocusReason);
	});
}

void SetViewDefault(server_id id, bool isDefault)
{
	Post([=] {
		// Only push buttons have a default state; other kinds are left alone.
		if (auto* button = qobject_cast<QPushButton*>(WidgetFor(id)))
			button->setDefault(isDefault);
	});
}

void ReplayKey(server_id id, int32 keyToken)
{
	// Queued like the other commands, so the key reaches the widget after the changes sent before
	// it.
	Post([=] { ReplayKeyNow(id, keyToken); });
}

void ForgetKey(int32 keyToken)
{
	Post([=] { ForgetKeyNow(keyToken); });
}

} // namespace server
} // namespace BPrivate

namespace BPrivate
{
namespace server
{

void SetViewToolTip(server_id id, const std::string& text, BRect area)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		// An invalid area becomes a null QRect, which the canvas takes as its whole surface.
		QRect rect = area.IsValid() ? ToQRect(area) : QRect();
		// Only a canvas can limit a tip to an area; other widgets get Qt's own tip and the area is
		// dropped.
		if (auto* canvas = dynamic_cast<CanvasWidget*>(widget))
			canvas->SetToolTip(QString::fromStdString(text), rect);
		else if (widget != nullptr)
			widget->setToolTip(QString::fromStdString(text));
	});
}

} // namespace server
} // namespace BPrivate
