// The dialog view base: Control plus the first letter of a control's label
// activates that control; Enter presses the focused or default button.
#ifndef KORVEL_TKVL_DLG_VIEW_H
#define KORVEL_TKVL_DLG_VIEW_H

#include "TKVLView.h"
#include "TLang.h"

namespace korvel
{

class TKVLDlgView : public TKVLView
{
public:
	TKVLDlgView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	TKVLDlgView(BMessage* archive);

	virtual bool SetLanguage(TLang lang);
	// Every key that the dialog window's filter sent to the window.
	virtual void ShortCutDown(long raw_char, long key);

	// Depth first over parent's children; the first control whose label
	// letter is ch wins.
	bool ApplyCharShortCut(BView* parent, long ch, long key);
};

} // namespace korvel

#endif
