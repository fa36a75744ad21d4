// The preferences: the interface language and the maker's web page.
#ifndef T_PREF_H
#define T_PREF_H

#include <string>

#include <TArchivable.h>
#include <TLang.h>

class TPref : public korvel::TArchivable
{
public:
	TPref();
	~TPref() override;

	bool Archive(BMessage* msg) override;
	bool Unarchive(const BMessage& msg) override;

	TLang Language;
	// Opened by "J・作者のホームページへ"; an empty stored text keeps the default.
	std::string AuthorWebURL;
};

#endif
