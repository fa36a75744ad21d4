// What the control, menu and alert tests share: a handler that records the
// messages it gets and on which thread, and the widget of a view.
#ifndef TEST_INTERFACE_CONTROLS_TEST_UTIL_H
#define TEST_INTERFACE_CONTROLS_TEST_UTIL_H

#include <mutex>
#include <string>
#include <vector>

#include <QWidget>

#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "ServerPrivate.h"
#include "TestApp.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

struct Received {
	BMessage message;
	thread_id thread;
};

// A view that keeps copies of the model messages it is sent (not the
// system's, whose codes start with '_').
class RecordingView : public BView
{
public:
	RecordingView(BRect frame) : BView(frame, "recorder", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

	void MessageReceived(BMessage* message) override
	{
		if ((message->what >> 24) == '_') {
			BView::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> guard(fLock);
		fReceived.push_back({*message, find_thread(NULL)});
	}

	std::vector<Received> Messages()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fReceived;
	}

	size_t Count(uint32 what)
	{
		size_t count = 0;
		for (const Received& r : Messages())
			count += r.message.what == what;
		return count;
	}

private:
	std::mutex fLock;
	std::vector<Received> fReceived;
};

// Main thread only: the display's widget of a view, once it exists.
template <class T> T* widget_of(const BView* view)
{
	return dynamic_cast<T*>(BPrivate::server::WidgetFor(BView::Private(view).ServerId()));
}

template <class T> T* wait_widget(const BView* view)
{
	T* widget = nullptr;
	wait_for([&] { return (widget = widget_of<T>(view)) != nullptr && widget->isVisible(); });
	return widget;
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
