// The widget registry and the event helpers shared by every widget kind.
#include "ServerPrivate.h"

#include <map>
#include <memory>
#include <unordered_map>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <AppDefs.h>
#include <LooperRegistry.h>
#include <MessagePrivate.h>
#include <MessengerPrivate.h>
#include <OS.h>
#include <Window.h>

#include "ServerProtocol.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Main thread only.
std::unordered_map<server_id, Link>& links()
{
	// Allocated and never freed, so that widgets destroyed while the process exits can still
	// remove themselves. The other maps behind functions here do the same.
	static auto* sLinks = new std::unordered_map<server_id, Link>;
	return *sLinks;
}

std::unordered_map<QWidget*, server_id>& ids()
{
	static auto* sIds = new std::unordered_map<QWidget*, server_id>;
	return *sIds;
}

struct KeptKey {
	server_id id;
	// A clone, as Qt's own event does not outlive its delivery.
	std::unique_ptr<QKeyEvent> event;
};

// Keys sent to the window threads, by token. A key the window consumed is
// never asked for again, so only the newest ones are kept.
const size_t kMaxKeptKeys = 256;
// Ordered by token, because RouteKey drops keys from the front.
std::map<int32, KeptKey> sKeptKeys;
int32 sNextKeyToken = 1;
// The widget a kept key is being sent to again, null at other times; RouteKey lets that key
// through to Qt.
QWidget* sReplayTarget = nullptr;

// The last press anywhere. It is shared by all views, so PostMouse compares screen positions, not
// view positions.
struct ClickState {
	bigtime_t when = 0;
	QPointF where;
	Qt::MouseButtons buttons;
	int32 clicks = 0;
};
ClickState sClicks;

// Windows whose input goes to another looper while they are busy, by window id.
std::unordered_map<server_id, BMessenger>& stand_ins()
{
	static auto* sStandIns = new std::unordered_map<server_id, BMessenger>;
	return *sStandIns;
}

// Accepts a request to quit, Escape, and key presses with the command key. ToModifiers reports
// Ctrl as command too, so Ctrl+C qualifies and a plain C does not. Fields that are absent count as
// zero.
bool is_stand_in_input(const BMessage* message)
{
	if (message->what == B_QUIT_REQUESTED)
		return true;
	if (message->what != B_KEY_DOWN)
		return false;
	int32 modifiers = 0, rawChar = 0;
	message->FindInt32("modifiers", &modifiers);
	message->FindInt32("raw_char", &rawChar);
	return (modifiers & B_COMMAND_KEY) != 0 || rawChar == B_ESCAPE;
}

} // namespace

// Keeps both directions, id to link and widget to id, in step. Registering an id again overwrites
// its link.
void Register(server_id id, QWidget* widget, const BMessenger& target, server_id window)
{
	if (widget == nullptr)
		return;
	Link& link = links()[id];
	link.widget = widget;
	link.target = target;
	link.window = window;
	ids()[widget] = id;
	// The id may have passed to another widget in the meantime, as when a pop-up is replaced, so
	// each entry is erased only if it still belongs to this one. The widget is already being
	// destroyed here; its pointer is compared but not used.
	QObject::connect(widget, &QObject::destroyed, [id, widget] {
		auto found = links().find(id);
		if (found != links().end() && found->second.widget == widget)
			links().erase(found);
		auto byWidget = ids().find(widget);
		if (byWidget != ids().end() && byWidget->second == id)
			ids().erase(byWidget);
	});
}

void Unregister(server_id id)
{
	auto found = links().find(id);
	if (found == links().end())
		return;
	// The widget entry goes first, since its key is read from the link that the next line erases.
	ids().erase(found->second.widget);
	links().erase(found);
}

QWidget* WidgetFor(server_id id)
{
	auto found = links().find(id);
	return found != links().end() ? found->second.widget : nullptr;
}

// The pointer stays good until the id is unregistered or its widget destroyed; adding other links
// does not move it.
const Link* LinkFor(server_id id)
{
	auto found = links().find(id);
	return found != links().end() ? &found->second : nullptr;
}

// Climbs to the nearest registered ancestor, so a child that Qt made inside a control answers with
// the control's id. Returns 0 when there is none.
server_id IdForWidget(QWidget* widget)
{
	for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
		auto found = ids().find(w);
		if (found != ids().end())
			return found->second;
	}
	return 0;
}

