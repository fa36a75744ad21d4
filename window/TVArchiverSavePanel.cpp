/*
 * Adds a format menu to the platform's save panel and keeps the typed name's suffix in step with
 * it. Each menu item carries a message holding its archiver and a copy of its format record, so
 * the marked item is the only record of the current choice. A handler on the panel's window hears
 * a new choice and has the panel rewrite the name, while the save hook copies the marked item's
 * fields into the outgoing message. The constructor needs the window's lock; if it gets none, the
 * field stays NULL and the methods that use it check for that.
 */
#include "TVArchiverSavePanel.h"

#include <algorithm>
#include <cstring>

#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <MimeType.h>
#include <PopUpMenu.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include "InterfaceUtils.h"
#include "SaveName.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"

namespace
{
const char* const kFieldArchiver = "NorpaArchiver";
const char* const kFieldFormat = "OutFmt";
const char* const kFieldExtension = "Extension";
const uint32 kMsgFormatChosen = 'sfmt';

// Hears the format menu's items on the panel's window.
class FormatWatcher : public BHandler
{
public:
	// The panel is borrowed, and it also owns this handler, so the pointer stays good as long as
	// the handler lives.
	explicit FormatWatcher(TVArchiverSavePanel* panel) : BHandler("FormatWatcher"), fPanel(panel) {}
	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgFormatChosen:
			fPanel->FormatChosen();
			break;
		default:
			BHandler::MessageReceived(message);
			break;
		}
	}

private:
	TVArchiverSavePanel* fPanel;
};

std::string mime_of(const translation_format& format)
{
	// The record's MIME field need not be terminated within its bounds.
	return std::string(format.MIME, strnlen(format.MIME, sizeof(format.MIME)));
}

// Copies the record out, because the pointer FindData gives belongs to the item's message. False,
// with the output untouched, for no item, no message or data of another size.
bool format_of(BMenuItem* item, translation_format* format)
{
	const void* data = NULL;
	ssize_t size = 0;
	if (item == NULL || item->Message() == NULL ||
	    item->Message()->FindData(kFieldFormat, B_RAW_TYPE, &data, &size) != B_OK ||
	    size != (ssize_t)sizeof(translation_format))
		return false;
	memcpy(format, data, sizeof(*format));
	return true;
}
} // namespace

TVArchiverSavePanel::TVArchiverSavePanel(BMessenger* target,
                                         const std::vector<TNorpaArchiver*>* archivers)
    : BFilePanel(B_SAVE_PANEL, target, NULL, 0, false, NULL, NULL, false, true),
      mMFieldTgtArc(NULL), mFormatWatcher(NULL)
{
	BWindow* window = Window();
	if (window == NULL || !window->Lock())
		return;
	// As a handler of the panel's window it runs on that window's thread with the window locked,
	// which is what FormatChosen needs.
	mFormatWatcher = new FormatWatcher(this);
	window->AddHandler(mFormatWatcher);

	BView* background = window->ChildAt(0);
	BView* nameBox = background != NULL ? background->FindView("text view") : NULL;

	// Radio mode marks an invoked item and unmarks the others, so FindMarked gives the current
	// choice; the title shows that item's label.
	BPopUpMenu* menu = new BPopUpMenu("(None)", true, true);
	mMFieldTgtArc = new BMenuField(BRect(0, 0, 100, 5), "MFieldTgtArc", "", menu, B_FOLLOW_BOTTOM,
	                               B_WILL_DRAW | B_NAVIGABLE);
	if (background != NULL) {
		BRect nameFrame = nameBox != NULL ? nameBox->Frame() : background->Bounds();
		mMFieldTgtArc->MoveTo(10, nameFrame.bottom + 5);
		background->AddChild(mMFieldTgtArc);

		// Grow the background below the new field, then give the window its
		// old height back: the bottom-anchored views, the field among them,
		// move up together and nothing is cut off.
		float oldHeight = window->Bounds().Height();
		// While detached, the background doesn't follow the window's resizing. With an old height
		// of 300 and a field ending at 320, both grow to 325; once reattached, the window shrinks
		// by 25 and the bottom-anchored views move up by 25.
		window->RemoveChild(background);
		background->ResizeTo(background->Bounds().Width(), mMFieldTgtArc->Frame().bottom + 5);
		window->ResizeTo(background->Frame().Width(), background->Frame().Height());
		window->AddChild(background);
		window->ResizeTo(window->Bounds().Width(), oldHeight);
	}
	if (nameBox != NULL)
		nameBox->MakeFocus(true);

	SetMFieldTgtArcLabel("保存（圧縮）形式：");
	// Comes after the watcher and the field exist: the items are targeted at the one and added to
	// the other's menu.
	SetMFieldTgtArcMItem(archivers);
	if (menu->CountItems() > 0)
		menu->ItemAt(0)->SetMarked(true);
	// Wide enough for the longest format name, so the chosen one shows whole.
	float width = 0;
	mMFieldTgtArc->GetPreferredSize(&width, NULL);
	// Keeps room for the menu's title even when no archiver offered a format.
	width = std::max(width, mMFieldTgtArc->Divider() + mMFieldTgtArc->StringWidth("(None)") + 30);
	mMFieldTgtArc->ResizeTo(width, mMFieldTgtArc->Bounds().Height());

	window->Unlock();
}

