// How an archiver asks its caller for the password of an encrypted archive. Ask runs on the
// thread of the listing or extraction call and blocks it until the user answers: at listing
// for an archive whose names are encrypted, at extraction for the first encrypted entry, and
// again, with wasWrong set, after a password that did not fit; AskNew at a save that encrypts.
#ifndef T_NORPA_PASSWORD_ASKER_H
#define T_NORPA_PASSWORD_ASKER_H

#include <SupportDefs.h>

#include <stddef.h>

enum norpa_password_answer {
	NORPA_PASSWORD_ANSWERED, // password holds the answer, NUL-terminated
	NORPA_PASSWORD_CANCELED  // the call stops and answers B_CANCELED; nothing is written
};

// The most a password may take, its NUL included.
enum { NORPA_PASSWORD_MAX = 512 };

class TNorpaPasswordAsker {
public:
	virtual ~TNorpaPasswordAsker() = default;
	// name: the entry (or the archive, for its names) that needs it, as the archive names it.
	// password: NORPA_PASSWORD_MAX bytes the archiver wipes once it is done with them; the
	// asker keeps no copy of the answer that it does not wipe itself.
	virtual norpa_password_answer Ask(const char* name, bool wasWrong, char* password,
		size_t size) = 0;
	// A new password for an archive being written (archiveName as the user named it): the
	// asker has it typed twice and answers only when both agree. An asker that cannot ask
	// answers NORPA_PASSWORD_CANCELED, and the save stops with nothing written.
	virtual norpa_password_answer AskNew(const char* archiveName, char* password, size_t size)
	{
		return NORPA_PASSWORD_CANCELED;
	}
};

#endif
