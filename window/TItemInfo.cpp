#include "TItemInfo.h"

TItemInfo::TItemInfo() : mIsArcEntry(false)
{
	mFilePath[0] = '\0';
}