TVArchiverSavePanel::~TVArchiverSavePanel()
{
	// The watcher must leave the window before it is deleted, or the window would keep a dangling
	// handler. Taking the lock also waits for a message it is still handling.
	BWindow* window = Window();
	if (mFormatWatcher != NULL && window != NULL && window->Lock()) {
		window->RemoveHandler(mFormatWatcher);
		window->Unlock();
	}
	delete mFormatWatcher;
}

// Appends, so a second call adds to the items and suffixes already there. The items hold plain
// archiver pointers, so the archivers must outlive them.
void TVArchiverSavePanel::SetMFieldTgtArcMItem(const std::vector<TNorpaArchiver*>* archivers)
{
	if (archivers == NULL || mMFieldTgtArc == NULL)
		return;
	BMenu* menu = mMFieldTgtArc->Menu();
	for (TNorpaArchiver* archiver : *archivers) {
		if (archiver == NULL || dynamic_cast<TNorpaInternalRawArchiver*>(archiver) != NULL)
			continue;
		int32 count = 0;
		const translation_format* formats = archiver->OutputFormats(&count);
		for (int32 i = 0; formats != NULL && i < count; i++) {
			const translation_format& format = formats[i];
			if (format.group == B_TRANSLATOR_BITMAP)
				continue;
			BString label(format.name);
			char extension[B_MIME_TYPE_LENGTH];
			GetExt(format, extension);
			BMessage* itemMessage = new BMessage(kMsgFormatChosen);
			itemMessage->AddPointer(kFieldArchiver, archiver);
			// AddData copies the bytes, so the item doesn't depend on the archiver's format array
			// afterwards.
			itemMessage->AddData(kFieldFormat, B_RAW_TYPE, &format, sizeof(format), true, 1);
			if (extension[0] != '\0') {
				itemMessage->AddString(kFieldExtension, extension);
				// A format named "Foo" whose first suffix is "foo" reads "Foo (foo)".
				label << " (" << extension << ")";
			}
			BMenuItem* item = new BMenuItem(label.String(), itemMessage);
			if (mFormatWatcher != NULL)
				item->SetTarget(mFormatWatcher);
			menu->AddItem(item);
			// All of a format's suffixes are gathered, not just the labelled one, so that a name
			// with an alternative suffix is recognised too. Formats may share a suffix; duplicates
			// are kept.
			for (const std::string& suffix : Extensions(format))
				mKnownSuffixes.push_back(suffix);
		}
	}
}

