// Kits-internal: drag and drop. Drops arrive at the view under the pointer as
// messages with WasDropped() true; IsSourceRemote() is false only for drags
// that started in this process (DragMessage).
#ifndef _SERVER_DRAG_H
#define _SERVER_DRAG_H

#include <string>

#include <Rect.h>

#include "Server.h"

class QMimeData;

namespace BPrivate
{
namespace server
{

// The flattened message of a drag started in this process.
extern const char* const kDragMimeType;

// Starts a drag from a view's widget with the flattened message; "refs" in
// it also go out as file URLs so other programs take them.
void StartDrag(server_id view, const std::string& flattened, BRect dragRect);

// Main thread: turns dropped data into a message for the view. False when
// nothing usable was dropped.
bool DeliverDrop(server_id view, const QMimeData* data, bool remote, BPoint screenPoint);

} // namespace server
} // namespace BPrivate

#endif
