// Saving in place, saving in another format, and their temporary folders.
#include "TVArchiverView.h"

#include <Message.h>

void TVArchiverView::MenuSaveClicked(BMessage* message) {}

void TVArchiverView::SaveRequested(BMessage* message) {}

status_t TVArchiverView::SaveArc(entry_ref source, entry_ref target, TNorpaArchiver* targetArchiver)
{
	return B_UNSUPPORTED;
}

std::string TVArchiverView::GenerateTmpFolder()
{
	return std::string();
}

void TVArchiverView::SheltERef(entry_ref* ref) {}
