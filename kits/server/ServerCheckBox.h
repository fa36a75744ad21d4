// Kits-internal: the check box kind. A click posts kMsgControlInvoked with
// the new "be:value".
#ifndef _SERVER_CHECK_BOX_H
#define _SERVER_CHECK_BOX_H

#include "ServerControl.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

void CreateCheckBox(server_id id, const ViewPlace& place, const ControlState& state);

} // namespace server
} // namespace BPrivate

#endif
