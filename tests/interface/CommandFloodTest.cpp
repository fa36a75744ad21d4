// A window that sends display commands as fast as it can must not keep the
// display from its timers and events.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <OS.h>
#include <Window.h>

#include "ServerPrivate.h"
#include "TestApp.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

namespace
{

const uint32 kMsgFlood = 'flod';
// A starved display serves nothing until the flood ends; this only bounds the test.
const bigtime_t kFloodTime = 6000000;
const int kWindows = 4;

class FloodWindow : public BWindow
{
public:
	FloodWindow() : BWindow(BRect(50, 50, 249, 149), "flood", B_TITLED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgFlood) {
			BWindow::MessageReceived(message);
			return;
		}
		bigtime_t end = system_time() + kFloodTime;
		for (int32 i = 0; !stop && system_time() < end; i++) {
			SetTitle(("flood " + std::to_string(i)).c_str());
			sent++;
		}
		done = true;
	}

	std::atomic<bool> stop{false};
	std::atomic<bool> done{false};
	std::atomic<int64> sent{0};
};

// Stands for input: an event posted to the display thread by Qt itself.
class Probe : public QObject
{
public:
	bool event(QEvent* event) override
	{
		if (event->type() != QEvent::User + 41)
			return QObject::event(event);
		servedAt = system_time();
		return true;
	}

	std::atomic<bigtime_t> servedAt{0};
};

} // namespace

TEST(CommandFloodTest, TimersAndEventsAreServedWhileAWindowFloodsTitles)
{
	test_app();
	// Several windows, each on its own thread, outrun the one display thread.
	std::vector<FloodWindow*> windows;
	for (int i = 0; i < kWindows; i++) {
		windows.push_back(new FloodWindow);
		windows.back()->Show();
	}
	ASSERT_TRUE(wait_for([&] {
		for (FloodWindow* window : windows) {
			if (BPrivate::server::WidgetFor(BWindow::Private(window).ServerId()) == nullptr)
				return false;
		}
		return true;
	}));

	for (FloodWindow* window : windows)
		window->PostMessage(kMsgFlood);
	// Waits off the display loop: a starved loop would hide the fault here.
	bigtime_t deadline = system_time() + 2000000;
	while (windows.back()->sent < 1000 && system_time() < deadline)
		snooze(1000);
	ASSERT_GE(windows.back()->sent, 1000);

	std::atomic<bigtime_t> timerAt{0};
	QTimer::singleShot(5, [&] { timerAt = system_time(); });
	Probe probe;
	QCoreApplication::postEvent(&probe, new QEvent(QEvent::Type(QEvent::User + 41)));
	bool served = wait_for([&] { return timerAt != 0 && probe.servedAt != 0; }, 5000000);
	bool stillFlooding = true;
	for (FloodWindow* window : windows)
		stillFlooding = stillFlooding && !window->done;
	for (FloodWindow* window : windows)
		window->stop = true;

	// Served while every window still floods, however slow the machine.
	EXPECT_TRUE(served);
	EXPECT_TRUE(stillFlooding) << "the display was served only once a flood ended";

	// Every window's commands still arrive, in order.
	for (FloodWindow* window : windows) {
		ASSERT_TRUE(wait_for([&] { return window->done.load(); }));
		ASSERT_TRUE(window->Lock());
		std::string last = window->Title();
		window->Unlock();
		QWidget* widget = BPrivate::server::WidgetFor(BWindow::Private(window).ServerId());
		ASSERT_NE(widget, nullptr);
		EXPECT_TRUE(wait_for([&] { return widget->windowTitle().toStdString() == last; }));
		ASSERT_TRUE(window->Lock());
		window->Quit();
	}
}
