// Small steps that the view's source files share.
#ifndef TVARCHIVER_VIEW_SUPPORT_H
#define TVARCHIVER_VIEW_SUPPORT_H

#include <string>

#include <Alert.h>
#include <Entry.h>

#include "AlertUtils.h"
#include "TPasswordDialog.h"
#include "TProgressWindow.h"

namespace view_support
{
// No archive: a reference never set, or one without a name.
inline bool is_empty_ref(const entry_ref& ref)
{
	return ref.name == NULL || ref == entry_ref();
}

// The view's warnings all have the one button "R・了解".
inline void show_warning(const std::string& title, const char* text)
{
	korvel::show_alert(title.c_str(), text, "R・了解", NULL, NULL, -1, B_WARNING_ALERT);
}
// For one operation: the progress window steps aside while the password is asked, and a
// Cancel in the dialog is told by Canceled().
class PasswordScope
{
public:
	PasswordScope(TPasswordDialog* asker, TProgressSession* progress) : fAsker(asker)
	{
		fAsker->ClearCanceled();
		fAsker->SetAskingHook([progress](bool asking) { progress->SetAsking(asking); });
	}
	~PasswordScope() { fAsker->SetAskingHook(nullptr); }
	bool Canceled() const { return fAsker->Canceled(); }

private:
	TPasswordDialog* fAsker;
};
} // namespace view_support

#endif
