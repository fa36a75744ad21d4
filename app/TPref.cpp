#include "TPref.h"

#include "AppIdentity.h"

TPref::TPref() : Language(LANG_JAPANESE), AuthorWebURL(gAuthorWebDefault) {}

TPref::~TPref() = default;

bool TPref::Archive(BMessage* msg)
{
	bool ok = korvel::TArchivable::Archive(msg);
	return msg->AddInt32("_pLg", Language) == B_OK &&
	       msg->AddString("_pWeb", AuthorWebURL.c_str()) == B_OK && ok;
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
	// The address is optional in the file: older files have none.
	std::string url;
	if (FindString(msg, "_pWeb", url) == B_OK && !url.empty())
		AuthorWebURL = url;
	return ok && found;
}
