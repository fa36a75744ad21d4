// The window kind: a top-level widget whose client area is the window frame.
#include "ServerWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QTimer>
#include <QWidget>

#include <AppDefs.h>
#include <Entry.h>
#include <MessagePrivate.h>
#include <OS.h>
#include <Window.h>

#include "ServerDrag.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Turns what Qt reports about a top-level window into platform messages, posted by id to the
// window, or to fKeys for keys. Sizing rests on three fields: fFlags says which axes are fixed,
// fMin and fMax hold the wanted limits in pixels, and ApplySizePolicy() derives the limits Qt
// enforces from them.
class WindowWidget : public QWidget
{
public:
	// ApplyLimits() comes last because it freezes a fixed axis at the size the widget has at that
	// moment, so the flags and the geometry must already be in place.
	WindowWidget(server_id id, const WindowState& state)
	    : fId(id), fFlags(state.flags), fKeys(state.keys)
	{
		// DestroyWindow() deletes the widget, so Qt must not do it on a close.
		setAttribute(Qt::WA_DeleteOnClose, false);
		fPulse.setTimerType(Qt::PreciseTimer);
		QObject::connect(&fPulse, &QTimer::timeout, [id] {
			BMessage pulse(B_PULSE);
			PostEvent(id, &pulse);
		});
		setAcceptDrops(true);
		setFocusPolicy(Qt::StrongFocus);
		ApplyLook(state.look, state.feel, state.flags);
		setWindowTitle(QString::fromStdString(state.title));
		setGeometry(ToQRect(state.frame));
		ApplyLimits(state.minWidth, state.maxWidth, state.minHeight, state.maxHeight);
	}

	void SetPulse(bigtime_t rate)
	{
		if (rate <= 0) {
			fPulse.stop();
			return;
		}
		// Microseconds become milliseconds: 500000 gives 500. A rate of 500 would give 0, which
		// makes a Qt timer fire whenever the event loop is idle, so 1 is the least.
		fPulse.start(int(qMax<bigtime_t>(1, rate / 1000)));
	}

	bool AvoidsFocus() const { return (fFlags & B_AVOID_FOCUS) != 0; }

	void ApplyLook(uint32 look, uint32 feel, uint32 flags)
	{
		fFlags = flags;
		// Shown without taking the focus from the program the user is in.
		setAttribute(Qt::WA_ShowWithoutActivating, (flags & B_AVOID_FOCUS) != 0);
		Qt::WindowFlags qtFlags = Qt::Window;
		// Either the feel or the look makes a window modal, so an alert look with a normal feel
		// still blocks the application.
		bool modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL ||
		             feel == B_MODAL_ALL_WINDOW_FEEL || look == B_MODAL_WINDOW_LOOK;
		if (modal)
			qtFlags = Qt::Dialog;
		else if (feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_SUBSET_WINDOW_FEEL ||
		         feel == B_FLOATING_ALL_WINDOW_FEEL)
			qtFlags = Qt::Tool;
		if (look == B_NO_BORDER_WINDOW_LOOK)
			qtFlags |= Qt::FramelessWindowHint;
		// With this hint Qt leaves out its default title bar controls, so the window asks just for
		// those added below.
		qtFlags |= Qt::CustomizeWindowHint;
		// The modal look is a plain border: alerts show no title of their own.
		if (look != B_MODAL_WINDOW_LOOK) {
			qtFlags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
			if ((flags & B_NOT_CLOSABLE) == 0)
				qtFlags |= Qt::WindowCloseButtonHint;
		}
		// Modal windows neither zoom nor minimize, as on the platform.
		if (!modal && (flags & B_NOT_ZOOMABLE) == 0 && (flags & B_NOT_RESIZABLE) == 0)
			qtFlags |= Qt::WindowMaximizeButtonHint;
		if (!modal && (flags & B_NOT_MINIMIZABLE) == 0)
			qtFlags |= Qt::WindowMinimizeButtonHint;
		// setWindowFlags() hides a visible widget, so the visibility is read before it and
		// restored after it.
		bool visible = isVisible();
		setWindowFlags(qtFlags);
		setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
		if (visible)
			show();
	}

