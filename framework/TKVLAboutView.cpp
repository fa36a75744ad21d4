/*
 * Lays out a fixed-size panel and keeps its button label and the window's title in step with the
 * language. The constructor builds the children with empty texts, AttachedToWindow applies the
 * language, and SetAppInfo fills in name, version and rights. Both paths end in SetWinTitle, which
 * reads the name back from its string view. They need a window to lock, so before the view is
 * attached SetLanguage and SetAppInfo return false and change nothing.
 */
#include "TKVLAboutView.h"

#include <string.h>

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <Box.h>
#include <Button.h>
#include <Message.h>
#include <MimeType.h>
#include <Roster.h>
#include <StringView.h>
#include <Window.h>

#include "InterfaceUtils.h"
#include "KVLDefs.h"

namespace korvel
{

namespace
{

const float kViewWidth = 320;
const float kViewHeight = 215;
const BPoint kIconPlace(10, 10);
// BRect edges are inclusive, so 0 to 31 spans the 32 pixels of a B_LARGE_ICON.
const BRect kIconBounds(0, 0, 31, 31);
const uint32 kFollowTopLeft = B_FOLLOW_LEFT | B_FOLLOW_TOP;
const char* const kAppNameView = "StrViewAppName";
const char* const kAppVersionView = "StrViewAppVer";
const char* const kRightsView = "StrViewCright";

// The affix follows the name in Japanese and precedes it in English, so its space belongs to the
// English text: "About " + "Foo".
struct LanguageTexts {
	const char* titleAffix;
	const char* okLabel;
};

// SetLanguage uses the TLang value as the index, so the rows must stay in the order of those
// values.
const LanguageTexts kTexts[] = {
    {"のバージョン情報", "ＯＫ"},
    {"About ", "OK"},
};

BStringView* add_string_view(BView* parent, BRect frame, const char* name)
{
	BStringView* view = new BStringView(frame, name, "", kFollowTopLeft, B_WILL_DRAW);
	view->SetAlignment(B_ALIGN_CENTER);
	parent->AddChild(view);
	return view;
}

// Holds the window's lock for one scope and unlocks only if locking succeeded; a null window
// counts as not locked. Window locks nest within a thread, so SetLanguage can hold one while
// SetWinTitle takes its own.
class WindowLock
{
public:
	WindowLock(BWindow* window) : fWindow(window), fLocked(window != NULL && window->Lock()) {}
	~WindowLock()
	{
		if (fLocked)
			fWindow->Unlock();
	}
	bool IsLocked() const { return fLocked; }

private:
	BWindow* fWindow;
	bool fLocked;
};

} // namespace

TKVLAboutView::TKVLAboutView(BRect frame, TLang lang)
    : TKVLDlgView(frame, "AboutView", B_FOLLOW_NONE, B_WILL_DRAW), fIcon(NULL), fLang(lang),
      fLangShown(false), fButtonOK(NULL)
{
	SetViewColor(216, 216, 216, 255);
	SetLowColor(ViewColor());
	SetDrawingMode(B_OP_ALPHA);
	SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
	// The frame passed in decides only the position, because the children below sit at fixed
	// coordinates. TKVLAboutWin takes its size from the result.
	ResizeTo(kViewWidth, kViewHeight);

	add_string_view(this, BRect(50, 20, 230, 32), kAppNameView);
	add_string_view(this, BRect(240, 20, 310, 32), kAppVersionView);
	add_string_view(this, BRect(10, 50, 310, 62), kRightsView);
	AddChild(new BBox(BRect(0, 75, 320, 76), "BoxSep1", kFollowTopLeft,
	                  B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER));
	fButtonOK = new BButton(BRect(125, 180, 195, 205), "ButtonOK", kTexts[0].okLabel,
	                        new BMessage(KVL_MSG_OK), kFollowTopLeft, B_WILL_DRAW | B_NAVIGABLE);
	AddChild(fButtonOK);
	fButtonOK->MakeDefault(true);
	LoadIcon();
}

TKVLAboutView::~TKVLAboutView()
{
	delete fIcon;
}

void TKVLAboutView::LoadIcon()
{
	fIcon = new BBitmap(kIconBounds, B_CMAP8);
	// Without an icon of its own the application shows none: the bitmap
	// stays transparent, so only the background is drawn there.
	memset(fIcon->Bits(), B_TRANSPARENT_MAGIC_CMAP8, fIcon->BitsLength());
	app_info info;
	if (be_app == NULL || be_app->GetAppInfo(&info) != B_OK)
		return;
	BMimeType(info.signature).GetIcon(fIcon, B_LARGE_ICON);
}

void TKVLAboutView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case KVL_MSG_OK:
	case KVL_MSG_CANCEL:
		ButtonOKClicked();
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}

