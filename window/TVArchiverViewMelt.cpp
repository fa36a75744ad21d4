// Extraction: the destination folder and melting all or the selected entries.
#include "TVArchiverView.h"

#include <Message.h>

void TVArchiverView::BrowseFolderSelected(BMessage* message) {}

bool TVArchiverView::CheckMeltEnv()
{
	return false;
}

void TVArchiverView::MenuMeltAllClicked() {}

void TVArchiverView::MenuMeltSelClicked() {}
