// How the tool writes an entry: its time, its kind, and JSON strings.
#ifndef CLI_ENTRY_TEXT_H
#define CLI_ENTRY_TEXT_H

#include <string>

#include "TIndividualInfo.h"

namespace cli
{

// The entry's last path component ("a/b/" → "b").
std::string leaf_name(const char* path);
// "2024-05-01 12:34:56"; "" when unknown.
std::string wall_time(int64 microseconds);
// ISO 8601 with the local zone's offset at that time: "2024-05-01T12:34:56+09:00".
std::string iso_time(int64 microseconds);
// "folder" for a path ending in '/', else "file".
const char* entry_type(const TIndividualInfo& info);
bool is_encrypted(const TIndividualInfo& info);
// s as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(const std::string& s);

} // namespace cli

#endif
