// libarchive converts names through the thread's locale; make that UTF-8 for a call.
#ifndef NORPA_LOCALE_H
#define NORPA_LOCALE_H

#include <locale.h>

namespace norpa
{

class Utf8LocaleScope
{
public:
	Utf8LocaleScope()
	{
		static locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", (locale_t)0);
		fOld = utf8 != (locale_t)0 ? uselocale(utf8) : (locale_t)0;
	}
	~Utf8LocaleScope()
	{
		if (fOld != (locale_t)0)
			uselocale(fOld);
	}
	Utf8LocaleScope(const Utf8LocaleScope&) = delete;
	Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
	locale_t fOld;
};

} // namespace norpa

#endif
