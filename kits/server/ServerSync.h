// Kits-internal: a message that comes back once the display has run every
// command queued before it. Keys a window hands back to a text widget edit
// the text on the display; a message sent after them arrives behind the
// edits they report, so the window then reads the text the user typed.
#ifndef _SERVER_SYNC_H
#define _SERVER_SYNC_H

#include <Message.h>
#include <Messenger.h>

namespace BPrivate
{
namespace server
{

void SendAfterPending(const BMessenger& target, const BMessage& message);

} // namespace server
} // namespace BPrivate

#endif
