// Kits-internal: the string view kind, one line of text.
#ifndef _SERVER_STRING_VIEW_H
#define _SERVER_STRING_VIEW_H

#include <string>

#include <GraphicsDefs.h>

#include "ServerFont.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

struct StringViewState {
	std::string text;
	int32 alignment = 0; // alignment: B_ALIGN_LEFT, B_ALIGN_RIGHT, B_ALIGN_CENTER
	rgb_color high = {0, 0, 0, 255};
	rgb_color view = {216, 216, 216, 255};
	bool transparent = false; // B_TRANSPARENT_COLOR as the view colour
	FontSpec font;
};

void CreateStringView(server_id id, const ViewPlace& place, const StringViewState& state);
void SetStringViewText(server_id id, const std::string& text);
void SetStringViewAlignment(server_id id, int32 alignment);

} // namespace server
} // namespace BPrivate

#endif
