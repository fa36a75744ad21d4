// The status bar, the window pulse and a busy window's stand-in, through the real display.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QtTest/QTest>

#include <AppDefs.h>
#include <Looper.h>
#include <StatusBar.h>

#include "controls_TestUtil.h"

namespace
{

// Gives null both while the view has no widget yet and when the widget holds no progress bar, so
// the first wait on it tests the pointer before reading.
QProgressBar* bar_of(const BStatusBar* bar)
{
	QWidget* widget = widget_of<QWidget>(bar);
	return widget != nullptr ? widget->findChild<QProgressBar*>() : nullptr;
}

// The line's two labels, left then right.
std::string line_of(const BStatusBar* bar)
{
	// Each text is followed by "|", so an empty label still shows: the two labels "New: " and ""
	// give "New: ||". Without a widget the result is an empty string.
	QWidget* widget = widget_of<QWidget>(bar);
	if (widget == nullptr)
		return "";
	QList<QLabel*> labels = widget->findChildren<QLabel*>();
	std::string line;
	for (QLabel* label : labels)
		line += label->text().toStdString() + "|";
	return line;
}

// Builds a shown window with one status bar and returns once the bar's widget exists, so the tests
// can look at the display straight away. The destructor quits the window, which takes the bar with
// it.
struct StatusWindow {
	BWindow* window;
	BStatusBar* bar;
	StatusWindow()
	{
		test_app();
		window = new BWindow(BRect(50, 50, 349, 149), "status", B_TITLED_WINDOW, 0);
		bar = new BStatusBar(BRect(10, 10, 280, 50), "bar", "Label: ", " :trailing");
		window->AddChild(bar);
		window->Show();
		wait_widget<QWidget>(bar);
	}
	~StatusWindow()
	{
		// Quit() must be called with the looper locked, and it deletes the window, so neither
		// pointer may be used afterwards.
		if (window->Lock())
			window->Quit();
	}
};

} // namespace

TEST(StatusBar, ValueAndTextsReachTheBar)
{
	StatusWindow w;
	locked(w.window, [&] {
		w.bar->SetMaxValue(200);
		// Update() adds to the value: 50 and then 30 make 80. The second call passes no texts and
		// leaves "a.txt" and "1 MB" standing.
		w.bar->Update(50, "a.txt", "1 MB");
		w.bar->Update(30);
	});
	// The widget may count in a range of its own, so the share is compared and not the value: with
	// a maximum of 1000, 80 of 200 would have to show as 400.
	EXPECT_TRUE(wait_for([&] {
		QProgressBar* bar = bar_of(w.bar);
		return bar != nullptr && bar->maximum() > 0 && bar->value() == bar->maximum() * 80 / 200;
	}));
	EXPECT_EQ(line_of(w.bar), "Label: a.txt|1 MB :trailing|");
	locked(w.window, [&] {
		EXPECT_FLOAT_EQ(w.bar->CurrentValue(), 80);
		EXPECT_STREQ(w.bar->Text(), "a.txt");
		// Past the end it stays full.
		w.bar->Update(1000);
		EXPECT_FLOAT_EQ(w.bar->CurrentValue(), 200);
	});
	EXPECT_TRUE(wait_for([&] { return bar_of(w.bar)->value() == bar_of(w.bar)->maximum(); }));

	// Reset() takes a new label and no trailing one. It also clears both texts, puts the value
	// back to 0 and the maximum from 200 to 100.
	locked(w.window, [&] { w.bar->Reset("New: "); });
	EXPECT_TRUE(wait_for([&] { return bar_of(w.bar)->value() == 0; }));
	EXPECT_EQ(line_of(w.bar), "New: ||");
	locked(w.window, [&] { EXPECT_FLOAT_EQ(w.bar->MaxValue(), 100); });
}

TEST(StatusBar, IndefiniteAndColour)
{
	StatusWindow w;
	rgb_color green = {0, 160, 0, 255};
	locked(w.window, [&] {
		w.bar->SetIndefinite(true);
		w.bar->SetBarColor(green);
	});
	// A busy bar in Qt: no range at all.
	EXPECT_TRUE(wait_for([&] { return bar_of(w.bar)->maximum() == 0; }));
	EXPECT_EQ(bar_of(w.bar)->palette().color(QPalette::Highlight), QColor(0, 160, 0));
	locked(w.window, [&] {
		w.bar->SetIndefinite(false);
		w.bar->SetTo(50);
	});
	// A busy bar's maximum is 0, and so is half of it, hence the check that the range is back
	// before 50 of the default 100 is compared with the middle.
	EXPECT_TRUE(wait_for([&] {
		QProgressBar* bar = bar_of(w.bar);
		return bar->maximum() > 0 && bar->value() == bar->maximum() / 2;
	}));
}

namespace
{

class PulseView : public BView
{
public:
	PulseView() : BView(BRect(0, 0, 9, 9), "pulse", B_FOLLOW_NONE, B_PULSE_NEEDED) {}
	void Pulse() override { fPulses++; }
	// Atomic because Pulse() counts in the window's thread while the test's thread reads it.
	std::atomic<int> fPulses{0};
};

} // namespace

