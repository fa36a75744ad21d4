#include <Archivable.h>

#include <cxxabi.h>
#include <stdlib.h>

#include <typeinfo>

#include <Message.h>

BArchivable::BArchivable() {}

BArchivable::BArchivable(BMessage*) {}

BArchivable::~BArchivable() {}

status_t
BArchivable::Archive(BMessage* into, bool) const
{
	if (into == NULL)
		return B_BAD_VALUE;
	const char* mangled = typeid(*this).name();
	int status = 0;
	char* name = abi::__cxa_demangle(mangled, NULL, NULL, &status);
	status_t result = into->AddString("class", status == 0 && name != NULL ? name : mangled);
	free(name);
	return result;
}

BArchivable*
BArchivable::Instantiate(BMessage*)
{
	return NULL;
}

status_t
BArchivable::Perform(perform_code, void*)
{
	return B_ERROR;
}

void BArchivable::_ReservedArchivable1() {}
void BArchivable::_ReservedArchivable2() {}
void BArchivable::_ReservedArchivable3() {}
