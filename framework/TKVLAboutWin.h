// The About box window; closing it only hides it.
#ifndef KORVEL_TKVL_ABOUT_WIN_H
#define KORVEL_TKVL_ABOUT_WIN_H

#include "TKVLDlgWin.h"

namespace korvel
{

class TKVLAboutView;

class TKVLAboutWin : public TKVLDlgWin
{
public:
	// A null view makes one of the usual layout.
	TKVLAboutWin(BRect frame, TLang lang, TKVLAboutView* view = NULL);

	virtual bool SetLanguage(TLang lang);
	virtual bool SetAppInfo(const char* name, const char* version, const char* rights);
	virtual void MessageReceived(BMessage* message);

	TKVLAboutView* AboutView() const { return fAboutView; }

private:
	TKVLAboutView* fAboutView;
};

} // namespace korvel

#endif