void TKVLAboutView::AttachedToWindow()
{
	TKVLDlgView::AttachedToWindow();
	fButtonOK->MakeFocus(true);
	// Without this the button would send KVL_MSG_OK to the window, its default target, and not to
	// MessageReceived here.
	fButtonOK->SetTarget(this);
	// The next SetLanguage counts as a change.
	fLangShown = false;
	SetLanguage(fLang);
}

void TKVLAboutView::Draw(BRect)
{
	DrawBitmap(fIcon, kIconPlace);
}

bool TKVLAboutView::SetLanguage(TLang lang)
{
	WindowLock lock(Window());
	if (!lock.IsLocked())
		return false;
	// The reset in AttachedToWindow lets the constructor's language through once, although it
	// equals fLang; after that, repeating the current language returns false.
	if (fLangShown && lang == fLang)
		return false;
	fLang = lang;
	fLangShown = true;
	// Keeps the index inside kTexts. Another value leaves the affix and label as they were, and
	// SetWinTitle then sets an empty title.
	if (lang == LANG_JAPANESE || lang == LANG_ENGLISH) {
		fTitleAffix = kTexts[lang].titleAffix;
		fOKLabel = kTexts[lang].okLabel;
	}
	SetWinTitle();
	fButtonOK->SetLabel(fOKLabel.c_str());
	return true;
}

bool TKVLAboutView::SetAppInfo(const char* name, const char* version, const char* rights)
{
	WindowLock lock(Window());
	if (!lock.IsLocked())
		return false;
	// These casts are unchecked, so each name constant must keep naming a BStringView made in the
	// constructor.
	static_cast<BStringView*>(FindView(kAppNameView))->SetText(name);
	static_cast<BStringView*>(FindView(kAppVersionView))->SetText(version);
	static_cast<BStringView*>(FindView(kRightsView))->SetText(rights);
	// The title contains the name, so this has to come after the name view is updated.
	SetWinTitle();
	return true;
}

bool TKVLAboutView::SetWinTitle()
{
	BWindow* window = Window();
	WindowLock lock(window);
	if (!lock.IsLocked())
		return false;
	const char* name = static_cast<BStringView*>(FindView(kAppNameView))->Text();
	std::string title;
	if (fLang == LANG_JAPANESE)
		title = std::string(name) + fTitleAffix;
	else if (fLang == LANG_ENGLISH)
		title = fTitleAffix + name;
	window->SetTitle(title.c_str());
	return true;
}

void TKVLAboutView::ButtonOKClicked()
{
	// Hiding keeps the window and its texts, ready to be shown again.
	if (Window() != NULL)
		Window()->Hide();
}

void TKVLAboutView::ShortCutDown(long raw_char, long key)
{
	// The Japanese label is in full-width letters, whose first byte is not 'o', so the base
	// class's label search would not find it. Escape also presses OK.
	if (raw_char == B_ESCAPE || raw_char == 'o') {
		click_button(fButtonOK);
		return;
	}
	TKVLDlgView::ShortCutDown(raw_char, key);
}

} // namespace korvel