void PostEvent(const BMessenger& target, BMessage* message)
{
	if (message == nullptr || !target.IsValid())
		return;
	// The display never waits for a window: a full queue drops a pointer
	// move (the next one says where the pointer is), takes a new frame in
	// place of the one queued, and lets anything else in, as it comes from
	// the user's hand or from a command of the window itself.
	BPrivate::Overflow overflow = BPrivate::Overflow::Accept;
	bigtime_t timeout = B_INFINITE_TIMEOUT;
	switch (message->what) {
	case B_MOUSE_MOVED:
		overflow = BPrivate::Overflow::Wait;
		// No waiting at all: with a full queue the move is given up at once.
		timeout = 0;
		break;
	case B_WINDOW_MOVED:
	case B_WINDOW_RESIZED:
	case B_PULSE:
		overflow = BPrivate::Overflow::Replace;
		break;
	default:
		break;
	}
	// Callers build their messages on the stack, so a copy is sent. It is cleared of any reply
	// state the original carried.
	BMessage* copy = new BMessage(*message);
	BMessage::Private(copy).SetReply(false);
	BMessage::Private(copy).SetReplyTo(BMessenger());
	BMessenger::Private(const_cast<BMessenger&>(target)).SendOwned(copy, timeout, overflow);
}

void PostEvent(server_id id, BMessage* message)
{
	if (message != nullptr && PostToStandIn(id, message))
		return;
	const Link* link = LinkFor(id);
	if (link != nullptr)
		PostEvent(link->target, message);
}

void SetStandIn(server_id window, const BMessenger& standIn)
{
	// An invalid messenger ends the arrangement for that window.
	if (standIn.IsValid())
		stand_ins()[window] = standIn;
	else
		stand_ins().erase(window);
}

bool PostToStandIn(server_id id, BMessage* message)
{
	if (stand_ins().empty() || !is_stand_in_input(message))
		return false;
	const Link* link = LinkFor(id);
	if (link == nullptr)
		return false;
	// Looked up by the window of the link, so input to any view of that window is diverted. A
	// pop-up menu is registered as its own window and is not affected.
	auto found = stand_ins().find(link->window);
	if (found == stand_ins().end())
		return false;
	if (!found->second.IsValid()) {
		stand_ins().erase(found);
		return false;
	}
	BMessage request(B_STAND_IN_REQUESTED);
	request.AddMessage("message", message);
	request.AddMessenger("window", link->target);
	PostEvent(found->second, &request);
	return true;
}

QRect ToQRect(BRect rect)
{
	// A BRect includes its right and bottom edges, so its width is one less than the pixels it
	// covers: 0 to 99 has a width of 99 and becomes 100 pixels. ToBRect takes the one off again.
	return QRect(qRound(rect.left), qRound(rect.top), qRound(rect.Width()) + 1,
	             qRound(rect.Height()) + 1);
}

BRect ToBRect(const QRect& rect)
{
	return BRect(rect.x(), rect.y(), rect.x() + rect.width() - 1, rect.y() + rect.height() - 1);
}

// Qt does not tell left keys from right ones in its modifiers, so Shift, Ctrl and Alt are reported
// as the left key.
uint32 ToModifiers(Qt::KeyboardModifiers modifiers)
{
	uint32 result = 0;
	if (modifiers & Qt::ShiftModifier)
		result |= B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
	// Linux users press Ctrl where the platform's users press Command.
	if (modifiers & Qt::ControlModifier)
		result |= B_CONTROL_KEY | B_LEFT_CONTROL_KEY | B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
	if (modifiers & Qt::AltModifier)
		result |= B_OPTION_KEY | B_LEFT_OPTION_KEY;
	if (modifiers & Qt::MetaModifier)
		result |= B_MENU_KEY;
	return result;
}

uint32 ToButtons(Qt::MouseButtons buttons)
{
	uint32 result = 0;
	if (buttons & Qt::LeftButton)
		result |= B_PRIMARY_MOUSE_BUTTON;
	if (buttons & Qt::RightButton)
		result |= B_SECONDARY_MOUSE_BUTTON;
	if (buttons & Qt::MiddleButton)
		result |= B_TERTIARY_MOUSE_BUTTON;
	return result;
}

