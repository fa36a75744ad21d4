// What the archive window tests share: the application object, the display
// loop, windows built on a thread of their own as the application builds
// them, the application's received messages, and shown alerts.
#ifndef TEST_WINDOW_TEST_UTIL_H
#define TEST_WINDOW_TEST_UTIL_H

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <QWidget>
#include <QtTest/QTest>

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <Entry.h>
#include <Handler.h>
#include <Message.h>
#include <MessageQueue.h>
#include <OS.h>
#include <TextView.h>
#include <Window.h>

#include "Globals.h"
#include "Server.h"
#include "ServerPrivate.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"
#include "WindowPrivate.h"

inline BApplication* test_app()
{
	static BApplication* sApp = new BApplication("application/x-vnd.vintoro-window-test");
	return sApp;
}

// Runs the display loop on the main thread until done() or the timeout.
inline bool wait_for(const std::function<bool()>& done, bigtime_t timeout = 20000000)
{
	bigtime_t end = system_time() + timeout;
	BPrivate::server::RunUntil([&] { return done() || system_time() > end; });
	return done();
}

inline void pump(bigtime_t time)
{
	bigtime_t end = system_time() + time;
	BPrivate::server::RunUntil([&] { return system_time() > end; });
}

template <class T> T wait_result(std::future<T>& result)
{
	wait_for([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
	         60000000);
	return result.get();
}

// Runs fn with the window locked: the model belongs to the window's thread.
template <class F> void locked(BWindow* window, F fn)
{
	if (window->Lock()) {
		fn();
		window->Unlock();
	}
}

// The program as installed: the add-ons of the basic pack beside the
// executable, and a language table whose texts the tests know.
inline void use_program_folder(const std::string& folder)
{
	gAppPrivacy.AnaExePath((folder + "/varchiver").c_str());
}

inline void use_test_language()
{
	gLLM.Table.MakeEmpty();
	const char* texts[] = {"ヴィントロアーカイバ", "楓堂", "", "", "", "", "", "新規書庫", "★", ""};
	for (const char* text : texts)
		gLLM.Table.AddString("_zLM", text);
	gLLM.GenerateRelativeMsg();
}

inline entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}

class SyncHandler : public BHandler
{
public:
	SyncHandler() : BHandler("sync") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'sync')
			fSeen = true;
		else
			BHandler::MessageReceived(message);
	}
	std::atomic<bool> fSeen{false};
};

// A window built off the main thread (alerts it raises need the display),
// shown, and quit at the end.
class TestWindow
{
public:
	// whileBuilding runs here on the display's thread while the window is
	// built, for the alerts its loading raises.
	explicit TestWindow(const std::string& path = "", BRect frame = BRect(100, 100, 739, 499),
	                    const std::function<void()>& whileBuilding = nullptr)
	{
		test_app();
		entry_ref ref = path.empty() ? entry_ref() : ref_for(path);
		auto made =
		    std::async(std::launch::async, [&] { return new TVArchiverWin(frame, ref, nullptr); });
		if (whileBuilding)
			whileBuilding();
		fWindow = wait_result(made);
		fWindow->Show();
		WaitShown();
	}

	~TestWindow()
	{
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
	}

	// The window quit by itself; nothing is left to quit.
	void Forget() { fWindow = nullptr; }

	TVArchiverWin* operator->() const { return fWindow; }
	TVArchiverWin* Get() const { return fWindow; }
	TVArchiverView* View() const { return fWindow->View(); }

	void WaitShown()
	{
		wait_for([&] {
			QWidget* widget = BPrivate::server::WidgetFor(BWindow::Private(fWindow).ServerId());
			return widget != nullptr && widget->isVisible();
		});
	}

	std::string Title()
	{
		std::string title;
		locked(fWindow, [&] { title = fWindow->Title(); });
		return title;
	}

	// Waits until the window's thread has handled everything posted before.
	void Sync()
	{
		SyncHandler* handler = new SyncHandler;
		locked(fWindow, [&] { fWindow->AddHandler(handler); });
		fWindow->PostMessage('sync', handler);
		wait_for([&] { return handler->fSeen.load(); });
		locked(fWindow, [&] {
			fWindow->RemoveHandler(handler);
			delete handler;
		});
	}

private:
	TVArchiverWin* fWindow = nullptr;
};

// Messages that reached the application, taken out of its queue: the tests
// run no application loop, so the queue holds everything sent to it.
inline std::vector<BMessage> take_app_messages(uint32 what)
{
	std::vector<BMessage> taken;
	BApplication* app = test_app();
	if (!app->Lock())
		return taken;
	BMessageQueue* queue = app->MessageQueue();
	for (int32 i = 0; BMessage* message = queue->FindMessage(what, 0); i++) {
		queue->RemoveMessage(message);
		taken.push_back(*message);
		delete message;
	}
	app->Unlock();
	return taken;
}

inline void clear_app_messages()
{
	BApplication* app = test_app();
	if (!app->Lock())
		return;
	BMessageQueue* queue = app->MessageQueue();
	while (BMessage* message = queue->NextMessage())
		delete message;
	app->Unlock();
}

// The alert on the display, or null after the timeout.
inline BAlert* wait_alert(bigtime_t timeout = 20000000)
{
	BAlert* found = nullptr;
	wait_for(
	    [&] {
		    for (int32 i = 0; BWindow* window = BWindow::Private::WindowAt(i); i++) {
			    BAlert* alert = dynamic_cast<BAlert*>(window);
			    QWidget* widget =
			        alert != nullptr
			            ? BPrivate::server::WidgetFor(BWindow::Private(alert).ServerId())
			            : nullptr;
			    if (widget != nullptr && widget->isVisible()) {
				    found = alert;
				    return true;
			    }
		    }
		    return false;
	    },
	    timeout);
	return found;
}

struct AlertSeen {
	std::string text;
	std::vector<std::string> labels;
	alert_type type = B_EMPTY_ALERT;
};

// Reads the alert on the display and answers it with its first button's letter.
inline AlertSeen answer_alert(bigtime_t timeout = 20000000)
{
	AlertSeen seen;
	BAlert* alert = wait_alert(timeout);
	if (alert == nullptr)
		return seen;
	locked(alert, [&] {
		seen.text = alert->TextView()->Text();
		for (int32 i = 0; i < alert->CountButtons(); i++)
			seen.labels.push_back(alert->ButtonAt(i)->Label());
		seen.type = alert->Type();
	});
	QWidget* widget = BPrivate::server::WidgetFor(BWindow::Private(alert).ServerId());
	QWidget* target = widget->focusWidget() != nullptr ? widget->focusWidget() : widget;
	QTest::keyClick(target, Qt::Key_R);
	// Gone before the next one is looked for.
	wait_for([&] {
		for (int32 i = 0; BWindow* window = BWindow::Private::WindowAt(i); i++)
			if (window == alert)
				return false;
		return true;
	});
	return seen;
}

#endif
