// Message codes and texts of the file panel's window.
#ifndef _PANEL_DEFS_H
#define _PANEL_DEFS_H

#include <SupportDefs.h>

namespace BPrivate
{

enum {
	kMsgPanelAccept = 'fpAc',
	kMsgPanelCancel = 'fpCn',
	kMsgPanelUp = 'fpUp',
	kMsgPanelHome = 'fpHm',
	kMsgPanelHidden = 'fpHd',
	kMsgPanelEnter = 'fpEn',
	kMsgPanelNameEdited = 'fpNm',
	kMsgPanelSelected = 'fpSl',
	kMsgPanelInvoked = 'fpIv',
	kMsgPanelReplace = 'fpRp'
};

// View names, for subclasses and tests.
extern const char* const kPanelBackgroundName;
extern const char* const kPanelNameBoxName;
extern const char* const kPanelPathBoxName;
extern const char* const kPanelListName;
extern const char* const kPanelDefaultButtonName;
extern const char* const kPanelCancelButtonName;
extern const char* const kPanelUpButtonName;
extern const char* const kPanelHomeButtonName;
extern const char* const kPanelHiddenBoxName;

} // namespace BPrivate

#endif
