#include "TPref.h"

#include "AppIdentity.h"

namespace
{

bool is_web_address(const std::string& url)
{
	for (const char* scheme : {"https://", "http://"}) {
		if (url.rfind(scheme, 0) == 0 && url.size() > std::string(scheme).size())
			return url.find_first_of(" \t\r\n") == std::string::npos;
	}
	return false;
}

} // namespace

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
	// The address is optional in the file: older files have none. Only web
	// addresses are taken: the text goes to the browser as an argument.
	std::string url;
	if (FindString(msg, "_pWeb", url) == B_OK && is_web_address(url))
		AuthorWebURL = url;
	return ok && found;
}
