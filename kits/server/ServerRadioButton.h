// Kits-internal: the radio button kind. The kits keep one button per parent
// on; a click only ever turns a button on and posts kMsgControlInvoked with
// "be:value" 1.
#ifndef _SERVER_RADIO_BUTTON_H
#define _SERVER_RADIO_BUTTON_H

#include "ServerControl.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

void CreateRadioButton(server_id id, const ViewPlace& place, const ControlState& state);

} // namespace server
} // namespace BPrivate

#endif
