// Alert boxes, and opening the help file and web pages with their failure
// reports.
#ifndef KORVEL_ALERT_UTILS_H
#define KORVEL_ALERT_UTILS_H

#include <Alert.h>

namespace korvel
{

// The alert windows' own title, which the window manager shows: the
// application's display name. Until it is set, the program's file name.
void set_alert_window_title(const char* title);

// Text is title, an empty line, text. Each button answers to the first
// letter of its label, except the one escape_index names, which answers to
// Escape (-1: none). Returns the chosen index.
int32 show_alert(const char* title, const char* text, const char* button0,
                 const char* button1 = NULL, const char* button2 = NULL, long escape_index = -1,
                 alert_type type = B_WARNING_ALERT);

// One button ("ＯＫ" when null) and no keys of its own.
int32 show_msg(const char* title, const char* text, const char* button = NULL,
               alert_type type = B_INFO_ALERT);

// Opens file_name of the application's folder with the preferred
// application; a failure is reported with error_prefix and the full path.
bool show_help(const char* file_name, const char* title, const char* error_prefix);

// Opens url in the preferred HTML viewer; a failure is reported with
// error_prefix and the address.
bool show_url(const char* url, const char* title, const char* error_prefix);

} // namespace korvel

#endif
