/*
 * Wraps an about view in a titled window of fixed size and hands language and application details
 * straight to it, returning the view's own answer.
 */
#include "TKVLAboutWin.h"

#include <InterfaceDefs.h>

#include "TKVLAboutView.h"

namespace korvel
{

TKVLAboutWin::TKVLAboutWin(BRect frame, TLang lang, TKVLAboutView* view)
    : TKVLDlgWin(frame, "", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE)
{
	fAboutView = view != NULL ? view : new TKVLAboutView(frame.OffsetToCopy(0, 0), lang);
	BRect viewFrame = fAboutView->Frame();
	// The view decides the size, not frame. Its right and bottom edges serve as width and height,
	// which fits a view placed at 0, 0.
	ResizeTo(viewFrame.right, viewFrame.bottom);
	AddMainChild(fAboutView);
}

bool TKVLAboutWin::SetLanguage(TLang lang)
{
	return fAboutView->SetLanguage(lang);
}

bool TKVLAboutWin::SetAppInfo(const char* name, const char* version, const char* rights)
{
	return fAboutView->SetAppInfo(name, version, rights);
}

void TKVLAboutWin::MessageReceived(BMessage* message)
{
	TKVLDlgWin::MessageReceived(message);
}

} // namespace korvel
