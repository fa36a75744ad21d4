#include "NameCharset.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Names.h"

namespace norpa
{

// An iconv descriptor to UTF-8 kept for the thread, as names are decoded one at a time.
class Converter
{
public:
	~Converter()
	{
		if (fCd != (iconv_t)-1)
			iconv_close(fCd);
	}
	// Strict: fails on any byte sequence the charset does not hold.
	bool Convert(const char* from, const std::string& raw, std::string* out)
	{
		if (fCd == (iconv_t)-1 || fFrom != from) {
			if (fCd != (iconv_t)-1)
				iconv_close(fCd);
			fFrom = from;
			fCd = iconv_open("UTF-8", from);
			if (fCd == (iconv_t)-1)
				return false;
		}
		iconv(fCd, nullptr, nullptr, nullptr, nullptr);
		std::string buf(raw.size() * 4 + 8, '\0');
		char* in = const_cast<char*>(raw.data());
		size_t inLeft = raw.size();
		char* o = buf.data();
		size_t outLeft = buf.size();
		size_t r = iconv(fCd, &in, &inLeft, &o, &outLeft);
		if (r != (size_t)-1)
			r = iconv(fCd, nullptr, nullptr, &o, &outLeft);
		if (r == (size_t)-1 || inLeft != 0)
			return false;
		buf.resize(o - buf.data());
		// C1 controls (U+0080..U+009F) are what ISO and EUC tables make of bytes no name has.
		if (!IsValidUtf8(buf) || buf.find('\0') != std::string::npos)
			return false;
		for (size_t i = 0; i + 1 < buf.size(); i++)
			if ((unsigned char)buf[i] == 0xC2 && (unsigned char)buf[i + 1] < 0xA0)
				return false;
		*out = std::move(buf);
		return true;
	}

private:
	iconv_t fCd = (iconv_t)-1;
	std::string fFrom;
};

static bool ConvertStrict(const char* from, const std::string& raw, std::string* out)
{
	static thread_local Converter converter;
	return converter.Convert(from, raw, out);
}

static bool HoldsAll(const char* charset, const std::vector<const std::string*>& names)
{
	std::string out;
	for (const std::string* name : names)
		if (!ConvertStrict(charset, *name, &out))
			return false;
	return true;
}

// The detector's answers that name a charset names are really written in, as iconv calls it.
// The rest (Mac charsets, IBM855, ISO-2022, the rarer Latin sets) come up on short names
// far more often by chance than in real archives, so they count as unsure.
struct Known {
	const char* detected;
	const char* iconv;
	bool latin; // a Latin answer, which CP437 bytes also fit
	bool multibyte;
};
static const Known kKnown[] = {
    {"SHIFT_JIS", "CP932", false, true},
    {"EUC-JP", "EUC-JP-MS", false, true},
    {"GB18030", "GB18030", false, true},
    {"BIG5", "CP950", false, true},
    {"EUC-TW", "EUC-TW", false, true},
    {"EUC-KR", "CP949", false, true},
    {"UHC", "CP949", false, true},
    {"IBM866", "CP866", false, false},
    {"KOI8-R", "KOI8-R", false, false},
    {"WINDOWS-1251", "CP1251", false, false},
    {"ISO-8859-5", "ISO-8859-5", false, false},
    {"ISO-8859-1", "CP1252", true, false},
    {"WINDOWS-1252", "CP1252", true, false},
    {"ISO-8859-15", "ISO-8859-15", true, false},
    {"WINDOWS-1250", "CP1250", true, false},
    {"ISO-8859-2", "ISO-8859-2", true, false},
    {"WINDOWS-1253", "CP1253", false, false},
    {"ISO-8859-7", "ISO-8859-7", false, false},
    {"WINDOWS-1254", "CP1254", true, false},
    {"ISO-8859-9", "ISO-8859-9", true, false},
    {"WINDOWS-1255", "CP1255", false, false},
    {"ISO-8859-8", "ISO-8859-8", false, false},
    {"WINDOWS-1256", "CP1256", false, false},
    {"WINDOWS-1257", "CP1257", true, false},
    {"WINDOWS-1258", "CP1258", false, false},
    {"TIS-620", "TIS-620", false, false},
};

// The legacy charsets names are written in where the locale's language is spoken.
struct LocaleCharsets {
	const char* language; // "zh_TW" matches before "zh"
	const char* charsets[3];
};
static const LocaleCharsets kLocales[] = {
    {"ja", {"CP932", "EUC-JP-MS", nullptr}}, {"zh_TW", {"CP950", nullptr, nullptr}},
    {"zh_HK", {"CP950", nullptr, nullptr}},  {"zh", {"GB18030", nullptr, nullptr}},
    {"ko", {"CP949", nullptr, nullptr}},     {"ru", {"CP866", "CP1251", "KOI8-R"}},
    {"uk", {"CP866", "CP1251", nullptr}},    {"be", {"CP866", "CP1251", nullptr}},
    {"bg", {"CP866", "CP1251", nullptr}},    {"el", {"CP737", "CP1253", nullptr}},
    {"de", {"CP437", nullptr, nullptr}},     {"fr", {"CP437", nullptr, nullptr}},
    {"es", {"CP437", nullptr, nullptr}},     {"it", {"CP437", nullptr, nullptr}},
    {"pt", {"CP437", nullptr, nullptr}},     {"nl", {"CP437", nullptr, nullptr}},
    {"sv", {"CP437", nullptr, nullptr}},     {"da", {"CP437", nullptr, nullptr}},
    {"nb", {"CP437", nullptr, nullptr}},     {"fi", {"CP437", nullptr, nullptr}},
};

static const LocaleCharsets* LocaleEntry(const std::string& locale)
{
	for (const LocaleCharsets& l : kLocales) {
		size_t n = strlen(l.language);
		if (locale.compare(0, n, l.language) == 0 &&
		    (locale.size() == n || !isalpha((unsigned char)locale[n])))
			return &l;
	}
	return nullptr;
}

static bool IsMultibyte(const char* charset)
{
	for (const Known& k : kKnown)
		if (strcmp(k.iconv, charset) == 0)
			return k.multibyte;
	return strcmp(charset, "EUC-JP-MS") == 0;
}

static const size_t kDetectorBytes = 256 * 1024;

static std::string Detect(const std::vector<const std::string*>& names)
{
	uchardet_t detector = uchardet_new();
	if (detector == nullptr)
		return std::string();
	// A few hundred KiB of names settle it; an archive of millions need not all be read.
	size_t fed = 0;
	for (const std::string* name : names) {
		if (fed > kDetectorBytes)
			break;
		uchardet_handle_data(detector, name->data(), name->size());
		uchardet_handle_data(detector, "\n", 1);
		fed += name->size() + 1;
	}
	uchardet_data_end(detector);
	const char* answer = uchardet_get_charset(detector);
	std::string detected = answer != nullptr ? answer : "";
	uchardet_delete(detector);
	return detected;
}

std::string ChooseNameCharset(const std::vector<std::string>& undeclared, const std::string& locale)
{
	std::vector<const std::string*> names;
	// CP437 keeps most accented letters at 0x80-0x9F, where CP1252 has punctuation; CP1252
	// keeps them at 0xC0-0xFF.
	size_t c1 = 0, upper = 0;
	for (const std::string& name : undeclared) {
		if (IsValidUtf8(name))
			continue;
		names.push_back(&name);
		for (unsigned char c : name) {
			c1 += c >= 0x80 && c <= 0x9F;
			upper += c >= 0xC0;
		}
	}
	if (names.empty())
		return std::string();
	const LocaleCharsets* local = LocaleEntry(locale);
	std::string detected = Detect(names);
	for (const Known& k : kKnown) {
		if (detected != k.detected || !HoldsAll(k.iconv, names))
			continue;
		if (k.latin && c1 > upper)
			break;
		// A short run of CJK names can look like a single-byte text; where the locale's
		// multibyte charset holds every name, it is the likelier.
		if (!k.multibyte && local != nullptr && IsMultibyte(local->charsets[0]) &&
		    HoldsAll(local->charsets[0], names))
			return local->charsets[0];
		return k.iconv;
	}
	if (local != nullptr)
		for (const char* charset : local->charsets)
			if (charset != nullptr && HoldsAll(charset, names))
				return charset;
	return HoldsAll("CP932", names) ? "CP932" : "CP437";
}

std::string UserLocale()
{
	for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
		const char* value = getenv(variable);
		if (value != nullptr && value[0] != '\0')
			return value;
	}
	return std::string();
}

std::string DecodeNameIn(const std::string& raw, const std::string& charset)
{
	if (IsValidUtf8(raw))
		return raw;
	std::string out;
	if (!charset.empty() && ConvertStrict(charset.c_str(), raw, &out))
		return out;
	return DecodeName(raw);
}

void KeepCharsetsLoaded()
{
	// libarchive's own readers convert from these (lha and zip in CP932, rar in CP437).
	std::vector<const char*> names = {"CP932", "CP437", "EUC-JP-MS", "SHIFT_JIS", "UTF-16LE",
	                                  "UTF-16BE", "UTF-8"};
	for (const Known& k : kKnown)
		names.push_back(k.iconv);
	for (const LocaleCharsets& l : kLocales)
		for (const char* charset : l.charsets)
			if (charset != nullptr)
				names.push_back(charset);
	static std::vector<iconv_t> kept;
	for (const char* name : names)
		// Names are only ever read: to UTF-8 is the one direction needed.
		if (iconv_t cd = iconv_open("UTF-8", name); cd != (iconv_t)-1)
			kept.push_back(cd);
}

} // namespace norpa
