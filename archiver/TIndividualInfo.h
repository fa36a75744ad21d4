// One entry of an archive as an archiver reports it. A plain fixed-size record
// without pointers, copied by value.
#ifndef T_INDIVIDUAL_INFO_H
#define T_INDIVIDUAL_INFO_H

#include <SupportDefs.h>

class TIndividualInfo {
public:
	TIndividualInfo();

	// Compressed size in tenths of a percent of the melted size; -1 when unknown.
	int32 Ratio() const;

	char mPath[256];        // path inside the archive, "/"-separated
	char mMethod[240];      // how the entry is stored, shown as it is
	int32 mExtra1;          // the archiver's own; the host never reads it
	int32 mExtra2;          // the archiver's own; the host never reads it
	int64 mAccessTime;      // local wall-clock microseconds since 1970-01-01
	int64 mCreationTime;
	int64 mModificationTime;
	int64 mCompressedSize;  // -1 when unknown
	int64 mSize;            // -1 when unknown
};

#endif
