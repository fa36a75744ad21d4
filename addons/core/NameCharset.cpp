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
// far more often by chance than in real archives, so they are not taken. Of these, the
// "rare" ones (Hebrew for KOI8-R capitals, Baltic for CP437 letters) still come up by
// chance, so they count for less.
struct Known {
	const char* detected;
	const char* iconv;
	bool rare;
};
static const Known kKnown[] = {
    {"SHIFT_JIS", "CP932", false},
    {"EUC-JP", "EUC-JP-MS", false},
    {"GB18030", "GB18030", false},
    {"BIG5", "CP950", false},
    {"EUC-TW", "EUC-TW", true},
    {"EUC-KR", "CP949", false},
    {"UHC", "CP949", false},
    {"IBM866", "CP866", false},
    {"KOI8-R", "KOI8-R", false},
    {"WINDOWS-1251", "CP1251", false},
    {"ISO-8859-5", "ISO-8859-5", true},
    {"ISO-8859-1", "CP1252", false},
    {"WINDOWS-1252", "CP1252", false},
    {"ISO-8859-15", "ISO-8859-15", false},
    {"WINDOWS-1250", "CP1250", true},
    {"ISO-8859-2", "ISO-8859-2", true},
    {"WINDOWS-1253", "CP1253", true},
    {"ISO-8859-7", "ISO-8859-7", true},
    {"WINDOWS-1254", "CP1254", true},
    {"ISO-8859-9", "ISO-8859-9", true},
    {"WINDOWS-1255", "CP1255", true},
    {"ISO-8859-8", "ISO-8859-8", true},
    {"WINDOWS-1256", "CP1256", true},
    {"WINDOWS-1257", "CP1257", true},
    {"WINDOWS-1258", "CP1258", true},
    {"TIS-620", "TIS-620", true},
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

// What each kind of host wrote, likeliest first: DOS and Windows their OEM code page (the
// same as the ANSI one for Chinese, Japanese and Korean), Unix its locale's charset.
static const char* const kDosOrder[] = {"CP437", "CP866",  "CP932",  "GB18030", "CP950",
                                        "CP949", "CP1252", "CP1251", "KOI8-R",  "EUC-JP-MS"};
static const char* const kUnixOrder[] = {"CP1252",  "KOI8-R", "CP1251", "EUC-JP-MS", "CP932",
                                         "GB18030", "CP950",  "CP949",  "CP437",     "CP866"};
static const char* const kAnyOrder[] = {"CP932",  "CP437",     "CP1252",  "CP866", "CP1251",
                                        "KOI8-R", "EUC-JP-MS", "GB18030", "CP950", "CP949"};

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

// How plausible a decoded name is. Each character is a letter of a script, a mark, or a
// symbol that names seldom hold; a run of letters is a word, whose letters should be of one
// script, in lower case, upper case or capitalised, and have some vowels.
enum class Script : uint8_t {
	None,
	Latin,
	Greek,
	Cyrillic,
	Hebrew,
	Arabic,
	Thai,
	Han,
	Kana,
	Hangul,
	Wide
};
enum class Kind : uint8_t { Neutral, Letter, Mark, Mild, Strong, Private };

struct CharClass {
	Kind kind;
	Script script = Script::None;
	int8_t upper = 0; // 1 upper case, -1 lower case, 0 neither
	float weight = 1; // a letter's worth: 1 common, less for letters rarely in names
	bool vowel = false;
};

static bool IsCjk(Script s)
{
	return s == Script::Han || s == Script::Kana || s == Script::Hangul || s == Script::Wide;
}

static CharClass Letter(Script script, int upper, float weight = 1, bool vowel = false)
{
	CharClass c{Kind::Letter, script, int8_t(upper), weight, vowel};
	return c;
}

static CharClass Other(Kind kind)
{
	CharClass c{kind};
	return c;
}

static bool LatinVowel(uint32_t cp)
{
	uint32_t l = cp | 0x20;
	if (cp < 0x80)
		return l == 'a' || l == 'e' || l == 'i' || l == 'o' || l == 'u' || l == 'y';
	if (cp >= 0xC0 && cp <= 0xFF) {
		uint32_t b = cp & ~0x20u; // the upper-case row
		return (b >= 0xC0 && b <= 0xC6) || (b >= 0xC8 && b <= 0xCF) || (b >= 0xD2 && b <= 0xD6) ||
		       (b >= 0xD8 && b <= 0xDD) || cp == 0xFF;
	}
	return (cp >= 0x100 && cp <= 0x105) || (cp >= 0x112 && cp <= 0x11B) ||
	       (cp >= 0x128 && cp <= 0x131) || (cp >= 0x14C && cp <= 0x153) ||
	       (cp >= 0x168 && cp <= 0x173) || (cp >= 0x176 && cp <= 0x178);
}

static bool CyrillicVowel(uint32_t cp)
{
	uint32_t l = cp >= 0x410 && cp <= 0x42F   ? cp + 0x20
	             : cp >= 0x400 && cp <= 0x40F ? cp + 0x50
	                                          : cp;
	switch (l) {
	case 0x430:
	case 0x435:
	case 0x438:
	case 0x43E:
	case 0x443:
	case 0x44B:
	case 0x44D:
	case 0x44E:
	case 0x44F:
	case 0x451:
	case 0x454:
	case 0x456:
	case 0x457:
	case 0x45E:
		return true;
	default:
		return false;
	}
}

static CharClass Classify(uint32_t cp)
{
	if (cp < 0x80) {
		if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z')
			return Letter(Script::Latin, cp < 'a' ? 1 : -1, 0, LatinVowel(cp));
		return Other(Kind::Neutral);
	}
	if (cp < 0xC0) {
		switch (cp) {
		case 0xA0:
		case 0xA4:
		case 0xA6:
		case 0xA8:
		case 0xAC:
		case 0xAD:
		case 0xAF:
		case 0xB4:
		case 0xB6:
		case 0xB8:
		case 0xB9:
			return Other(Kind::Strong);
		default:
			return Other(Kind::Mild);
		}
	}
	if (cp < 0x100) {
		if (cp == 0xD7)
			return Other(Kind::Mild);
		if (cp == 0xF7)
			return Other(Kind::Strong);
		// Eth and thorn are Icelandic alone.
		float w = (cp | 0x20) == 0xF0 || (cp | 0x20) == 0xFE ? 0 : 1;
		return Letter(Script::Latin, cp < 0xDF ? 1 : -1, w, LatinVowel(cp));
	}
	if (cp < 0x180) {
		if (cp == 0x138 || cp == 0x149 || cp == 0x17F)
			return Letter(Script::Latin, -1, 0);
		bool even = (cp & 1) == 0;
		bool upper = (cp < 0x138 || (cp >= 0x14A && cp < 0x178)) ? even : cp == 0x178 || !even;
		return Letter(Script::Latin, upper ? 1 : -1, 1, LatinVowel(cp));
	}
	if (cp < 0x250)
		return Letter(Script::Latin, 0, 0);
	if (cp < 0x300)
		return Other(Kind::Strong); // IPA and spacing accents
	if (cp < 0x370)
		return Other(Kind::Mark);
	if (cp >= 0x386 && cp < 0x3D0) {
		if (cp == 0x387)
			return Other(Kind::Mild);
		if (cp == 0x38B || cp == 0x38D || cp == 0x3A2)
			return Other(Kind::Strong);
		return Letter(Script::Greek, cp < 0x3AC && cp != 0x390 ? 1 : -1);
	}
	if (cp >= 0x370 && cp < 0x400)
		return cp >= 0x3D0 ? Letter(Script::Greek, 0, 0) : Other(Kind::Strong);
	if (cp < 0x500) {
		if (cp >= 0x482 && cp < 0x48A)
			return Other(Kind::Strong);
		int upper = cp < 0x430 ? 1 : cp < 0x460 ? -1 : (cp & 1) ? -1 : 1;
		bool common = (cp >= 0x410 && cp < 0x450) || cp == 0x401 || cp == 0x451;
		return Letter(Script::Cyrillic, upper, common ? 1 : 0.5f, CyrillicVowel(cp));
	}
	if (cp >= 0x590 && cp < 0x600) {
		if (cp == 0x5BE || cp == 0x5C0 || cp == 0x5C3 || cp == 0x5C6 || cp == 0x5F3 || cp == 0x5F4)
			return Other(Kind::Mild);
		if (cp < 0x5C8)
			return Other(Kind::Mark);
		if (cp >= 0x5D0 && cp <= 0x5EA)
			return Letter(Script::Hebrew, 0);
		if (cp >= 0x5F0 && cp <= 0x5F2)
			return Letter(Script::Hebrew, 0, 0.5f);
		return Other(Kind::Strong);
	}
	if (cp >= 0x600 && cp < 0x700) {
		if ((cp >= 0x621 && cp <= 0x63A) || (cp >= 0x641 && cp <= 0x64A))
			return Letter(Script::Arabic, 0);
		if ((cp >= 0x64B && cp <= 0x65F) || cp == 0x670)
			return Other(Kind::Mark);
		if (cp >= 0x660 && cp <= 0x669)
			return Other(Kind::Neutral);
		if (cp >= 0x671 && cp != 0x6D4)
			return Letter(Script::Arabic, 0, 0.5f);
		return Other(Kind::Mild);
	}
	if (cp >= 0xE00 && cp < 0xE80) {
		if (cp == 0xE31 || (cp >= 0xE34 && cp <= 0xE3A) || (cp >= 0xE47 && cp <= 0xE4E))
			return Other(Kind::Mark);
		if ((cp >= 0xE01 && cp <= 0xE30) || cp == 0xE32 || cp == 0xE33 ||
		    (cp >= 0xE40 && cp <= 0xE46))
			return Letter(Script::Thai, 0);
		if (cp >= 0xE50 && cp <= 0xE59)
			return Other(Kind::Neutral);
		return Other(Kind::Mild);
	}
	if (cp >= 0x1E00 && cp < 0x1F00)
		return Letter(Script::Latin, (cp & 1) ? -1 : 1);
	if ((cp >= 0x2010 && cp < 0x2028) || (cp >= 0x2030 && cp < 0x205F) ||
	    (cp >= 0x20A0 && cp < 0x20D0))
		return Other(Kind::Mild);
	if (cp == 0x2103 || cp == 0x2116 || (cp >= 0x2150 && cp < 0x2190) ||
	    (cp >= 0x2460 && cp < 0x2500))
		return Other(Kind::Mild);
	if (cp >= 0x3000 && cp < 0x3040) {
		if (cp >= 0x3005 && cp <= 0x3007)
			return Letter(Script::Han, 0);
		return Other(Kind::Neutral);
	}
	if (cp >= 0x3040 && cp < 0x3100) {
		if (cp == 0x30FB)
			return Other(Kind::Neutral);
		return Letter(Script::Kana, 0, cp == 0x309B || cp == 0x309C ? 0.5f : 1);
	}
	if (cp >= 0x3130 && cp < 0x3190)
		return Letter(Script::Hangul, 0, 0);
	if (cp >= 0x3200 && cp < 0x3400)
		return Other(Kind::Mild);
	if ((cp >= 0x3400 && cp < 0x4DC0) || (cp >= 0x4E00 && cp < 0xA000))
		return Letter(Script::Han, 0);
	if (cp >= 0xAC00 && cp <= 0xD7A3)
		return Letter(Script::Hangul, 0);
	if (cp >= 0xE000 && cp < 0xF900)
		return Other(Kind::Private);
	if (cp >= 0xF900 && cp < 0xFB00)
		return Letter(Script::Han, 0, 0);
	if (cp >= 0xFE30 && cp < 0xFE50)
		return Other(Kind::Mild);
	if (cp >= 0xFF00 && cp < 0xFFF0) {
		if ((cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A))
			return Letter(Script::Wide, 0, 0.5f);
		if (cp >= 0xFF66 && cp <= 0xFF9F)
			return Letter(Script::Kana, 0, 0.5f);
		// Halfwidth punctuation is what stray bytes make in Shift_JIS, seldom a name.
		return cp >= 0xFF61 ? Other(Kind::Mild) : Other(Kind::Neutral);
	}
	return Other(Kind::Strong);
}

// Next code point of valid UTF-8 (what iconv made) at *i.
static uint32_t NextCodePoint(const std::string& s, size_t* i)
{
	unsigned char c = s[*i];
	size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
	uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
	for (size_t k = 1; k < len && *i + k < s.size(); k++)
		cp = (cp << 6) | (s[*i + k] & 0x3F);
	*i += len;
	return cp;
}

struct NameScore {
	double score = 0;
	Script script = Script::None; // of most of its letters past ASCII
};

static constexpr unsigned kBit(Script s)
{
	return 1u << unsigned(s);
}

class WordScore
{
public:
	void Add(const CharClass& c, bool ascii)
	{
		if (!ascii) {
			fNonAscii++;
			fWeight += c.weight;
			fScripts |= 1u << unsigned(c.script);
			fCount[unsigned(c.script)]++;
		} else
			fScripts |= 1u << unsigned(Script::Latin);
		if (c.upper != 0) {
			if (fCased > 0 && c.upper != fLastCase)
				fChanges++;
			if (fCased == 0)
				fFirstUpper = c.upper > 0;
			fLastCase = c.upper;
			fCased++;
			fVowels += c.vowel;
		}
	}
	// What the word adds to its name's score.
	double Finish(unsigned* counts)
	{
		double score = 0;
		if (fNonAscii > 0) {
			for (unsigned i = 0; i < kScripts; i++)
				counts[i] += fCount[i];
			unsigned alphabets = fScripts & ~kCjkMask;
			bool mixed = alphabets != 0 && (alphabets & (alphabets - 1)) != 0;
			if (mixed)
				score = -2.0 * fNonAscii;
			else {
				score = fWeight;
				if (alphabets != 0 && (fScripts & kCjkMask) != 0)
					score -= 1;
				// Korean is seldom written with kanji or kana in one word.
				if ((fScripts & kBit(Script::Hangul)) != 0 &&
				    (fScripts & (kBit(Script::Han) | kBit(Script::Kana))) != 0)
					score -= 1;
				// "xx", "XX" and "Xx" are words; "xX" and "XxX" are not, and earn nothing.
				unsigned allowed = fFirstUpper ? 1 : 0;
				if (fChanges > allowed)
					score = -double(fChanges - allowed);
				bool alphabet = (fScripts & ~(kBit(Script::Latin) | kBit(Script::Cyrillic))) == 0;
				if (alphabet && fCased >= 4 && fVowels * 5 < fCased)
					score -= 1;
				// Latin words are mostly plain letters; Cyrillic or Greek bytes read as
				// Latin-1 are accented letters throughout.
				if (fScripts == kBit(Script::Latin) && fNonAscii >= 3 && fNonAscii * 3 > fCased * 2)
					score = -double(fNonAscii);
			}
		}
		*this = WordScore();
		return score;
	}
	bool Empty() const { return fScripts == 0; }

	static const unsigned kScripts = unsigned(Script::Wide) + 1;

private:
	static const unsigned kCjkMask =
	    kBit(Script::Han) | kBit(Script::Kana) | kBit(Script::Hangul) | kBit(Script::Wide);

	unsigned fNonAscii = 0, fCased = 0, fChanges = 0, fVowels = 0;
	unsigned fScripts = 0;
	unsigned fCount[kScripts] = {};
	double fWeight = 0;
	int fLastCase = 0;
	bool fFirstUpper = false;
};

static NameScore ScoreName(const std::string& utf8)
{
	NameScore result;
	WordScore word;
	unsigned counts[WordScore::kScripts] = {};
	bool afterLetter = false;
	for (size_t i = 0; i < utf8.size();) {
		bool ascii = (unsigned char)utf8[i] < 0x80;
		CharClass c = Classify(NextCodePoint(utf8, &i));
		if (c.kind == Kind::Letter) {
			word.Add(c, ascii);
			afterLetter = true;
			continue;
		}
		if (c.kind == Kind::Mark) {
			// A mark belongs to the letter before it; alone it is noise.
			if (!afterLetter)
				result.score -= 3;
			continue;
		}
		afterLetter = false;
		if (!word.Empty())
			result.score += word.Finish(counts);
		if (c.kind == Kind::Mild)
			result.score -= 1;
		else if (c.kind == Kind::Strong)
			result.score -= 3;
		else if (c.kind == Kind::Private)
			result.score -= 5;
	}
	if (!word.Empty())
		result.score += word.Finish(counts);
	unsigned best = 0;
	for (unsigned s = 1; s < WordScore::kScripts; s++)
		if (counts[s] > best) {
			best = counts[s];
			result.script = IsCjk(Script(s)) ? Script::Han : Script(s);
		}
	return result;
}

// Characters a multibyte charset holds that names seldom use, seen in the raw bytes: the
// GBK and UHC extensions beyond GB2312 and KS X 1001, second-level kanji and hanzi. Bytes
// of one CJK charset read in another land there far more often than real names do.
static double RareInCharset(const std::string& charset, const std::string& raw)
{
	bool gb = charset == "GB18030", uhc = charset == "CP949", big5 = charset == "CP950";
	bool sjis = charset == "CP932", euc = charset == "EUC-JP-MS";
	if (!gb && !uhc && !big5 && !sjis && !euc)
		return 0;
	double rare = 0;
	for (size_t i = 0; i < raw.size();) {
		unsigned char lead = raw[i];
		unsigned char trail = i + 1 < raw.size() ? raw[i + 1] : 0;
		if (lead < 0x80 || (sjis && lead >= 0xA1 && lead <= 0xDF)) {
			i++;
			continue;
		}
		if (gb && trail >= 0x30 && trail <= 0x39) {
			rare += 2;
			i += 4;
			continue;
		}
		if (euc && lead == 0x8F) {
			rare += 1;
			i += 3;
			continue;
		}
		if (gb || uhc)
			rare += lead < 0xA1 || trail < 0xA1 ? 1 : gb && lead >= 0xD8 ? 0.5 : 0;
		else if (big5)
			rare += lead >= 0xC9 ? 0.5 : 0;
		else if (sjis)
			rare += (lead >= 0x98 && lead <= 0x9F && (lead > 0x98 || trail >= 0x9F)) ||
			                (lead >= 0xE0 && lead <= 0xEA)
			            ? 0.5
			        : lead >= 0xED ? 1
			                       : 0;
		else if (euc)
			rare += lead >= 0xD0 && lead != 0x8E ? 0.5 : 0;
		i += 2;
	}
	return rare;
}

struct Candidate {
	const char* charset;
	double bonus = 0;
	double score = 0;
	bool holds = true;
};

// At most this many names are scored: enough to judge, however many the archive holds.
static const size_t kSampleNames = 1024;

static std::vector<const std::string*> Sample(const std::vector<const std::string*>& names)
{
	if (names.size() <= kSampleNames)
		return names;
	// The first half in order, the rest spread over the whole archive.
	std::vector<const std::string*> sample(names.begin(), names.begin() + kSampleNames / 2);
	size_t step = names.size() / (kSampleNames / 2);
	for (size_t i = kSampleNames / 2; i < names.size() && sample.size() < kSampleNames; i += step)
		sample.push_back(names[i]);
	return sample;
}

// A valid UTF-8 name whose letters make little sense may be legacy bytes that happen to be
// UTF-8 ("表" in EUC-JP is "ɽ").
static bool Doubtful(const std::string& utf8, NameScore* score = nullptr)
{
	size_t beyond = 0;
	for (unsigned char c : utf8)
		beyond += c >= 0xC0;
	if (beyond == 0)
		return false;
	NameScore s = ScoreName(utf8);
	if (score != nullptr)
		*score = s;
	return s.score < 0.5 * double(beyond);
}

bool IsLikelyUtf8(const std::string& name)
{
	return IsValidUtf8(name) && !Doubtful(name);
}

std::string DecodeUndeclaredName(const std::string& raw, const std::string& charset)
{
	NameScore asUtf8;
	std::string out;
	if (!charset.empty() && IsValidUtf8(raw) && Doubtful(raw, &asUtf8) &&
	    ConvertStrict(charset.c_str(), raw, &out) && ScoreName(out).score > asUtf8.score)
		return out;
	return DecodeNameIn(raw, charset);
}

std::string ChooseNameCharset(const std::vector<std::string>& given, const std::string& locale,
                              NameOrigin origin)
{
	std::vector<const std::string*> names;
	// Names that are UTF-8 with letters past ASCII tell what script the archive is in.
	unsigned utf8Scripts[WordScore::kScripts] = {};
	size_t utf8Seen = 0;
	for (const std::string& name : given) {
		NameScore score;
		if (!IsValidUtf8(name))
			names.push_back(&name);
		else if (utf8Seen < kSampleNames && !Doubtful(name, &score) &&
		         score.script != Script::None) {
			utf8Scripts[unsigned(score.script)]++;
			utf8Seen++;
		}
	}
	if (names.empty())
		return std::string();
	Script utf8Script = Script::None;
	for (unsigned s = 1, best = 0; s < WordScore::kScripts; s++)
		if (utf8Scripts[s] > best) {
			best = utf8Scripts[s];
			utf8Script = Script(s);
		}

	// Every charset worth a look, with what speaks for it beside its score.
	std::vector<Candidate> candidates;
	auto add = [&candidates](const char* charset, double bonus) {
		for (Candidate& c : candidates)
			if (strcmp(c.charset, charset) == 0) {
				c.bonus += bonus;
				return;
			}
		Candidate c;
		c.charset = charset;
		c.bonus = bonus;
		candidates.push_back(c);
	};
	std::string detected = Detect(names);
	for (const Known& k : kKnown)
		if (detected == k.detected)
			add(k.iconv, k.rare ? 1 : 3);
	if (const LocaleCharsets* local = LocaleEntry(locale))
		for (size_t i = 0; i < 3 && local->charsets[i] != nullptr; i++)
			add(local->charsets[i], i == 0 ? 2 : 1.5);
	const char* const* order = origin == NameOrigin::Dos    ? kDosOrder
	                           : origin == NameOrigin::Unix ? kUnixOrder
	                                                        : kAnyOrder;
	const size_t orderSize = sizeof(kAnyOrder) / sizeof(kAnyOrder[0]);
	// The host's order only settles a tie.
	for (size_t i = 0; i < orderSize; i++)
		add(order[i], 0.01 * double(orderSize - i));

	std::vector<const std::string*> sample = Sample(names);
	std::string out;
	for (Candidate& c : candidates) {
		size_t sameScript = 0;
		for (const std::string* name : sample) {
			if (!ConvertStrict(c.charset, *name, &out)) {
				c.holds = false;
				break;
			}
			NameScore s = ScoreName(out);
			c.score += s.score - RareInCharset(c.charset, *name);
			sameScript +=
			    utf8Script != Script::None &&
			    (s.script == utf8Script || (IsCjk(utf8Script) && s.script == Script::Han));
		}
		if (sameScript * 2 > sample.size())
			c.bonus += 3;
	}
	// The best that holds every name; the sample may not have met them all.
	for (;;) {
		Candidate* best = nullptr;
		for (Candidate& c : candidates)
			if (c.holds && (best == nullptr || c.score + c.bonus > best->score + best->bonus))
				best = &c;
		if (best == nullptr)
			return "CP437";
		if (sample.size() == names.size() || HoldsAll(best->charset, names))
			return best->charset;
		best->holds = false;
	}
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

// What archives are written in, by the hosts that write names without a charset.
static const char* const kChoices[] = {"CP932",  "EUC-JP-MS", "CP437",   "CP850",  "CP866",
                                       "CP1251", "KOI8-R",    "CP1252",  "CP1250", "CP852",
                                       "CP737",  "CP1253",    "GB18030", "CP950",  "CP949"};

std::vector<std::string> NameCharsetChoices(const std::string& current)
{
	std::vector<std::string> choices;
	for (const char* charset : kChoices)
		choices.push_back(charset);
	if (!current.empty() && !IsNameCharsetChoice(current))
		choices.insert(choices.begin(), current);
	return choices;
}

bool IsNameCharsetChoice(const std::string& charset)
{
	for (const char* choice : kChoices)
		if (charset == choice)
			return true;
	for (const Known& k : kKnown)
		if (charset == k.iconv)
			return true;
	return false;
}

void KeepCharsetsLoaded()
{
	// libarchive's own readers convert from these (lha and zip in CP932, rar in CP437).
	std::vector<const char*> names = {"CP932",    "CP437",    "EUC-JP-MS", "SHIFT_JIS",
	                                  "UTF-16LE", "UTF-16BE", "UTF-8"};
	for (const Known& k : kKnown)
		names.push_back(k.iconv);
	for (const char* charset : kAnyOrder)
		names.push_back(charset);
	for (const char* charset : kChoices)
		names.push_back(charset);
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
