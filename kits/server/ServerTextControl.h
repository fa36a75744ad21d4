// Kits-internal: the text control kind, a label left of the divider; its
// text view is a child widget of its own (ServerTextView.h).
#ifndef _SERVER_TEXT_CONTROL_H
#define _SERVER_TEXT_CONTROL_H

#include "ServerControl.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

void CreateTextControl(server_id id, const ViewPlace& place, const ControlState& state,
                       float divider);
void SetTextControlDivider(server_id id, float divider);

} // namespace server
} // namespace BPrivate

#endif