void TVArchiverSavePanel::SetMFieldTgtArcLabel(const char* label)
{
	if (mMFieldTgtArc == NULL)
		return;
	mMFieldTgtArc->SetLabel(label);
	korvel::adjust_mfield_width(mMFieldTgtArc);
}

void TVArchiverSavePanel::GetExt(const translation_format& format, char* out)
{
	std::vector<std::string> extensions = Extensions(format);
	std::string first = extensions.empty() ? std::string() : extensions.front();
	// strncpy adds no terminator when the source fills the count, hence the explicit one in the
	// last byte.
	strncpy(out, first.c_str(), B_MIME_TYPE_LENGTH - 1);
	out[B_MIME_TYPE_LENGTH - 1] = '\0';
}

// Asks the platform's MIME database, so the result depends on what is registered there; an invalid
// or unregistered type gives an empty list.
std::vector<std::string> TVArchiverSavePanel::Extensions(const translation_format& format)
{
	std::vector<std::string> extensions;
	BMimeType mime;
	BMessage found;
	if (mime.SetTo(mime_of(format).c_str()) != B_OK || mime.GetFileExtensions(&found) != B_OK)
		return extensions;
	const char* extension = NULL;
	for (int32 i = 0; found.FindString("extensions", i, &extension) == B_OK; i++) {
		if (extension != NULL && extension[0] != '\0')
			extensions.push_back(extension);
	}
	return extensions;
}

std::vector<std::string> TVArchiverSavePanel::MarkedExtensions() const
{
	translation_format format;
	if (mMFieldTgtArc == NULL || !format_of(mMFieldTgtArc->Menu()->FindMarked(), &format))
		return std::vector<std::string>();
	return Extensions(format);
}

void TVArchiverSavePanel::CompleteSaveName(BString* name)
{
	if (name == NULL)
		return;
	name->SetTo(save_name::with_suffix(name->String(), MarkedExtensions()).c_str());
}

// Takes the window's lock itself, unlike FormatChosen, so it can be called from another thread.
// NULL counts as an empty name.
void TVArchiverSavePanel::StartFromName(const char* archiveName)
{
	BWindow* window = Window();
	if (window == NULL || !window->Lock())
		return;
	std::string name = archiveName != NULL ? archiveName : "";
	SetSaveText(save_name::switch_suffix(name, mKnownSuffixes, MarkedExtensions()).c_str());
	window->Unlock();
}

// Works from the text now in the box, so a name the user has edited is kept apart from its suffix.
void TVArchiverSavePanel::FormatChosen()
{
	BWindow* window = Window();
	BView* background = window != NULL ? window->ChildAt(0) : NULL;
	BTextControl* nameBox =
	    background != NULL ? dynamic_cast<BTextControl*>(background->FindView("text view")) : NULL;
	if (nameBox == NULL || nameBox->Text() == NULL)
		return;
	SetSaveText(
	    save_name::switch_suffix(nameBox->Text(), mKnownSuffixes, MarkedExtensions()).c_str());
}

// Without a marked item the message still goes out, just without the two extra fields, so a
// receiver must check for them.
void TVArchiverSavePanel::SendMessage(const BMessenger* target, BMessage* msg)
{
	BMenuItem* marked = mMFieldTgtArc != NULL ? mMFieldTgtArc->Menu()->FindMarked() : NULL;
	if (marked != NULL && marked->Message() != NULL && msg != NULL) {
		BMessage* itemMessage = marked->Message();
		void* archiver = NULL;
		const void* format = NULL;
		ssize_t size = 0;
		if (itemMessage->FindPointer(kFieldArchiver, &archiver) == B_OK)
			msg->AddPointer(kFieldArchiver, archiver);
		if (itemMessage->FindData(kFieldFormat, B_RAW_TYPE, &format, &size) == B_OK)
			msg->AddData(kFieldFormat, B_RAW_TYPE, format, size, true, 1);
	}
	BFilePanel::SendMessage(target, msg);
}
