// Texts the file panel shows for sizes, dates and typed paths.
#ifndef _PANEL_FORMAT_H
#define _PANEL_FORMAT_H

#include <string>
#include <time.h>

#include <SupportDefs.h>

namespace BPrivate
{

// "0 bytes", "1 byte", "512 bytes", "1.5 KiB", "12.0 MiB" ...
std::string format_size(off_t size);
// Local time, "2024-05-01 13:45".
std::string format_date(time_t when);
// What the user typed as an absolute path: "~" and "~/..." are in the home
// folder, anything not absolute is taken inside base; "." and ".." are
// folded away. Empty when nothing was typed.
std::string absolute_typed_path(const char* typed, const char* base);

} // namespace BPrivate

#endif
