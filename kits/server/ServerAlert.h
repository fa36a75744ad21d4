// Kits-internal: the alert icon kind, the display's standard icon for an
// alert type (alert_type: B_INFO_ALERT ... B_STOP_ALERT).
#ifndef _SERVER_ALERT_H
#define _SERVER_ALERT_H

#include "ServerFont.h"
#include "ServerView.h"

namespace BPrivate
{
namespace server
{

void CreateAlertIcon(server_id id, const ViewPlace& place, int32 alertType);
// Makes the window block input to the application's other windows while it
// is shown; sent before the window is first shown.
void SetWindowAppModal(server_id window);
// The height the text takes in an alert's text box of that width, wrapped as the display
// wraps it (at word boundaries, else anywhere) and in the fonts it falls back to; -1 before
// the display started. Safe on any thread, as the font metrics are.
float AlertTextHeight(const FontSpec& font, const std::string& text, float width);

} // namespace server
} // namespace BPrivate

#endif
