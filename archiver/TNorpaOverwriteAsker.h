// How an archiver asks its caller before an extraction writes over an existing file.
// Ask runs on the thread of the extraction call and blocks it until the user answers.
#ifndef T_NORPA_OVERWRITE_ASKER_H
#define T_NORPA_OVERWRITE_ASKER_H

#include <SupportDefs.h>

struct norpa_overwrite_question {
	const char* entryPath;  // as the archive names it
	const char* targetPath; // the existing file, relative to the destination folder
	int64 entrySize;        // -1: not known
	int64 entryTime;        // microseconds as in TIndividualInfo, -1: not known
	int64 fileSize;
	int64 fileTime;         // microseconds since the epoch (the file's modification time)
};

enum norpa_overwrite_answer {
	NORPA_OVERWRITE_REPLACE,
	NORPA_OVERWRITE_SKIP,
	NORPA_OVERWRITE_KEEP_BOTH, // the entry is written as "name (2).ext" (the first free number)
	NORPA_OVERWRITE_CANCEL     // the extraction stops; the call answers B_CANCELED
};

class TNorpaOverwriteAsker {
public:
	virtual ~TNorpaOverwriteAsker() = default;
	// "Replace all" and "Skip all" are the asker's to remember for the rest of the call.
	virtual norpa_overwrite_answer Ask(const norpa_overwrite_question& question) = 0;
};

#endif