	void ApplyLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
	{
		// A platform width is the pixel count minus one: a minimum of 99 becomes 100 pixels, and
		// the default maximum of 32768 becomes 32769. The results stay between 1 and the largest
		// size Qt takes.
		fMin = QSize(qMax(1, qRound(minWidth) + 1), qMax(1, qRound(minHeight) + 1));
		fMax = QSize(qMin(QWIDGETSIZE_MAX, qRound(maxWidth) + 1),
		             qMin(QWIDGETSIZE_MAX, qRound(maxHeight) + 1));
		ApplySizePolicy();
	}

	// A fixed axis gets its current size as both minimum and maximum; a free one gets fMin and
	// fMax, which stay unchanged here. It must run again after a size change made by the program.
	void ApplySizePolicy()
	{
		QSize current = size();
		QSize low = fMin, high = fMax;
		if (fFlags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) {
			low.setWidth(current.width());
			high.setWidth(current.width());
		}
		if (fFlags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) {
			low.setHeight(current.height());
			high.setHeight(current.height());
		}
		// Should a minimum exceed its maximum, the two swap roles: 300 and 200 give Qt the range
		// 200 to 300.
		setMinimumSize(low.boundedTo(high));
		setMaximumSize(high.expandedTo(low));
	}

	void SetFrame(const QRect& frame)
	{
		// A fixed-size window still changes size when its program asks.
		setMinimumSize(1, 1);
		// Qt clamps setGeometry() to the current limits, so they are opened first.
		// ApplySizePolicy() then locks a fixed axis at the new size, or brings a free one back
		// within its limits.
		setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
		setGeometry(frame);
		ApplySizePolicy();
	}

protected:
	// The close box is just a request: the event is ignored so the window stays up, and the
	// program decides by way of the posted message. DestroyWindow() is what removes the widget.
	void closeEvent(QCloseEvent* event) override
	{
		event->ignore();
		if (fFlags & B_NOT_CLOSABLE)
			return;
		BMessage quit(B_QUIT_REQUESTED);
		PostEvent(fId, &quit);
	}

	void moveEvent(QMoveEvent*) override
	{
		BMessage moved(B_WINDOW_MOVED);
		moved.AddInt64("when", system_time());
		// geometry() leaves out the border and title bar, so this is the client area's corner on
		// screen, as in WindowState::frame.
		QPoint where = geometry().topLeft();
		moved.AddPoint("where", BPoint(where.x(), where.y()));
		PostEvent(fId, &moved);
	}

	void resizeEvent(QResizeEvent*) override
	{
		BMessage resized(B_WINDOW_RESIZED);
		resized.AddInt64("when", system_time());
		// Inclusive size again: 640 pixels are reported as 639.
		resized.AddFloat("width", width() - 1);
		resized.AddFloat("height", height() - 1);
		PostEvent(fId, &resized);
	}

	void changeEvent(QEvent* event) override
	{
		if (event->type() == QEvent::ActivationChange) {
			BMessage activated(B_WINDOW_ACTIVATED);
			activated.AddBool("active", isActiveWindow());
			PostEvent(fId, &activated);
		}
		QWidget::changeEvent(event);
	}

	void keyPressEvent(QKeyEvent* event) override
	{
		BMessage key;
		if (!MakeKeyMessage(event, &key))
			return;
		if (!PostToStandIn(fId, &key))
			PostEvent(fKeys, &key);
	}
	void keyReleaseEvent(QKeyEvent* event) override { PostKey(fKeys, event); }

	void dragEnterEvent(QDragEnterEvent* event) override
	{
		if (event->mimeData()->hasUrls() || event->mimeData()->hasFormat(kDragMimeType))
			event->acceptProposedAction();
	}

