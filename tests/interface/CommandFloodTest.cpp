// A window that sends display commands as fast as it can must not keep the
// display from its timers and events, nor fill memory with commands; a
// window that is busy must not keep the display waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <Looper.h>
#include <MessageQueue.h>
#include <Messenger.h>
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

TEST(CommandFloodTest, CommandsWaitingForTheDisplayStayBounded)
{
	test_app();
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

	// Looked at between two batches of commands, while the windows flood. Before the
	// display loop starts nobody waits, so the count is taken from the first time the
	// loop has brought it within the bound.
	size_t most = 0;
	bool served = false;
	QTimer sampler;
	QObject::connect(&sampler, &QTimer::timeout, [&] {
		size_t waiting = BPrivate::server::CountCommands();
		served = served || waiting < BPrivate::server::kMaxCommands;
		if (served)
			most = std::max(most, waiting);
	});
	sampler.start(1);
	for (FloodWindow* window : windows)
		window->PostMessage(kMsgFlood);
	int64 enough = 5 * int64(BPrivate::server::kMaxCommands);
	wait_for([&] {
		for (FloodWindow* window : windows) {
			if (window->sent < enough && !window->done)
				return false;
		}
		return true;
	});
	for (FloodWindow* window : windows)
		window->stop = true;
	sampler.stop();
	// No display loop runs now, so no window waits for room: each one ends its
	// flood and lets go of its lock without the display.
	for (FloodWindow* window : windows) {
		EXPECT_EQ(window->LockWithTimeout(10000000), B_OK);
		if (window->IsLocked())
			window->Unlock();
	}
	int64 sent = 0;
	for (FloodWindow* window : windows)
		sent += window->sent;
	printf("command flood: %lld commands sent, at most %zu waiting\n", (long long)sent, most);
	EXPECT_GT(most, 0u);
	EXPECT_LE(most, BPrivate::server::kMaxCommands);

	// Every window's last title still arrives.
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

namespace
{

const uint32 kMsgHoldThread = 'hldt';
std::atomic<float> sLastWidth{0};

// Its thread can be held in a handler while its queue fills up.
class HeldWindow : public BWindow
{
public:
	HeldWindow() : BWindow(BRect(60, 60, 259, 159), "held", B_TITLED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgHoldThread: {
			entered = true;
			bigtime_t end = system_time() + 20000000;
			while (!release && system_time() < end)
				snooze(1000);
			break;
		}
		case 'fill':
			break;
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}

	void FrameResized(float width, float) override { sLastWidth = width; }

	std::atomic<bool> entered{false};
	std::atomic<bool> release{false};
};

} // namespace

TEST(CommandFloodTest, TheDisplayNeverWaitsForAFullWindowQueue)
{
	test_app();
	HeldWindow* window = new HeldWindow;
	BMessenger messenger(window);
	window->Show();
	QWidget* widget = nullptr;
	ASSERT_TRUE(wait_for([&] {
		widget = BPrivate::server::WidgetFor(BWindow::Private(window).ServerId());
		return widget != nullptr;
	}));
	messenger.SendMessage(kMsgHoldThread);
	ASSERT_TRUE(wait_for([&] { return window->entered.load(); }));
	BMessage fill('fill');
	int32 filled = 0;
	while (messenger.SendMessage(&fill, (BHandler*)NULL, 0) == B_OK)
		filled++;
	EXPECT_EQ(filled, B_LOOPER_PORT_DEFAULT_CAPACITY);

	// On the display thread, with the window's queue full: none of these waits.
	bigtime_t start = system_time();
	for (int width = 300; width < 340; width++)
		widget->resize(width, 120);
	QCloseEvent close;
	QCoreApplication::sendEvent(widget, &close);
	bigtime_t took = system_time() - start;
	EXPECT_LT(took, 5000000);
	// The frames replaced one another; the close request went in over them.
	BMessageQueue* queue = messenger.IsValid() ? window->MessageQueue() : nullptr;
	ASSERT_NE(queue, nullptr);
	ASSERT_TRUE(queue->Lock());
	int32 resized = 0;
	while (queue->FindMessage(B_WINDOW_RESIZED, resized) != NULL)
		resized++;
	EXPECT_NE(queue->FindMessage(uint32(B_QUIT_REQUESTED), 0), nullptr);
	queue->Unlock();
	EXPECT_EQ(resized, 1);

	// Let go: the window takes the newest frame and quits as asked.
	window->release = true;
	EXPECT_TRUE(wait_for([&] { return !messenger.IsValid(); }));
	EXPECT_EQ(sLastWidth.load(), 338);
}
