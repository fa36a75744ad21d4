// The reader's mbrtowc answers as glibc's own does, for every sequence of up to three bytes
// and the four-byte ones around the edges, in a UTF-8 locale and in others.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <locale.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "Mbrtowc.h"

extern "C" size_t __mbrtowc(wchar_t* pwc, const char* s, size_t n, mbstate_t* ps);

namespace
{

struct Answer {
	size_t result;
	wchar_t wc;
	int error;
	bool initial;
};

Answer Ask(bool ours, const unsigned char* s, size_t n)
{
	mbstate_t state;
	memset(&state, 0, sizeof(state));
	Answer a{0, L'\0', 0, false};
	wchar_t wc = L'?';
	errno = 0;
	a.result = ours ? mbrtowc(&wc, reinterpret_cast<const char*>(s), n, &state)
	                : __mbrtowc(&wc, reinterpret_cast<const char*>(s), n, &state);
	a.error = errno;
	a.wc = a.result <= 4 ? wc : L'\0';
	a.initial = mbsinit(&state) != 0;
	return a;
}

// Every byte sequence of length 1 to 3, then a sweep of four-byte ones: ours against glibc's,
// with n the sequence's length and one byte short of it.
size_t CompareAll()
{
	size_t differences = 0;
	auto check = [&](const unsigned char* s, size_t n) {
		for (size_t given = n; given + 1 >= n && given > 0; given--) {
			Answer mine = Ask(true, s, given), theirs = Ask(false, s, given);
			if (mine.result != theirs.result || mine.wc != theirs.wc ||
			    mine.error != theirs.error || mine.initial != theirs.initial) {
				if (differences++ < 5)
					ADD_FAILURE() << "bytes " << std::hex << int(s[0]) << " " << int(s[1]) << " "
					              << int(s[2]) << " " << int(s[3]) << " n=" << given << ": ours "
					              << mine.result << " glibc " << theirs.result;
			}
			if (given == 1)
				break;
		}
	};
	unsigned char s[4] = {0, 0, 0, 0};
	for (unsigned a = 0; a < 256; a++) {
		s[0] = (unsigned char)a;
		check(s, 1);
		for (unsigned b = 0; b < 256; b++) {
			s[1] = (unsigned char)b;
			check(s, 2);
			if (a < 0xE0 || a > 0xEF)
				continue; // only a three-byte lead reads a third byte
			for (unsigned c = 0; c < 256; c++) {
				s[2] = (unsigned char)c;
				check(s, 3);
			}
		}
	}
	const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90,
	                               0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
	for (unsigned a = 0xF0; a < 0x100; a++)
		for (unsigned b = 0x80; b < 0xC0; b++)
			for (unsigned char c : edges)
				for (unsigned char d : edges) {
					unsigned char t[4] = {(unsigned char)a, (unsigned char)b, c, d};
					check(t, 4);
				}
	return differences;
}

class LocaleScope
{
public:
	explicit LocaleScope(const char* name) : fLocale(newlocale(LC_ALL_MASK, name, (locale_t)0))
	{
		fOld = fLocale != (locale_t)0 ? uselocale(fLocale) : (locale_t)0;
	}
	~LocaleScope()
	{
		if (fOld != (locale_t)0)
			uselocale(fOld);
		if (fLocale != (locale_t)0)
			freelocale(fLocale);
	}
	bool Ok() const { return fLocale != (locale_t)0; }

private:
	locale_t fLocale, fOld;
};

} // namespace

TEST(Mbrtowc, AnswersAsGlibcInUtf8)
{
	LocaleScope utf8("C.UTF-8");
	ASSERT_TRUE(utf8.Ok());
	EXPECT_EQ(CompareAll(), 0u);
}

TEST(Mbrtowc, IsTheOneLibrariesCall)
{
	// libarchive looks the name up at run time: it must find this one, not glibc's.
	void* found = dlsym(RTLD_DEFAULT, "mbrtowc");
	EXPECT_EQ(found, reinterpret_cast<void*>(&mbrtowc));
	EXPECT_NE(found, reinterpret_cast<void*>(&__mbrtowc));
}

TEST(Mbrtowc, AnswersAsGlibcInTheCLocale)
{
	LocaleScope c("C");
	ASSERT_TRUE(c.Ok());
	EXPECT_EQ(CompareAll(), 0u);
}

TEST(Mbrtowc, AnswersAsGlibcInEucJp)
{
	// A multibyte charset of its own, where glibc's decoder must be the one that answers.
	LocaleScope jp("ja_JP.EUC-JP");
	if (!jp.Ok())
		GTEST_SKIP() << "no EUC-JP locale here";
	EXPECT_EQ(CompareAll(), 0u);
}

TEST(Mbrtowc, ACharacterCutShortGoesOnFromItsState)
{
	LocaleScope utf8("C.UTF-8");
	ASSERT_TRUE(utf8.Ok());
	const char euro[] = "\xE2\x82\xAC";
	mbstate_t state;
	memset(&state, 0, sizeof(state));
	wchar_t wc = 0;
	EXPECT_EQ(mbrtowc(&wc, euro, 1, &state), size_t(-2));
	EXPECT_EQ(mbrtowc(&wc, euro + 1, 2, &state), 2u);
	EXPECT_EQ(wc, L'\u20AC');
	EXPECT_TRUE(mbsinit(&state));
	// Without a state of the caller's, and with no bytes, glibc's own answers.
	EXPECT_EQ(mbrtowc(&wc, "A", 1, nullptr), 1u);
	EXPECT_EQ(wc, L'A');
	EXPECT_EQ(mbrtowc(nullptr, nullptr, 0, &state), 0u);
	EXPECT_EQ(mbrtowc(&wc, euro, 0, &state), size_t(-2));
}

TEST(Mbrtowc, DecodesWholeCharactersOnly)
{
	struct {
		std::string bytes;
		size_t length;
		wchar_t value;
	} cases[] = {{"A", 1, L'A'},
	             {"\xC3\xA9", 2, L'\u00E9'},
	             {"\xE6\x97\xA5", 3, L'\u65E5'},
	             {"\xF0\x9F\x98\x80", 4, wchar_t(0x1F600)},
	             {"\xC0\x80", 0, 0},         // overlong
	             {"\xED\xA0\x80", 0, 0},     // a surrogate
	             {"\xF4\x90\x80\x80", 0, 0}, // past U+10FFFF
	             {"\xE6\x97", 0, 0},         // cut short
	             {"\x80", 0, 0}};
	for (const auto& c : cases) {
		wchar_t wc = 0;
		EXPECT_EQ(norpa::DecodeUtf8Char(reinterpret_cast<const unsigned char*>(c.bytes.data()),
		                                c.bytes.size(), &wc),
		          c.length)
		    << c.bytes;
		if (c.length != 0) {
			EXPECT_EQ(wc, c.value);
		}
	}
}