	// Qt sends moves after an accepted enter, so the kind of data was already checked there.
	void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }

	void dropEvent(QDropEvent* event) override
	{
		QPoint local = event->position().toPoint();
		QWidget* under = childAt(local);
		// The drop goes to the nearest registered view under the pointer, or to the window itself
		// when no child is there or none of its ancestors is registered.
		server_id target = under != nullptr ? IdForWidget(under) : fId;
		if (target == 0)
			target = fId;
		QPoint global = mapToGlobal(local);
		// Qt gives a null source when the drag began in another program. The action is accepted
		// just when the drop was delivered.
		if (DeliverDrop(target, event->mimeData(), event->source() == nullptr,
		                BPoint(global.x(), global.y())))
			event->acceptProposedAction();
	}

private:
	server_id fId;
	uint32 fFlags;
	BMessenger fKeys;
	QTimer fPulse;
	QSize fMin{1, 1};
	QSize fMax{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};

// NULL for an unknown id and also for a widget that is not a window, so commands using it do
// nothing for such ids.
WindowWidget* window_for(server_id id)
{
	return dynamic_cast<WindowWidget*>(WidgetFor(id));
}

} // namespace

void CreateWindow(server_id id, const WindowState& state, const BMessenger& window)
{
	// The arguments are captured by copy because the task may run after the caller has returned. A
	// window registers with its own id as its window.
	Post([=] {
		auto* widget = new WindowWidget(id, state);
		Register(id, widget, window, id);
	});
}

void DestroyWindow(server_id id)
{
	Post([=] {
		// The widget is looked up before its id is forgotten, since the lookup would fail
		// afterwards. Deleting it also deletes the child widgets of its views.
		QWidget* widget = WidgetFor(id);
		Unregister(id);
		SetStandIn(id, BMessenger());
		if (widget != nullptr) {
			widget->hide();
			delete widget;
		}
	});
}

void SetWindowTitle(server_id id, const std::string& title)
{
	Post([=] {
		if (QWidget* widget = WidgetFor(id))
			widget->setWindowTitle(QString::fromStdString(title));
	});
}

void SetWindowFrame(server_id id, BRect frame)
{
	Post([=] {
		if (WindowWidget* widget = window_for(id))
			widget->SetFrame(ToQRect(frame));
	});
}

void SetWindowSizeLimits(server_id id, float minWidth, float maxWidth, float minHeight,
                         float maxHeight)
{
	Post([=] {
		if (WindowWidget* widget = window_for(id))
			widget->ApplyLimits(minWidth, maxWidth, minHeight, maxHeight);
	});
}

void SetWindowLook(server_id id, uint32 look, uint32 feel, uint32 flags)
{
	Post([=] {
		if (WindowWidget* widget = window_for(id))
			widget->ApplyLook(look, feel, flags);
	});
}

void ShowWindow(server_id id, bool show)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		if (widget == nullptr)
			return;
		if (show) {
			widget->show();
			widget->raise();
			// show() already respects the focus flag through its attribute, but activateWindow()
			// would take the focus regardless, so the flag is checked here too.
			WindowWidget* window = window_for(id);
			if (window == nullptr || !window->AvoidsFocus())
				widget->activateWindow();
		} else
			widget->hide();
	});
}

void ActivateWindow(server_id id, bool active)
{
	Post([=] {
		QWidget* widget = WidgetFor(id);
		// Activating does not show a hidden window; the request is dropped.
		if (widget == nullptr || !widget->isVisible())
			return;
		if (active) {
			widget->raise();
			widget->activateWindow();
		} else
			widget->lower();
	});
}

void SetWindowPulse(server_id id, bigtime_t rate)
{
	Post([=] {
		if (WindowWidget* widget = window_for(id))
			widget->SetPulse(rate);
	});
}

void SetWindowStandIn(server_id id, const BMessenger& standIn)
{
	Post([=] { SetStandIn(id, standIn); });
}

} // namespace server
} // namespace BPrivate
