/*
 * Turns an entry's record into text for printing. Both time functions get their fields from
 * wall_fields and answer an empty string when it finds no usable time. The functions share no
 * state, and json_string adds its own quotes, so its result goes into a JSON line as it is.
 */
#include "EntryText.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

namespace cli
{

std::string leaf_name(const char* path)
{
	std::string whole(path);
	while (whole.size() > 1 && whole.back() == '/')
		whole.pop_back();
	size_t slash = whole.rfind('/');
	return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

namespace
{

// The wall-clock fields: the record holds local time counted as if it were UTC.
bool wall_fields(int64 microseconds, struct tm* fields)
{
	// Zero and negative times count as unknown.
	if (microseconds <= 0)
		return false;
	time_t seconds = (time_t)(microseconds / 1000000);
	return gmtime_r(&seconds, fields) != NULL;
}

} // namespace

std::string wall_time(int64 microseconds)
{
	struct tm fields;
	if (!wall_fields(microseconds, &fields))
		return std::string();
	char buffer[32];
	strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &fields);
	return buffer;
}

std::string iso_time(int64 microseconds)
{
	struct tm fields;
	if (!wall_fields(microseconds, &fields))
		return std::string();
	// mktime reads the same fields as local time and gives the real UTC second; the difference is
	// the zone's offset. Nine hours ahead of UTC gives 32400 seconds, 540 minutes, "+09:00". The
	// -1 lets mktime decide on daylight saving.
	struct tm local = fields;
	local.tm_isdst = -1;
	time_t utc = mktime(&local);
	long offset = (long)(microseconds / 1000000 - (int64)utc);
	char buffer[48];
	strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%S", &fields);
	char zone[16];
	long minutes = (offset < 0 ? -offset : offset) / 60;
	snprintf(zone, sizeof(zone), "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
	         minutes % 60);
	return std::string(buffer) + zone;
}

const char* entry_type(const TIndividualInfo& info)
{
	size_t length = strnlen(info.mPath, sizeof(info.mPath));
	return length > 0 && info.mPath[length - 1] == '/' ? "folder" : "file";
}

bool is_encrypted(const TIndividualInfo& info)
{
	return strstr(info.mMethod, "encrypted") != NULL;
}

std::string json_string(const std::string& s)
{
	std::string out = "\"";
	for (size_t i = 0; i < s.size();) {
		unsigned char c = s[i];
		if (c == '"' || c == '\\') {
			out += '\\';
			out += (char)c;
			i++;
		} else if (c < 0x20) {
			char buffer[8];
			snprintf(buffer, sizeof(buffer), "\\u%04x", c);
			out += buffer;
			i++;
		} else if (c < 0x80) {
			out += (char)c;
			i++;
		} else {
			size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
			// The length test comes before the loop, so s[i + k] stays inside the string.
			bool whole = n > 0 && c < 0xF5 && i + n <= s.size();
			for (size_t k = 1; whole && k < n; k++)
				whole = ((unsigned char)s[i + k] & 0xC0) == 0x80;
			if (whole) {
				out.append(s, i, n);
				i += n;
			} else {
				// Only one byte is passed over, so a valid character right after a broken one is
				// still found.
				out += "\xEF\xBF\xBD";
				i++;
			}
		}
	}
	return out + "\"";
}

} // namespace cli
