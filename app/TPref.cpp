#include "TPref.h"

TPref::TPref() : Language(LANG_JAPANESE) {}

TPref::~TPref() = default;

bool TPref::Archive(BMessage* msg)
{
	bool ok = korvel::TArchivable::Archive(msg);
	return msg->AddInt32("_pLg", Language) == B_OK && ok;
}

bool TPref::Unarchive(const BMessage& msg)
{
	bool ok = korvel::TArchivable::Unarchive(msg);
	int32 language = Language;
	bool found = FindInt32(msg, "_pLg", language) == B_OK;
	// Only the two known languages exist; anything else starts in Japanese.
	if (language != LANG_JAPANESE && language != LANG_ENGLISH)
		language = LANG_JAPANESE;
	Language = (TLang)language;
	return ok && found;
}
