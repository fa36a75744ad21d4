// One entry of an archive view: where it came from and what the archiver
// said about it. A plain record, copied by value.
#ifndef T_ITEM_INFO_H
#define T_ITEM_INFO_H

#include <SupportDefs.h>

#include "TIndividualInfo.h"

struct TItemInfo {
	TItemInfo();

	// True for an entry an add-on read from an archive, false for a plain file.
	bool mIsArcEntry;
	// The plain file's full path; empty for an archive entry.
	char mFilePath[B_FILE_NAME_LENGTH];
	TIndividualInfo mInfo;
};

#endif
