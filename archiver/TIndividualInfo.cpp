#include "TIndividualInfo.h"

#include <stdint.h>
#include <string.h>

TIndividualInfo::TIndividualInfo()
    : mExtra1(0), mExtra2(66), mAccessTime(0), mCreationTime(0), mModificationTime(0),
      mCompressedSize(-1), mSize(-1)
{
	// Whole fields cleared: the record is copied byte for byte.
	memset(mPath, 0, sizeof(mPath));
	memset(mMethod, 0, sizeof(mMethod));
}

int32 TIndividualInfo::Ratio() const
{
	if (mSize <= 0 || mCompressedSize <= 0)
		return -1;
	// Wide enough that sizes an add-on reports can never overflow.
	__int128 ratio = (__int128)mCompressedSize * 1000 / mSize;
	if (ratio > INT32_MAX)
		return INT32_MAX;
	return (int32)ratio;
}
