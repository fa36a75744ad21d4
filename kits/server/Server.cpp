// The display server's core: the Qt application, the command queue to the
// main thread and the values published for the kits.
#include "Server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <thread>
#include <unistd.h>

extern char** environ;

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <AppDefs.h>

#include "ServerPrivate.h"
#include "ServerProtocol.h"

namespace BPrivate
{
namespace server
{

namespace
{

const char* const kNoSessionBus = "unix:path=/nonexistent/no-session-bus";
const QEvent::Type kWakeEvent = QEvent::Type(QEvent::User + 17);

struct Core {
	std::mutex lock;
	std::deque<std::function<void()>> commands;
	// Signalled when the queue has room again or the loop stops serving.
	std::condition_variable room;
	// How many display loops run on the main thread now (nested ones count).
	int serving = 0;
	bool wakePosted = false;
	QObject* dispatcher = nullptr;
	std::thread::id mainThread;
	std::atomic<bool> started{false};
	std::atomic<bool> stopRequested{false};
	std::atomic<int32> nextId{1};
	bool busDisabled = false;

	std::mutex published;
	BRect screen{0, 0, 1023, 767};
	BPoint pointer;
	uint32 buttons = 0;
	std::atomic<uint32> modifiers{0};
};

Core& core()
{
	static Core* sCore = new Core;
	return *sCore;
}

// A batch of commands between two turns of the Qt loop: small enough that
// timers and input still get their turn when windows send without pause.
const size_t kBatchCommands = 256;
const std::chrono::milliseconds kBatchTime(8);

// A sender that finds kMaxCommands waiting for the display waits for room
// while a display loop runs, which frees it soon: the main thread never waits
// for a window thread nor for a looper's lock (its events are posted without
// waiting), so a window thread waiting here with its lock held closes no
// circle. While no loop runs (before Run, after it, between two waits of a
// test) nobody would make room, so nobody waits.

void wake_locked(Core& c);

void set_serving(int change)
{
	Core& c = core();
	std::lock_guard<std::mutex> guard(c.lock);
	c.serving += change;
	// Senders waiting for room would wait for good once no loop serves.
	if (c.serving == 0)
		c.room.notify_all();
}

// Runs the commands queued now, or a bounded batch of them; what is left
// waits for the next turn of the loop. One command at a time, so a command
// that runs a nested loop (a drag) leaves the rest to that loop, in order.
void drain_batch()
{
	Core& c = core();
	auto deadline = std::chrono::steady_clock::now() + kBatchTime;
	{
		std::lock_guard<std::mutex> guard(c.lock);
		c.wakePosted = false;
	}
	for (size_t count = 0;; count++) {
		std::function<void()> command;
		{
			std::lock_guard<std::mutex> guard(c.lock);
			if (c.commands.empty())
				return;
			if (count >= kBatchCommands || std::chrono::steady_clock::now() >= deadline) {
				// Qt runs the next wake after the events that are waiting.
				wake_locked(c);
				return;
			}
			command = std::move(c.commands.front());
			c.commands.pop_front();
			if (c.commands.size() == kMaxCommands - 1)
				c.room.notify_all();
		}
		command();
	}
}

// Everything, also what arrives meanwhile: for the end of Run() only.
void drain_all()
{
	Core& c = core();
	for (;;) {
		{
			std::lock_guard<std::mutex> guard(c.lock);
			if (c.commands.empty())
				return;
		}
		drain_batch();
	}
}

void wake_locked(Core& c)
{
	if (c.wakePosted || c.dispatcher == nullptr)
		return;
	c.wakePosted = true;
	QCoreApplication::postEvent(c.dispatcher, new QEvent(kWakeEvent));
}

class Dispatcher : public QObject
{
public:
	bool event(QEvent* event) override
	{
		if (event->type() == kWakeEvent) {
			drain_batch();
			return true;
		}
		return QObject::event(event);
	}
};

// Watches every input event for the values the kits read without waiting:
// the pointer, its buttons, the modifiers, and which widget has the focus.
class Watcher : public QObject
{
public:
	bool eventFilter(QObject* object, QEvent* event) override
	{
		switch (event->type()) {
		case QEvent::MouseMove:
		case QEvent::MouseButtonPress:
		case QEvent::MouseButtonRelease:
		case QEvent::MouseButtonDblClick: {
			auto* mouse = static_cast<QMouseEvent*>(event);
			QPointF global = mouse->globalPosition();
			std::lock_guard<std::mutex> guard(core().published);
			core().pointer = BPoint(global.x(), global.y());
			core().buttons = ToButtons(mouse->buttons());
			core().modifiers = ToModifiers(mouse->modifiers());
			break;
		}
		case QEvent::KeyPress:
		case QEvent::KeyRelease:
			core().modifiers = ToModifiers(static_cast<QKeyEvent*>(event)->modifiers());
			break;
		case QEvent::FocusIn: {
			auto* widget = qobject_cast<QWidget*>(object);
			if (widget == nullptr)
				break;
			server_id id = IdForWidget(widget);
			const Link* link = LinkFor(id);
			if (link != nullptr && link->widget != nullptr && link->window != id) {
				BMessage focus(kMsgFocusTaken);
				PostEvent(link->target, &focus);
			}
			break;
		}
		default:
			break;
		}
		return false;
	}
};

void publish_screen()
{
	QScreen* screen = QGuiApplication::primaryScreen();
	if (screen == nullptr)
		return;
	std::lock_guard<std::mutex> guard(core().published);
	core().screen = ToBRect(screen->geometry());
}

} // namespace

server_id NewId()
{
	return core().nextId++;
}

bool Start()
{
	Core& c = core();
	if (c.started)
		return true;
	// Without any display, windows still work, unseen.
	if (getenv("QT_QPA_PLATFORM") == nullptr && getenv("DISPLAY") == nullptr &&
	    getenv("WAYLAND_DISPLAY") == nullptr)
		setenv("QT_QPA_PLATFORM", "offscreen", 0);

	// Without a session bus, Qt's accessibility bridge would start one through
	// the X display and block the display thread until it answers, often for
	// many seconds. No bus means no accessibility anyway; children we start
	// get the environment back as it was (see ChildEnvironment).
	if (getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
		setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
		c.busDisabled = true;
	}

	if (QCoreApplication::instance() == nullptr) {
		static int sArgc = 1;
		static char sName[256] = "vintoro";
		char path[1024];
		ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
		if (length > 0) {
			path[length] = '\0';
			const char* leaf = strrchr(path, '/');
			strncpy(sName, leaf != nullptr ? leaf + 1 : path, sizeof(sName) - 1);
		}
		static char* sArgv[] = {sName, nullptr};
		new QApplication(sArgc, sArgv);
		QApplication::setQuitOnLastWindowClosed(false);
	}
	c.mainThread = std::this_thread::get_id();
	qApp->installEventFilter(new Watcher);
	publish_screen();
	QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, [] { publish_screen(); });
	{
		std::lock_guard<std::mutex> guard(c.lock);
		c.dispatcher = new Dispatcher;
		c.started = true;
		if (!c.commands.empty())
			wake_locked(c);
	}
	return true;
}

bool IsStarted()
{
	return core().started;
}

bool IsMainThread()
{
	return core().started && std::this_thread::get_id() == core().mainThread;
}

void Run()
{
	Core& c = core();
	if (!c.started || !IsMainThread())
		return;
	if (!c.stopRequested.exchange(false)) {
		set_serving(+1);
		qApp->exec();
		set_serving(-1);
	}
	drain_all();
	c.stopRequested = false;
}

void Stop()
{
	Core& c = core();
	c.stopRequested = true;
	Post([] {
		if (core().stopRequested)
			QCoreApplication::exit(0);
	});
}

void RunUntil(const std::function<bool()>& done)
{
	if (!IsMainThread())
		return;
	QEventLoop loop;
	QTimer timer;
	QObject::connect(&timer, &QTimer::timeout, [&] {
		if (done())
			loop.quit();
	});
	timer.start(5);
	if (!done()) {
		set_serving(+1);
		loop.exec();
		set_serving(-1);
	}
}

void Post(std::function<void()> command)
{
	Core& c = core();
	std::unique_lock<std::mutex> guard(c.lock);
	if (c.commands.size() >= kMaxCommands && !IsMainThread())
		c.room.wait(guard, [&c] { return c.commands.size() < kMaxCommands || c.serving == 0; });
	c.commands.push_back(std::move(command));
	wake_locked(c);
}

size_t CountCommands()
{
	std::lock_guard<std::mutex> guard(core().lock);
	return core().commands.size();
}

BRect ScreenFrame()
{
	std::lock_guard<std::mutex> guard(core().published);
	return core().screen;
}

void GetPointer(BPoint* where, uint32* buttons)
{
	std::lock_guard<std::mutex> guard(core().published);
	if (where != nullptr)
		*where = core().pointer;
	if (buttons != nullptr)
		*buttons = core().buttons;
}

std::vector<std::string> ChildEnvironment()
{
	std::vector<std::string> environment;
	for (char** entry = environ; *entry != nullptr; entry++) {
		if (core().busDisabled && strncmp(*entry, "DBUS_SESSION_BUS_ADDRESS=", 25) == 0)
			continue;
		environment.push_back(*entry);
	}
	return environment;
}

uint32 CurrentModifiers()
{
	return core().modifiers;
}

} // namespace server
} // namespace BPrivate
