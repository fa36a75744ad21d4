// Server-only (includes Qt): the registry of native widgets and the helpers
// every widget kind uses to post events back to the kits. Everything here
// runs on the main thread unless it says otherwise.
#ifndef _SERVER_PRIVATE_H
#define _SERVER_PRIVATE_H

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <Message.h>
#include <Messenger.h>
#include <Rect.h>

#include "Server.h"

class QKeyEvent;
class QMouseEvent;

namespace BPrivate
{
namespace server
{

// What the server knows of one window or view: its widget and where its
// events go (the view as handler in its window's looper).
struct Link {
	QWidget* widget = nullptr;
	BMessenger target;
	server_id window = 0;
};

void Register(server_id id, QWidget* widget, const BMessenger& target, server_id window);
// Forgets the id; a destroyed widget forgets its own id by itself.
void Unregister(server_id id);
QWidget* WidgetFor(server_id id);
const Link* LinkFor(server_id id);
// The registered id of the widget or of its nearest registered ancestor.
server_id IdForWidget(QWidget* widget);

// Posts a copy of the message to the target; a gone target is ignored.
// Never waits for a full queue (see the definition for what it does then).
void PostEvent(const BMessenger& target, BMessage* message);
void PostEvent(server_id id, BMessage* message);

// A close request or a key with Command or Escape for a window (or a view of
// it) that has a stand-in goes to the stand-in instead; true when it went.
bool PostToStandIn(server_id id, BMessage* message);
void SetStandIn(server_id window, const BMessenger& standIn);

// Conversions between platform rectangles (inclusive, Width() = pixels - 1)
// and Qt's.
QRect ToQRect(BRect rect);
BRect ToBRect(const QRect& rect);

uint32 ToModifiers(Qt::KeyboardModifiers modifiers);
uint32 ToButtons(Qt::MouseButtons buttons);

// Fills a B_KEY_DOWN (or B_KEY_UP) message from a Qt key event: "raw_char",
// "key", "modifiers", "bytes", "byte", "when". False for keys the kits do
// not know (a lone modifier).
bool MakeKeyMessage(const QKeyEvent* event, BMessage* message);

// Posts that message to target (a server_id or a BMessenger); unknown keys go nowhere.
template <typename Target> void PostKey(const Target& target, const QKeyEvent* event)
{
	BMessage key;
	if (MakeKeyMessage(event, &key))
		PostEvent(target, &key);
}

// For widgets that edit text: call first thing in keyPressEvent(). Returns
// true when the key went to the window thread (the widget then returns at
// once); the window hands it back with ReplayKey() if its target is the
// widget's view, and then this returns false so the widget edits as usual.
bool RouteKey(QWidget* widget, QKeyEvent* event, server_id id);

// A text-editing widget that offers every key to RouteKey first.
template <typename Editor> class RoutedEditor : public Editor
{
public:
	RoutedEditor(server_id id, QWidget* parent) : Editor(parent), fId(id) {}

protected:
	void keyPressEvent(QKeyEvent* event) override
	{
		if (RouteKey(this, event, fId))
			return;
		Editor::keyPressEvent(event);
	}

private:
	server_id fId;
};

// Main-thread halves of ReplayKey/ForgetKey.
void ReplayKeyNow(server_id id, int32 keyToken);
void ForgetKeyNow(int32 keyToken);

// Mouse messages for a view: "where" in view coordinates, "screen_where",
// "buttons", "modifiers", "clicks" (counted here for presses), "when".
void PostMouse(server_id id, uint32 what, const QMouseEvent* event, QPoint viewOffset = QPoint());

} // namespace server
} // namespace BPrivate

#endif
