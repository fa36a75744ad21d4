// The files that reach the view.
#include "TVArchiverView.h"

#include <Application.h>
#include <ColumnListView.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>

#include <sys/stat.h>

#include "MessageCodes.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"
#include "TVArchiverViewSupport.h"

// Each reference is decided by itself, so one message may mix cases: a file whose archiver is the
// raw one joins the listing, another archive opens here while the view is empty and unchanged, and
// otherwise it goes to the application. A reference that can't be read or has no archiver is
// skipped, and the loop goes on.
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
		// A folder (not a link to one) adds what is below it.
		BPath path(&ref);
		struct stat st;
		if (path.InitCheck() == B_OK && lstat(path.Path(), &st) == 0 && S_ISDIR(st.st_mode)) {
			AddFolder(ref);
			continue;
		}
		TNorpaArchiver* archiver = FindMelter(ref);
		if (archiver == NULL)
			continue;
		if (dynamic_cast<TNorpaInternalRawArchiver*>(archiver) != NULL) {
			AddArc(ref, archiver);
			continue;
		}
		if (view_support::is_empty_ref(CurArcRef) && !Changed) {
			if (ref.name == NULL)
				continue;
			SetCurArcverAndArc(archiver, ref);
			AddArc(ref, archiver);
			// Opening an archive into an empty view is no edit, so the flag is cleared after
			// AddArc, whatever that left in it.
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