TEST(WindowPulse, ViewsThatNeedItArePulsed)
{
	test_app();
	BWindow* window = new BWindow(BRect(50, 50, 149, 149), "pulse", B_TITLED_WINDOW, 0);
	PulseView* pulsed = new PulseView;
	BView* plain = new BView(BRect(0, 0, 9, 9), "plain", B_FOLLOW_NONE, 0);
	window->AddChild(pulsed);
	window->AddChild(plain);
	// The rate is in microseconds, so a pulse is due every 20 ms and three of them come well
	// within the wait.
	window->SetPulseRate(20000);
	window->Show();
	EXPECT_TRUE(wait_for([&] { return pulsed->fPulses >= 3; }));
	locked(window, [&] { EXPECT_EQ(window->PulseRate(), 20000); });
	if (window->Lock())
		window->Quit();
}

namespace
{

// A looper that keeps what the stand-in gets.
class StandIn : public BLooper
{
public:
	StandIn() : BLooper("stand-in") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_STAND_IN_REQUESTED)
			return BLooper::MessageReceived(message);
		// The original request travels as a message inside the "message" field; it is unpacked
		// here so that the test can look at its own code and fields.
		BMessage inner;
		message->FindMessage("message", &inner);
		std::lock_guard<std::mutex> hold(fLock);
		fGot.push_back(inner);
	}
	// Returns a copy made under the lock, since the looper's thread may append at the same moment.
	std::vector<BMessage> Got()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fGot;
	}
	std::mutex fLock;
	std::vector<BMessage> fGot;
};

// A window whose thread is held in a message until it is let go.
class BusyWindow : public BWindow
{
public:
	BusyWindow() : BWindow(BRect(80, 80, 279, 179), "busy", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'busy') {
			std::unique_lock<std::mutex> hold(fLock);
			fBusy = true;
			fChanged.notify_all();
			// The wait gives up fLock while it sleeps, so LetGo() can take it. Until then the
			// window's thread handles no further message, and a key sent meanwhile stays in its
			// queue.
			fChanged.wait(hold, [&] { return !fBusy; });
			return;
		}
		if (message->what == B_KEY_DOWN) {
			std::lock_guard<std::mutex> hold(fLock);
			fKeys++;
			return;
		}
		BWindow::MessageReceived(message);
	}
	bool QuitRequested() override
	{
		// Refusing keeps the window alive after the close request, so the test can still read its
		// counters and quit it itself.
		fQuitAsked = true;
		return false;
	}
	void Hold()
	{
		// Posted before fLock is taken. If the handler gets there first, fBusy is already true and
		// the wait ends at once, so no wake-up can be missed.
		PostMessage('busy');
		std::unique_lock<std::mutex> hold(fLock);
		fChanged.wait(hold, [&] { return fBusy; });
	}
	void LetGo()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fBusy = false;
		fChanged.notify_all();
	}
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fBusy = false;
	int fKeys = 0;
	std::atomic<bool> fQuitAsked{false};
};

// Every command sent so far has reached the display.
void settle()
{
	std::atomic<bool> done{false};
	// Queued behind the earlier commands, so its flag turns true after they have been carried out.
	BPrivate::server::Post([&] { done = true; });
	wait_for([&] { return done.load(); });
}

QWidget* top_of(BWindow* window)
{
	return BPrivate::server::WidgetFor(BWindow::Private(window).ServerId());
}

} // namespace

TEST(StandIn, BusyWindowsCloseAndShortcutsGoToTheStandIn)
{
	test_app();
	StandIn* standIn = new StandIn;
	standIn->Run();
	BusyWindow* window = new BusyWindow;
	window->Show();
	QWidget* top = nullptr;
	ASSERT_TRUE(wait_for([&] { return (top = top_of(window)) != nullptr && top->isVisible(); }));

	window->Hold();
	window->SetStandIn(BMessenger(standIn));
	settle();
	top->close();
	QTest::keyClick(top, Qt::Key_W, Qt::ControlModifier);
	QTest::keyClick(top, Qt::Key_Escape);
	QTest::keyClick(top, Qt::Key_X);
	EXPECT_TRUE(wait_for([&] { return standIn->Got().size() >= 3; }));
	std::vector<BMessage> got = standIn->Got();
	// Four inputs give three messages: the close, Ctrl+W and Escape. The plain X is not passed on,
	// and the order of the inputs is kept.
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].what, uint32(B_QUIT_REQUESTED));
	int32 rawChar = 0, modifiers = 0;
	got[1].FindInt32("raw_char", &rawChar);
	got[1].FindInt32("modifiers", &modifiers);
	// The key arrives in lower case although Qt names it Key_W, and Qt's Control modifier arrives
	// as B_COMMAND_KEY.
	EXPECT_EQ(rawChar, 'w');
	EXPECT_NE(modifiers & B_COMMAND_KEY, 0);
	got[2].FindInt32("raw_char", &rawChar);
	EXPECT_EQ(rawChar, B_ESCAPE);

	// Without a stand-in the window has its requests again; the plain key waited for it.
	window->SetStandIn(BMessenger());
	window->LetGo();
	settle();
	top->close();
	EXPECT_TRUE(wait_for([&] { return window->fQuitAsked.load(); }));
	// The X pressed during the hold is counted now that the thread runs again; the count is read
	// under the lock its handler writes it with.
	EXPECT_TRUE(wait_for([&] {
		std::lock_guard<std::mutex> hold(window->fLock);
		return window->fKeys == 1;
	}));
	EXPECT_EQ(standIn->Got().size(), 3u);

	if (window->Lock())
		window->Quit();
	if (standIn->Lock())
		standIn->Quit();
}
