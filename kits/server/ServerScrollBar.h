// Kits-internal: the scroll bar kind. A move by the user posts
// kMsgScrollValue with the new "value".
#ifndef _SERVER_SCROLL_BAR_H
#define _SERVER_SCROLL_BAR_H

#include "ServerView.h"

namespace BPrivate
{
namespace server
{

struct ScrollBarState {
	bool vertical = true;
	float min = 0, max = 100, value = 0;
	float smallStep = 1, largeStep = 10;
	float proportion = 0; // 0: from the large step
	bool enabled = true;
};

void CreateScrollBar(server_id id, const ViewPlace& place, const ScrollBarState& state);
// Range, value, steps and proportion together.
void SetScrollBarState(server_id id, const ScrollBarState& state);

} // namespace server
} // namespace BPrivate

#endif
