// Archive windows for the extraction and saving tests: real windows with the
// real add-ons beside the test, operations run on the window's own thread,
// and every alert they show read and answered as a user would.
#ifndef TEST_ARC_WINDOW_TEST_UTIL_H
#define TEST_ARC_WINDOW_TEST_UTIL_H

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Alert.h>
#include <Handler.h>
#include <Message.h>
#include <Path.h>
#include <TranslationDefs.h>

#include "TNorpaArchiver.h"
#include <Button.h>
#include <TextView.h>

#include "FrameworkTestUtil.h"
#include "Globals.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"

namespace arc_test
{

// The add-ons lie beside the test executable, as beside the program.
inline void use_addons_beside_test()
{
	char exe[4096];
	ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (length > 0) {
		exe[length] = '\0';
		gAppPrivacy.AnaExePath(exe);
	}
	test_app();
}

inline entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}

// Runs functions on the window's thread, as its messages are.
class Runner : public BHandler
{
public:
	Runner() : BHandler("test runner") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'trun')
			return BHandler::MessageReceived(message);
		void* job = nullptr;
		message->FindPointer("job", &job);
		(*static_cast<std::function<void()>*>(job))();
		fDone = true;
	}
	std::atomic<bool> fDone{false};
};

// Through messengers of running windows, each locked while it is looked at: an
// answered alert deletes itself on its own thread at any moment. An archive window
// stays locked while its own alert waits, so a window that is busy is passed over.
// A window of the kind T on the screen, if one is.
template <class T> T* shown_window()
{
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		if (messenger.LockTargetWithTimeout(20000) != B_OK)
			continue;
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		auto* window = dynamic_cast<T*>(looper);
		QWidget* widget = window != nullptr ? window_widget(window) : nullptr;
		bool shown = widget != nullptr && widget->isVisible();
		looper->Unlock();
		if (shown)
			return window;
	}
	return nullptr;
}

inline BAlert* shown_alert()
{
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		if (messenger.LockTargetWithTimeout(20000) != B_OK)
			continue;
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		BAlert* alert = dynamic_cast<BAlert*>(looper);
		QWidget* widget = alert != nullptr ? window_widget(alert) : nullptr;
		bool shown = widget != nullptr && widget->isVisible();
		looper->Unlock();
		if (shown)
			return alert;
	}
	return nullptr;
}

inline bool no_alert_left()
{
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		if (messenger.LockTargetWithTimeout(20000) != B_OK)
			continue;
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		bool alert = dynamic_cast<BAlert*>(looper) != nullptr;
		looper->Unlock();
		if (alert)
			return false;
	}
	return true;
}

// The line before the empty line: the alert's title.
inline std::string alert_heading(BAlert* alert)
{
	std::string text;
	locked(alert, [&] { text = alert->TextView()->Text(); });
	return text.substr(0, text.find("\n\n"));
}

// The text after the title's empty line.
inline std::string alert_body(BAlert* alert)
{
	std::string text;
	locked(alert, [&] { text = alert->TextView()->Text(); });
	size_t at = text.find("\n\n");
	return at == std::string::npos ? text : text.substr(at + 2);
}

// A failure alert's fixed first line, and the reason on the lines below it.
inline std::string first_line(const std::string& text)
{
	return text.substr(0, text.find('\n'));
}
inline std::string reason_of(const std::string& text)
{
	size_t at = text.find('\n');
	return at == std::string::npos ? std::string() : text.substr(at + 1);
}

class ArcWindow
{
public:
	explicit ArcWindow(const std::string& path = "", BRect frame = BRect(100, 100, 700, 500))
	{
		entry_ref ref;
		if (!path.empty())
			ref = ref_for(path);
		fWindow = new TVArchiverWin(frame, ref, nullptr);
		fRunner = new Runner();
		locked(fWindow, [&] { fWindow->AddHandler(fRunner); });
		fWindow->Show();
		wait_for([&] {
			QWidget* widget = window_widget(fWindow);
			return widget != nullptr && widget->isVisible();
		});
	}
	~ArcWindow()
	{
		if (fWindow->Lock()) {
			fWindow->RemoveHandler(fRunner);
			fWindow->Quit();
		}
		delete fRunner;
		wait_for([] { return no_alert_left(); }, 2000000);
	}

	TVArchiverWin* Window() const { return fWindow; }
	TVArchiverView* View() const { return fWindow->View(); }