// False for keys that are not to be sent: modifiers and locks on their own, and keys with neither
// a known code nor any text. The message is untouched in that case.
bool MakeKeyMessage(const QKeyEvent* event, BMessage* message)
{
	int key = event->key();
	int32 rawChar = -1;
	// X key codes are the kernel's plus 8, so 38 becomes 30; without a usable code the key is 0.
	int32 keyCode = event->nativeScanCode() > 8 ? int32(event->nativeScanCode() - 8) : 0;
	switch (key) {
	case Qt::Key_Shift:
	case Qt::Key_Control:
	case Qt::Key_Alt:
	case Qt::Key_Meta:
	case Qt::Key_AltGr:
	case Qt::Key_CapsLock:
	case Qt::Key_NumLock:
	case Qt::Key_ScrollLock:
	case Qt::Key_Super_L:
	case Qt::Key_Super_R:
	case Qt::Key_unknown:
		return false;
	case Qt::Key_Return:
	case Qt::Key_Enter:
		rawChar = B_ENTER;
		break;
	case Qt::Key_Backspace:
		rawChar = B_BACKSPACE;
		break;
	case Qt::Key_Tab:
	case Qt::Key_Backtab:
		rawChar = B_TAB;
		break;
	case Qt::Key_Escape:
		rawChar = B_ESCAPE;
		break;
	case Qt::Key_Delete:
		rawChar = B_DELETE;
		break;
	case Qt::Key_Insert:
		rawChar = B_INSERT;
		break;
	case Qt::Key_Home:
		rawChar = B_HOME;
		break;
	case Qt::Key_End:
		rawChar = B_END;
		break;
	case Qt::Key_PageUp:
		rawChar = B_PAGE_UP;
		break;
	case Qt::Key_PageDown:
		rawChar = B_PAGE_DOWN;
		break;
	case Qt::Key_Left:
		rawChar = B_LEFT_ARROW;
		break;
	case Qt::Key_Right:
		rawChar = B_RIGHT_ARROW;
		break;
	case Qt::Key_Up:
		rawChar = B_UP_ARROW;
		break;
	case Qt::Key_Down:
		rawChar = B_DOWN_ARROW;
		break;
	case Qt::Key_Menu:
		rawChar = B_FUNCTION_KEY;
		keyCode = B_CONTEXT_MENU_KEY;
		break;
	default:
		// Qt names a letter key by its capital whether or not Shift is down. raw_char is the
		// lower-case letter, so the letters are handled before the general ASCII range. F3 becomes
		// B_F1_KEY + 2.
		if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
			rawChar = B_FUNCTION_KEY;
			keyCode = B_F1_KEY + (key - Qt::Key_F1);
		} else if (key >= Qt::Key_A && key <= Qt::Key_Z)
			rawChar = 'a' + (key - Qt::Key_A);
		else if (key >= 0x20 && key < 0x7f)
			rawChar = key;
		break;
	}

	QByteArray bytes;
	QString text = event->text();
	// Printable text is taken as it is. With Ctrl held the text may be a control character or
	// empty, so the byte is worked out from the key instead: Ctrl+C gives 'c' - 'a' + 1, which is
	// 3.
	if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f)
		bytes = text.toUtf8();
	else if (rawChar > 0 && rawChar < 0x80) {
		char c = char(rawChar);
		// Ctrl+letter: the letter's control character, as a terminal has it.
		if ((event->modifiers() & Qt::ControlModifier) && rawChar >= 'a' && rawChar <= 'z')
			c = char(rawChar - 'a' + 1);
		bytes = QByteArray(1, c);
	} else if (!text.isEmpty())
		bytes = text.toUtf8();
	if (rawChar < 0) {
		// A character beyond ASCII (a Japanese key): its bytes carry it.
		if (bytes.isEmpty())
			return false;
		// The cast keeps the value positive: a character whose first UTF-8 byte is 0xE3 gives 227,
		// where a signed char would give -29.
		rawChar = (uint8)bytes.at(0);
	}

	message->what = event->type() == QEvent::KeyRelease ? B_KEY_UP : B_KEY_DOWN;
	message->AddInt64("when", system_time());
	message->AddInt32("modifiers", ToModifiers(event->modifiers()));
	message->AddInt32("key", keyCode);
	message->AddInt32("raw_char", rawChar);
	// One "byte" entry for each UTF-8 byte, so a Japanese character usually adds three.
	for (char byte : bytes)
		message->AddInt8("byte", byte);
	message->AddString("bytes", bytes.constData());
	if (event->isAutoRepeat())
		message->AddInt32("be:key_repeat", 1);
	return true;
}

