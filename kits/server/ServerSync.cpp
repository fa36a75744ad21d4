#include "ServerSync.h"

#include "Server.h"
#include "ServerPrivate.h"

namespace BPrivate
{
namespace server
{

void SendAfterPending(const BMessenger& target, const BMessage& message)
{
	// Runs on the display, which never waits for a window's queue.
	Post([target, copy = BMessage(message)]() mutable { PostEvent(target, &copy); });
}

} // namespace server
} // namespace BPrivate
