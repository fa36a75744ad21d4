/*
 * Turns three message codes into calls of virtual hooks, which do nothing until a subclass
 * overrides them; other codes go on to BApplication.
 */
#include "TKVLApp.h"

#include <Message.h>

#include "KVLDefs.h"

namespace korvel
{

TKVLApp::TKVLApp(const char* signature) : BApplication(signature) {}

void TKVLApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case KVL_MSG_LANGUAGE_CHANGED:
		// The looper deletes the message after dispatch, so an override that needs it later must
		// copy it.
		LanguageChanged(message);
		break;
	case KVL_MSG_AUTHOR_WEB:
		MenuAuthorWebClicked();
		break;
	case KVL_MSG_HELP:
		MenuHelpClicked();
		break;
	default:
		BApplication::MessageReceived(message);
		break;
	}
}

void TKVLApp::LanguageChanged(BMessage*) {}
void TKVLApp::MenuAuthorWebClicked() {}
void TKVLApp::MenuHelpClicked() {}

} // namespace korvel
