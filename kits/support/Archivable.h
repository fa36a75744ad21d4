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

typedef BArchivable* (*instantiation_func)(BMessage* archive);

// True when one of the archive's "class" entries names className.
bool validate_instantiation(BMessage* from, const char* className);
// The static Instantiate of a class in the global namespace, looked up among
// the symbols the program and its loaded images export; NULL when none.
instantiation_func find_instantiation_func(const char* className);
// Calls the Instantiate of the archive's most derived class that has one.
BArchivable* instantiate_object(BMessage* from);

#endif
