#include "ServerSync.h"

#include "Server.h"

namespace BPrivate
{
namespace server
{

void SendAfterPending(const BMessenger& target, const BMessage& message)
{
	Post([target, message] {
		BMessage copy(message);
		target.SendMessage(&copy);
	});
}

} // namespace server
} // namespace BPrivate
