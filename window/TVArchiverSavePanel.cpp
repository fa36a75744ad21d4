#include "TVArchiverSavePanel.h"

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
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"

namespace
{
const char* const kFieldArchiver = "NorpaArchiver";
const char* const kFieldFormat = "OutFmt";
const char* const kFieldExtension = "Extension";
} // namespace

TVArchiverSavePanel::TVArchiverSavePanel(BMessenger* target,
                                         const std::vector<TNorpaArchiver*>* archivers)
    : BFilePanel(B_SAVE_PANEL, target, NULL, 0, false, NULL, NULL, false, true), mMFieldTgtArc(NULL)
{
	BWindow* window = Window();
	if (window == NULL || !window->Lock())
		return;

	BView* background = window->ChildAt(0);
	BView* nameBox = background != NULL ? background->FindView("text view") : NULL;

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
		window->RemoveChild(background);
		background->ResizeTo(background->Bounds().Width(), mMFieldTgtArc->Frame().bottom + 5);
		window->ResizeTo(background->Frame().Width(), background->Frame().Height());
		window->AddChild(background);
		window->ResizeTo(window->Bounds().Width(), oldHeight);
	}
	if (nameBox != NULL)
		nameBox->MakeFocus(true);

	SetMFieldTgtArcLabel("保存（圧縮）形式：");
	SetMFieldTgtArcMItem(archivers);
	if (menu->CountItems() > 0)
		menu->ItemAt(0)->SetMarked(true);

	window->Unlock();
}

TVArchiverSavePanel::~TVArchiverSavePanel() {}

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
			BMessage* itemMessage = new BMessage((uint32)0);
			itemMessage->AddPointer(kFieldArchiver, archiver);
			itemMessage->AddData(kFieldFormat, B_RAW_TYPE, &format, sizeof(format), true, 1);
			if (extension[0] != '\0') {
				itemMessage->AddString(kFieldExtension, extension);
				label << " (" << extension << ")";
			}
			menu->AddItem(new BMenuItem(label.String(), itemMessage));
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
	out[0] = '\0';
	// The record's MIME field need not be terminated within its bounds.
	char type[sizeof(format.MIME) + 1];
	memcpy(type, format.MIME, sizeof(format.MIME));
	type[sizeof(format.MIME)] = '\0';
	BMimeType mime;
	if (mime.SetTo(type) != B_OK)
		return;
	BMessage extensions;
	const char* first = NULL;
	if (mime.GetFileExtensions(&extensions) != B_OK ||
	    extensions.FindString("extensions", &first) != B_OK || first == NULL)
		return;
	strncpy(out, first, B_MIME_TYPE_LENGTH - 1);
	out[B_MIME_TYPE_LENGTH - 1] = '\0';
}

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
