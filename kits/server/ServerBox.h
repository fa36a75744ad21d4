// Kits-internal: the box kind, a border with an optional label at its top
// left; the box's children are widgets inside it.
#ifndef _SERVER_BOX_H
#define _SERVER_BOX_H

#include <string>

#include <GraphicsDefs.h>

#include "ServerFont.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

struct BoxState {
	std::string label;
	int32 border = 1; // border_style: B_PLAIN_BORDER, B_FANCY_BORDER, B_NO_BORDER
	rgb_color view = {216, 216, 216, 255};
	FontSpec font;
};

void CreateBox(server_id id, const ViewPlace& place, const BoxState& state);
void SetBoxLabel(server_id id, const std::string& label);
void SetBoxBorder(server_id id, int32 border);

} // namespace server
} // namespace BPrivate

#endif
