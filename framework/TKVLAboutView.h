// The About box's view: the application's icon, name, version and rights
// notice above a separator, and an OK button.
#ifndef KORVEL_TKVL_ABOUT_VIEW_H
#define KORVEL_TKVL_ABOUT_VIEW_H

#include <string>

#include "TKVLDlgView.h"

class BBitmap;
class BButton;

namespace korvel
{

class TKVLAboutView : public TKVLDlgView
{
public:
	TKVLAboutView(BRect frame, TLang lang);
	virtual ~TKVLAboutView();

	virtual void MessageReceived(BMessage* message);
	virtual void AttachedToWindow();
	virtual void Draw(BRect updateRect);
	virtual bool SetLanguage(TLang lang);
	virtual void ShortCutDown(long raw_char, long key);

	virtual void ButtonOKClicked();
	virtual bool SetAppInfo(const char* name, const char* version, const char* rights);

	bool SetWinTitle();

private:
	void LoadIcon();

	BBitmap* fIcon;
	TLang fLang;
	bool fLangShown;
	std::string fTitleAffix;
	std::string fOKLabel;
	BButton* fButtonOK;
};

} // namespace korvel

#endif
