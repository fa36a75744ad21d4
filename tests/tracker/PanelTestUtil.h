// What the file panel tests share: a looper that records the panel's
// answers, the panel's window and list, and keys pressed on the display.
#ifndef TEST_TRACKER_PANEL_TEST_UTIL_H
#define TEST_TRACKER_PANEL_TEST_UTIL_H

#include <mutex>
#include <string>
#include <vector>

#include <QWidget>
#include <QtTest/QTest>

#include <Alert.h>
#include <Application.h>
#include <FilePanel.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>
#include <TextView.h>
#include <Window.h>

#include "PanelDefs.h"
#include "PanelList.h"
#include "PanelWindow.h"
#include "Server.h"
#include "ServerPrivate.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

inline BApplication* test_app()
{
	static BApplication* sApp = new BApplication("application/x-vnd.vintoro-tracker-test");
	return sApp;
}

// Runs the display loop on the main thread until done() or the timeout.
template <class F> bool wait_for(F done, bigtime_t timeout = 10000000)
{
	bigtime_t end = system_time() + timeout;
	BPrivate::server::RunUntil([&] { return done() || system_time() > end; });
	return done();
}

class Recorder : public BLooper
{
public:
	Recorder() : BLooper("recorder") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fMessages.push_back(*message);
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fMessages;
	}

	size_t Count(uint32 what)
	{
		size_t count = 0;
		for (const BMessage& message : Messages())
			count += message.what == what;
		return count;
	}

	BMessage First(uint32 what)
	{
		for (const BMessage& message : Messages()) {
			if (message.what == what)
				return message;
		}
		return BMessage();
	}

	BMessenger Messenger() { return BMessenger(this, this); }

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

inline BPrivate::PanelWindow* panel_window(BFilePanel* panel)
{
	return dynamic_cast<BPrivate::PanelWindow*>(panel->Window());
}

template <class F> void locked(BWindow* window, F fn)
{
	if (window->Lock()) {
		fn();
		window->Unlock();
	}
}

inline std::vector<std::string> listed_names(BFilePanel* panel)
{
	std::vector<std::string> names;
	locked(panel->Window(), [&] {
		for (const BPrivate::FolderEntry* entry : panel_window(panel)->List()->Entries())
			names.push_back(entry->name);
	});
	return names;
}

inline std::vector<std::string> selected_names(BFilePanel* panel)
{
	std::vector<std::string> names;
	locked(panel->Window(), [&] {
		BPrivate::PanelList* list = panel_window(panel)->List();
		for (int32 row : list->SelectedRows())
			names.push_back(list->EntryAt(row)->name);
	});
	return names;
}

// Selects the rows of these names, as clicks with Shift would.
inline void select_names(BFilePanel* panel, const std::vector<std::string>& names)
{
	locked(panel->Window(), [&] {
		BPrivate::PanelList* list = panel_window(panel)->List();
		list->DeselectAll();
		std::vector<const BPrivate::FolderEntry*> entries = list->Entries();
		for (size_t i = 0; i < entries.size(); i++) {
			for (const std::string& name : names) {
				if (entries[i]->name == name)
					list->Select(int32(i), true);
			}
		}
	});
}

inline std::string panel_folder(BFilePanel* panel)
{
	entry_ref ref;
	panel->GetPanelDirectory(&ref);
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : std::string();
}

// Main thread only: the display's widget of a window or view.
inline QWidget* widget_of(BWindow* window)
{
	return BPrivate::server::WidgetFor(BWindow::Private(window).ServerId());
}

inline QWidget* widget_of(BView* view)
{
	return BPrivate::server::WidgetFor(BView::Private(view).ServerId());
}

// The key as the user presses it on the panel's focused widget.
inline void press(BWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
	if (window == nullptr)
		return;
	// A window the model shows may not be on the display yet; a key sent before is lost.
	QWidget* top = nullptr;
	wait_for([&] {
		top = widget_of(window);
		return top != nullptr && top->isVisible();
	});
	if (top == nullptr)
		return;
	QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
	QTest::keyClick(target, key, modifiers);
}

inline void type_keys(BWindow* window, const char* keys)
{
	QWidget* top = widget_of(window);
	if (top == nullptr)
		return;
	QTest::keyClicks(top->focusWidget() != nullptr ? top->focusWidget() : top, keys);
}

// The alert shown now, if any; its text in *text.
inline BAlert* shown_alert(std::string* text = nullptr)
{
	BAlert* found = nullptr;
	// Through messengers of running windows: an answered alert deletes itself at any moment.
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		if (!messenger.LockTarget())
			continue;
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		BAlert* alert = dynamic_cast<BAlert*>(looper);
		if (alert != nullptr && !alert->IsHidden()) {
			found = alert;
			if (text != nullptr)
				*text = alert->TextView()->Text();
		}
		looper->Unlock();
	}
	return found;
}

// Presses the key on the alert shown now, once the display has its window:
// the alert is shown on its own thread before the display has made the
// window, and a key sent before is lost.
inline bool press_alert(Qt::Key key)
{
	QWidget* top = nullptr;
	if (!wait_for([&] {
		    BAlert* alert = shown_alert();
		    top = alert != nullptr ? widget_of(alert) : nullptr;
		    return top != nullptr && top->isVisible();
	    }))
		return false;
	QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
	QTest::keyClick(target, key);
	return true;
}

inline std::string ref_path(const entry_ref& ref)
{
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : std::string();
}

#endif
