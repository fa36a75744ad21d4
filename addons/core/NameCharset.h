// One legacy charset for all the names an archive stores without declaring one.
#ifndef NORPA_NAME_CHARSET_H
#define NORPA_NAME_CHARSET_H

#include <string>
#include <vector>

namespace norpa
{

// The iconv name of the charset the undeclared names are in, judged over them all together
// by the charset detector, with the user's locale (a locale name such as "ru_RU.UTF-8") as a
// hint. Where the detector is unsure: the locale's own legacy charsets, then Shift_JIS (CP932)
// when every name is valid in it, else CP437. "" when every name is UTF-8.
std::string ChooseNameCharset(const std::vector<std::string>& undeclared,
                              const std::string& locale);
// The locale the user's names are written in: LC_ALL, else LC_CTYPE, else LANG.
std::string UserLocale();
// raw as UTF-8: kept when it is UTF-8 already, else converted from charset (Shift_JIS, else
// CP437, when charset is empty or does not hold the name).
std::string DecodeNameIn(const std::string& raw, const std::string& charset);
// Loads iconv's converter for every charset above and keeps it, for a process that can no
// longer read the files they come from.
void KeepCharsetsLoaded();

} // namespace norpa

#endif
