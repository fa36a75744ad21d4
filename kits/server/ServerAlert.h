// Kits-internal: the alert icon kind, the display's standard icon for an
// alert type (alert_type: B_INFO_ALERT ... B_STOP_ALERT).
#ifndef _SERVER_ALERT_H
#define _SERVER_ALERT_H

#include "ServerView.h"

namespace BPrivate {
namespace server {

void CreateAlertIcon(server_id id, const ViewPlace& place, int32 alertType);

} // namespace server
} // namespace BPrivate

#endif