// True means the key is on its way to a looper and Qt must not handle it now; false leaves it to
// the widget. A key sent to the window is kept under a token, by which ReplayKeyNow later gives it
// to the widget or ForgetKeyNow drops it.
bool RouteKey(QWidget* widget, QKeyEvent* event, server_id id)
{
	// The key being replayed has been to the window already; routing it again would send it round
	// without end.
	if (widget == sReplayTarget)
		return false;
	const Link* link = LinkFor(id);
	if (link == nullptr)
		return false;
	BMessage message;
	if (!MakeKeyMessage(event, &message))
		return false;
	if (PostToStandIn(id, &message)) {
		event->accept();
		return true;
	}
	int32 token = sNextKeyToken++;
	if (sNextKeyToken <= 0)
		sNextKeyToken = 1;
	message.AddInt32(B_SERVER_KEY_TOKEN_FIELD, token);
	sKeptKeys[token] = KeptKey{id, std::unique_ptr<QKeyEvent>(event->clone())};
	while (sKeptKeys.size() > kMaxKeptKeys)
		sKeptKeys.erase(sKeptKeys.begin());
	PostEvent(link->target, &message);
	// Accepted, or Qt would offer the key to the parent widget too.
	event->accept();
	return true;
}

void ReplayKeyNow(server_id id, int32 token)
{
	auto found = sKeptKeys.find(token);
	if (found == sKeptKeys.end())
		return;
	// Taken out of the map before it is sent, since handling the key can run code that changes the
	// map. A token already dropped or used finds nothing and is ignored.
	std::unique_ptr<QKeyEvent> event = std::move(found->second.event);
	sKeptKeys.erase(found);
	QWidget* widget = WidgetFor(id);
	if (widget == nullptr)
		return;
	// Restored afterwards rather than set to null, so that a replay started inside another leaves
	// the outer one in force.
	QWidget* previous = sReplayTarget;
	sReplayTarget = widget;
	QCoreApplication::sendEvent(widget, event.get());
	sReplayTarget = previous;
}

void ForgetKeyNow(int32 token)
{
	sKeptKeys.erase(token);
}

void PostMouse(server_id id, uint32 what, const QMouseEvent* event, QPoint viewOffset)
{
	BMessage message(what);
	// From the widget's coordinates to the view's: a press at (10, 5) with an offset of (0, 100)
	// is reported at (10, 105).
	QPointF local = event->position() + QPointF(viewOffset);
	QPointF global = event->globalPosition();
	bigtime_t now = system_time();
	uint32 buttons = ToButtons(event->buttons());
	message.AddInt64("when", now);
	message.AddPoint("where", BPoint(local.x(), local.y()));
	message.AddPoint("screen_where", BPoint(global.x(), global.y()));
	message.AddInt32("modifiers", ToModifiers(event->modifiers()));
	if (what == B_MOUSE_DOWN) {
		// Qt gives milliseconds and system_time() microseconds: 400 becomes 400000.
		bigtime_t interval = bigtime_t(QApplication::doubleClickInterval()) * 1000;
		QPointF moved = global - sClicks.where;
		// Time and distance are measured from the previous press, not the first: three quick
		// presses in place count 1, 2, 3, and one 10 pixels away starts at 1 again. A different
		// set of buttons also starts over.
		if (now - sClicks.when <= interval && sClicks.buttons == event->buttons() &&
		    qAbs(moved.x()) <= 4 && qAbs(moved.y()) <= 4)
			sClicks.clicks++;
		else
			sClicks.clicks = 1;
		sClicks.when = now;
		sClicks.where = global;
		sClicks.buttons = event->buttons();
		message.AddInt32("clicks", sClicks.clicks);
	}
	message.AddInt32("buttons", buttons);
	PostEvent(id, &message);
}

} // namespace server
} // namespace BPrivate