	// Runs job on the window's thread and answers every alert it shows with
	// "R"; gives back the alerts' texts in order.
	std::vector<std::string> Run(std::function<void()> job, bigtime_t timeout = 60000000)
	{
		std::vector<std::string> alerts;
		fRunner->fDone = false;
		BMessage message('trun');
		message.AddPointer("job", &job);
		fWindow->PostMessage(&message, fRunner);
		bigtime_t end = system_time() + timeout;
		while (!fRunner->fDone && system_time() < end) {
			BAlert* alert = nullptr;
			wait_for([&] { return fRunner->fDone || (alert = shown_alert()) != nullptr; },
			         end - system_time());
			if (alert != nullptr && !fRunner->fDone) {
				alerts.push_back(alert_body(alert));
				fHeadings.push_back(alert_heading(alert));
				std::string buttons;
				locked(alert, [&] {
					for (int32 i = 0; i < alert->CountButtons(); i++)
						buttons += std::string(alert->ButtonAt(i)->Label()) + ";";
					if (alert->Type() != B_WARNING_ALERT)
						buttons += "not a warning";
				});
				fButtons.push_back(buttons);
				pump(30000);
				press_key(alert, Qt::Key_R);
				wait_for([&] { return shown_alert() != alert; });
			}
		}
		EXPECT_TRUE(fRunner->fDone) << "the operation did not end";
		return alerts;
	}

	// Starts job on the window's thread without waiting; Done() tells when it ended.
	void Start(std::function<void()>* job)
	{
		fRunner->fDone = false;
		BMessage message('trun');
		message.AddPointer("job", job);
		fWindow->PostMessage(&message, fRunner);
	}
	bool Done() const { return fRunner->fDone; }

	// Posts a message to the window as a menu item would, and answers alerts.
	std::vector<std::string> Post(BMessage message)
	{
		return Run([&] { View()->MessageReceived(&message); });
	}

	std::vector<std::string> Names()
	{
		std::vector<std::string> names;
		Run([&] {
			for (const TItemInfo& info : View()->ItemInfos())
				names.push_back(info.mInfo.mPath);
		});
		return names;
	}

	// The view's own archiver that writes this MIME type.
	TNorpaArchiver* Writer(const std::string& mime)
	{
		TNorpaArchiver* found = nullptr;
		Run([&] {
			for (TNorpaArchiver* archiver : *View()->Archivers()) {
				int32 count = 0;
				const translation_format* formats = archiver->OutputFormats(&count);
				for (int32 i = 0; formats != nullptr && i < count; i++) {
					// The AES zip and 7z ask a password at every save: the plain one is meant.
					if (found == nullptr && mime == formats[i].MIME && formats[i].type != 'ZAES' &&
					    formats[i].type != '7ZAE')
						found = archiver;
				}
			}
		});
		return found;
	}

	// Every alert's heading and buttons so far.
	std::vector<std::string> fHeadings;
	std::vector<std::string> fButtons;

private:
	TVArchiverWin* fWindow;
	Runner* fRunner;
};

// Output of a shell command; the commands here take only paths the tests
// made themselves.
inline std::string run(const std::string& command, int* status = nullptr)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return output;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, got);
	int result = pclose(pipe);
	if (status != nullptr)
		*status = result;
	return output;
}

inline std::string shq(const std::string& path)
{
	std::string out = "'";
	for (char c : path)
		out += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return out + "'";
}

// Every file and folder below root with the files' contents' checksums.
inline std::string tree_of(const std::string& root)
{
	return run("cd " + shq(root) +
	           " && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do"
	           " if [ -f \"$f\" ]; then echo \"$f $(sha1sum < \"$f\" | cut -c1-40)\";"
	           " else echo \"$f/\"; fi; done");
}

inline std::string sha_of(const std::string& path)
{
	return run("sha1sum < " + shq(path) + " | cut -c1-40");
}

// A folder no one can write to: a read-only mount for root (whom
// permissions do not stop), a mode of 0555 for anyone else. Empty when
// neither is possible.
class ReadOnlyFolder
{
public:
	ReadOnlyFolder(const std::string& path, const std::function<void(const std::string&)>& fill)
	    : fPath(path)
	{
		mkdir(path.c_str(), 0755);
		if (geteuid() == 0) {
			if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=32m") != 0)
				return;
			fMounted = true;
			fill(path);
			if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
				return;
		} else {
			fill(path);
			if (chmod(path.c_str(), 0555) != 0)
				return;
		}
		fReady = true;
	}
	~ReadOnlyFolder()
	{
		if (fMounted)
			umount2(fPath.c_str(), MNT_DETACH);
		else
			chmod(fPath.c_str(), 0755);
	}
	bool Ready() const { return fReady; }

private:
	std::string fPath;
	bool fMounted = false;
	bool fReady = false;
};

// A small file system of its own, for running out of space. Root only.
class SmallDisk
{
public:
	SmallDisk(const std::string& path, const char* size) : fPath(path)
	{
		mkdir(path.c_str(), 0755);
		std::string options = std::string("size=") + size;
		fReady = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
	}
	~SmallDisk()
	{
		if (fReady)
			umount2(fPath.c_str(), MNT_DETACH);
	}
	bool Ready() const { return fReady; }

private:
	std::string fPath;
	bool fReady = false;
};

} // namespace arc_test

#endif
