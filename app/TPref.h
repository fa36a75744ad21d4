// The preferences: only the interface language.
#ifndef T_PREF_H
#define T_PREF_H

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
};

#endif
