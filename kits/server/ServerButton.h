// Kits-internal: the push button kind. A click posts kMsgControlInvoked.
// Keys are left to the window (Enter and Space press the focus button there).
#ifndef _SERVER_BUTTON_H
#define _SERVER_BUTTON_H

#include "ServerControl.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

void CreateButton(server_id id, const ViewPlace& place, const ControlState& state);

} // namespace server
} // namespace BPrivate

#endif
