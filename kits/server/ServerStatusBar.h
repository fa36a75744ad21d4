// Kits-internal: the status bar kind, a progress bar with a text line above.
#ifndef _SERVER_STATUS_BAR_H
#define _SERVER_STATUS_BAR_H

#include <string>

#include <GraphicsDefs.h>

#include "ServerFont.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

struct StatusBarState {
	// Left of the line: label then text; right: trailing text then trailing label.
	std::string label, text, trailingText, trailingLabel;
	float value = 0;
	float maxValue = 100;
	bool indefinite = false; // a bar that moves without saying how far
	rgb_color barColor = {50, 150, 255, 255};
	float barHeight = 16;
	rgb_color high = {0, 0, 0, 255};
	rgb_color view = {216, 216, 216, 255};
	FontSpec font;
};

void CreateStatusBar(server_id id, const ViewPlace& place, const StatusBarState& state);
void SetStatusBarState(server_id id, const StatusBarState& state);

} // namespace server
} // namespace BPrivate

#endif
