// The view's messages, and the files that reach it.
#include "TVArchiverView.h"

#include <Application.h>
#include <ColumnListView.h>
#include <Message.h>
#include <Messenger.h>

#include "MessageCodes.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"

void TVArchiverView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case MSG_DESEL:
		CLView->DeselectAll();
		break;
	case MSG_SEL_ALL:
		CLView->Select(0, CLView->CountItems() - 1, false);
		break;
	case B_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case MSG_MELT_ALL:
		MenuMeltAllClicked();
		break;
	case MSG_MELT_SEL:
		MenuMeltSelClicked();
		break;
	case MSG_BROWSE_FOLDER_SELECTED:
		BrowseFolderSelected(message);
		break;
	case MSG_SAVE:
		MenuSaveClicked(message);
		break;
	case B_SAVE_REQUESTED:
		SaveRequested(message);
		break;
	default:
		TKVLDlgView::MessageReceived(message);
		break;
	}
}

void TVArchiverView::RefsReceived(BMessage* message)
{
	int32 count = 0;
	type_code type;
	if (message->GetInfo(FIELD_REFS, &type, &count) != B_OK)
		return;
	for (int32 i = 0; i < count; i++) {
		entry_ref ref;
		if (message->FindRef(FIELD_REFS, i, &ref) != B_OK)
			continue;
		TNorpaArchiver* archiver = FindMelter(ref);
		if (archiver == NULL)
			continue;
		if (dynamic_cast<TNorpaInternalRawArchiver*>(archiver) != NULL) {
			AddArc(ref, archiver);
			continue;
		}
		if ((CurArcRef.name == NULL || CurArcRef == entry_ref()) && !Changed) {
			if (ref.name == NULL)
				continue;
			SetCurArcverAndArc(archiver, ref);
			AddArc(ref, archiver);
			Changed = false;
			continue;
		}
		SendOpenArcWinRqtd(ref, NULL);
	}
}

void TVArchiverView::SendOpenArcWinRqtd(const entry_ref& ref, TNorpaArchiver* archiver)
{
	BMessage request(MSG_OPEN_ARC_WIN_RQTD);
	request.AddRef(FIELD_ARC_FNAME, &ref);
	request.AddPointer(FIELD_NORPA_ARCHIVER, archiver);
	BMessenger(be_app).SendMessage(&request, (BHandler*)NULL);
}
