// The application object of the framework's window tests, a thread-safe
// event record, and real key presses through the display.
#ifndef TEST_FRAMEWORK_TEST_UTIL_H
#define TEST_FRAMEWORK_TEST_UTIL_H

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

#include <OS.h>
#include <View.h>
#include <Window.h>

#include "Server.h"
#include "ServerPrivate.h"
#include "TKVLApp.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

inline const char* const kTestSignature = "application/x-vnd.vintoro-framework-test";

inline korvel::TKVLApp* test_app()
{
	static korvel::TKVLApp* sApp = new korvel::TKVLApp(kTestSignature);
	return sApp;
}

// Runs the display loop on the main thread until done() or the timeout.
inline bool wait_for(const std::function<bool()>& done, bigtime_t timeout = 10000000)
{
	bigtime_t end = system_time() + timeout;
	BPrivate::server::RunUntil([&] { return done() || system_time() > end; });
	return done();
}

// Lets the display run for a while.
inline void pump(bigtime_t time)
{
	bigtime_t end = system_time() + time;
	BPrivate::server::RunUntil([&] { return system_time() > end; });
}

class EventLog
{
public:
	void Add(const std::string& event)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fEvents.push_back(event);
	}
	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fEvents;
	}
	bool Has(const std::string& event)
	{
		std::vector<std::string> all = Events();
		return std::find(all.begin(), all.end(), event) != all.end();
	}
	void Clear()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fEvents.clear();
	}

private:
	std::mutex fLock;
	std::vector<std::string> fEvents;
};

// Main thread only.
inline QWidget* window_widget(const BWindow* window)
{
	return BPrivate::server::WidgetFor(BWindow::Private(const_cast<BWindow*>(window)).ServerId());
}

inline QWidget* view_widget(const BView* view)
{
	return BPrivate::server::WidgetFor(BView::Private(view).ServerId());
}

// A key pressed where the window's keyboard focus is, as a user would.
inline void press_key(const BWindow* window, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	QWidget* top = nullptr;
	wait_for([&] { return (top = window_widget(window)) != nullptr && top->isVisible(); });
	ASSERT_NE(top, nullptr);
	QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
	QTest::keyClick(target, key, modifiers);
}

// Runs fn with the window locked: the model belongs to the window's thread.
template <class F> void locked(BWindow* window, F fn)
{
	if (window->Lock()) {
		fn();
		window->Unlock();
	}
}

#endif
