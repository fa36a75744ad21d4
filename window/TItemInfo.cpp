/*
 * A new record starts as a plain file's, with mIsArcEntry false.
 */
#include "TItemInfo.h"

TItemInfo::TItemInfo() : mIsArcEntry(false) {}
