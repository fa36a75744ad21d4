// The application base: routes the framework's help, web-page and language
// messages to hooks.
#ifndef KORVEL_TKVL_APP_H
#define KORVEL_TKVL_APP_H

#include <Application.h>

namespace korvel
{

class TKVLApp : public BApplication
{
public:
	TKVLApp(const char* signature);

	virtual void MessageReceived(BMessage* message);

	virtual void LanguageChanged(BMessage* message);
	virtual void MenuAuthorWebClicked();
	virtual void MenuHelpClicked();
};

} // namespace korvel

#endif
