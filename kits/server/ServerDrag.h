// Kits-internal: drag and drop. Drops arrive at the view under the pointer as
// messages with WasDropped() true; IsSourceRemote() is false only for drags
// that started in this process (DragMessage).
#ifndef _SERVER_DRAG_H
#define _SERVER_DRAG_H

#include <string>
#include <vector>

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
// it also go out as file URLs so other programs take them, and with
// B_DRAG_DIRECT_SAVE also through XdndDirectSave.
void StartDrag(server_id view, const std::string& flattened, BRect dragRect);

// Main thread: turns dropped data into a message for the view. False when
// nothing usable was dropped.
bool DeliverDrop(server_id view, const QMimeData* data, bool remote, BPoint screenPoint);

// The answer of XdndDirectSave for a target that named the place uri: the
// files at paths are moved there without replacing anything ('S'), or left
// where they are for the target to copy from the file list ('F': another file
// system, a name taken, a place that is not a local folder). One path goes to
// the file the uri names, several into the folder it is in.
char MoveToPlace(const std::vector<std::string>& paths, const std::string& uri);

} // namespace server
} // namespace BPrivate

#endif
