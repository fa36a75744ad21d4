// One legacy charset for all the names an archive stores without declaring one.
#ifndef NORPA_NAME_CHARSET_H
#define NORPA_NAME_CHARSET_H

#include <string>
#include <vector>

namespace norpa
{

// Where the names were written, as far as the archive tells: a DOS or Windows host writes
// its OEM code page (CP437, CP866, CP932, ...), a Unix one its locale's charset (ISO-8859-1,
// KOI8-R, EUC-JP, ...).
enum class NameOrigin { Unknown, Dos, Unix };

// The iconv name of the charset the names that are not UTF-8 are in. Each charset that holds
// a sample of them all is scored on what it makes of them (letters of one script per word,
// in a sound upper and lower case, rather than symbols), with the detector's answer, the
// user's locale (a name such as "ru_RU.UTF-8"), the script of the names that are UTF-8
// (given among names) and the origin as hints. "" when every name is UTF-8.
std::string ChooseNameCharset(const std::vector<std::string>& names, const std::string& locale,
                              NameOrigin origin = NameOrigin::Unknown);
// The locale the user's names are written in: LC_ALL, else LC_CTYPE, else LANG.
std::string UserLocale();
// raw as UTF-8: kept when it is UTF-8 already, else converted from charset (Shift_JIS, else
// CP437, when charset is empty or does not hold the name).
std::string DecodeNameIn(const std::string& raw, const std::string& charset);
// A name stored with no declared charset, as UTF-8: as DecodeNameIn, but a name that is
// valid UTF-8 only by chance (its letters make no sense) is read in charset when that makes
// more sense of it.
std::string DecodeUndeclaredName(const std::string& raw, const std::string& charset);
// Valid UTF-8 that reads as a name: no charset is needed to decode it.
bool IsLikelyUtf8(const std::string& name);
// The charsets a user may have names read in instead (iconv names, the likeliest first),
// with current among them.
std::vector<std::string> NameCharsetChoices(const std::string& current);
// Whether charset is one of NameCharsetChoices, so a reader may be told to use it.
bool IsNameCharsetChoice(const std::string& charset);
// Loads iconv's converter for every charset above and keeps it, for a process that can no
// longer read the files they come from.
void KeepCharsetsLoaded();

} // namespace norpa

#endif
