// One entry of an archive view: where it came from and what the archiver
// said about it. Copied by value.
#ifndef T_ITEM_INFO_H
#define T_ITEM_INFO_H

#include <SupportDefs.h>

#include "TIndividualInfo.h"
#include "TPlainFilePath.h"

struct TItemInfo {
	TItemInfo();

	// True for an entry an add-on read from an archive, false for a plain file.
	bool mIsArcEntry;
	// The plain file's full path; empty for an archive entry. Not a fixed
	// field: a million archive entries would carry a million empty ones.
	TPlainFilePath mFilePath;
	TIndividualInfo mInfo;
};

#endif
