// The status bar kind: a QProgressBar under a line of two labels.
#include "ServerStatusBar.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <cmath>

#include "ServerCanvasImage.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

namespace
{

// The bar's steps: fine enough for a pixel on any screen.
const int kSteps = 10000;

// Shows progress as a composite widget: two labels sharing a line of text, with a QProgressBar
// beneath. CreateStatusBar and SetStatusBarState queue their work with Post, and both end in
// Apply, which takes a whole StatusBarState and renews colours, texts and bar together. Apply
// keeps the state because Layout needs its bar height again at every later resize.
QColor to_qcolor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue, color.alpha);
}

class StatusBarWidget : public QWidget
{
public:
	StatusBarWidget(QWidget* parent) : QWidget(parent)
	{
		fLeft = new QLabel(this);
		fRight = new QLabel(this);
		fBar = new QProgressBar(this);
		// Plain text keeps Qt from guessing at markup, so a label such as "<b>" shows as typed.
		for (QLabel* label : {fLeft, fRight})
			label->setTextFormat(Qt::PlainText);
		fRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
		fBar->setTextVisible(false);
		fBar->setRange(0, kSteps);
	}

	void Apply(const StatusBarState& state)
	{
		// Stored before anything else, since Layout at the end reads barHeight from fState and not
		// from the argument.
		fState = state;
		QFont font = ToQFont(state.font);
		QPalette palette = this->palette();
		palette.setColor(QPalette::WindowText, to_qcolor(state.high));
		palette.setColor(QPalette::Window, to_qcolor(state.view));
		palette.setColor(QPalette::Highlight, to_qcolor(state.barColor));
		setPalette(palette);
		// A plain child QWidget does not paint its own background; this fills it with the Window
		// colour set above.
		setAutoFillBackground(true);
		for (QLabel* label : {fLeft, fRight}) {
			label->setFont(font);
			label->setPalette(palette);
		}
		fBar->setPalette(palette);
		fLeft->setText(QString::fromStdString(state.label + state.text));
		fRight->setText(QString::fromStdString(state.trailingText + state.trailingLabel));
		// A range of 0 to 0 is how QProgressBar shows a busy bar. The other branch must set the
		// range again to leave that mode.
		if (state.indefinite)
			fBar->setRange(0, 0);
		else {
			fBar->setRange(0, kSteps);
			// A value of 25 out of 200 gives 0.125, or step 1250 of 10000. A maximum of 0 or less
			// shows an empty bar and avoids the division; values beyond either end are clamped.
			double part = state.maxValue > 0 ? double(state.value) / state.maxValue : 0;
			part = std::clamp(part, 0.0, 1.0);
			fBar->setValue(int(std::lround(part * kSteps)));
		}
		// The bar height can change without a resize, so the children are placed again here.
		Layout();
	}

	QString LeftText() const { return fLeft->text(); }
	QString RightText() const { return fRight->text(); }
	QProgressBar* Bar() const { return fBar; }

protected:
	void resizeEvent(QResizeEvent*) override { Layout(); }

private:
	void Layout()
	{
		// With a height of 40 and a bar of 16, the bar starts at 24 and the text gets 22, leaving
		// a gap of 2. The bar is at least 4 high, and the text height stops at 0 in a low widget.
		int barHeight = std::max(4, int(std::lround(fState.barHeight)));
		int textHeight = std::max(0, height() - barHeight - 2);
		// Both labels cover the same rectangle; only their alignment sets the texts apart.
		fLeft->setGeometry(0, 0, width(), textHeight);
		fRight->setGeometry(0, 0, width(), textHeight);
		fBar->setGeometry(0, height() - barHeight, width(), barHeight);
	}

	QLabel* fLeft;
	QLabel* fRight;
	QProgressBar* fBar;
	StatusBarState fState;
};

} // namespace

void CreateStatusBar(server_id id, const ViewPlace& place, const StatusBarState& state)
{
	Post([=] {
		QWidget* parent = WidgetFor(place.parent);
		if (parent == nullptr)
			return;
		auto* widget = new StatusBarWidget(parent);
		widget->setObjectName("BStatusBar");
		widget->setGeometry(ToQRect(place.frame));
		widget->Apply(state);
		Register(id, widget, place.target, place.window);
		widget->setVisible(!place.hidden);
	});
}

void SetStatusBarState(server_id id, const StatusBarState& state)
{
	Post([=] {
		if (auto* widget = dynamic_cast<StatusBarWidget*>(WidgetFor(id)))
			widget->Apply(state);
	});
}

} // namespace server
} // namespace BPrivate
