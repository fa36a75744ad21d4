// Objects that can store themselves in a message.
#ifndef _ARCHIVABLE_H
#define _ARCHIVABLE_H

#include <SupportDefs.h>

class BMessage;

class BArchivable {
public:
	BArchivable();
	BArchivable(BMessage* from);
	virtual ~BArchivable();

	virtual status_t Archive(BMessage* into, bool deep = true) const;
	static BArchivable* Instantiate(BMessage* from);

	virtual status_t Perform(perform_code d, void* arg);

private:
	virtual void _ReservedArchivable1();
	virtual void _ReservedArchivable2();
	virtual void _ReservedArchivable3();
};

#endif
