/*
 * Stores an object's class name in a message and later finds the function that rebuilds the object
 * from it. Archive writes the name under "class"; instantiate_object reads the names back and
 * looks up each one's static Instantiate by its mangled symbol, which must therefore be visible to
 * dlsym.
 */
#include <Archivable.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <string.h>

#include <string>
#include <typeinfo>

#include <Message.h>

BArchivable::BArchivable() {}

BArchivable::BArchivable(BMessage*) {}

BArchivable::~BArchivable() {}

status_t BArchivable::Archive(BMessage* into, bool) const
{
	if (into == NULL)
		return B_BAD_VALUE;
	// typeid sees the dynamic type, so a subclass that calls this base method still records its
	// own name.
	const char* mangled = typeid(*this).name();
	int status = 0;
	char* name = abi::__cxa_demangle(mangled, NULL, NULL, &status);
	status_t result = into->AddString("class", status == 0 && name != NULL ? name : mangled);
	free(name);
	return result;
}

BArchivable* BArchivable::Instantiate(BMessage*)
{
	return NULL;
}

status_t BArchivable::Perform(perform_code, void*)
{
	return B_ERROR;
}

void BArchivable::_ReservedArchivable1() {}
void BArchivable::_ReservedArchivable2() {}
void BArchivable::_ReservedArchivable3() {}

bool validate_instantiation(BMessage* from, const char* className)
{
	if (from == NULL || className == NULL)
		return false;
	const char* name;
	for (int32 i = 0; from->FindString("class", i, &name) == B_OK; i++) {
		if (strcmp(name, className) == 0)
			return true;
	}
	return false;
}

instantiation_func find_instantiation_func(const char* className)
{
	if (className == NULL || className[0] == 0)
		return NULL;
	// Only plain identifiers: the name goes into a symbol name, nothing else.
	for (const char* c = className; *c != 0; c++) {
		if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
		      *c == '_'))
			return NULL;
	}
	// The mangled name of className::Instantiate(BMessage*).
	std::string symbol =
	    "_ZN" + std::to_string(strlen(className)) + className + "11InstantiateEP8BMessage";
	// For "BView" the symbol is "_ZN5BView11InstantiateEP8BMessage", each number being the length
	// of the name after it. Qualified names never get here, as ':' is refused above.
	return reinterpret_cast<instantiation_func>(dlsym(RTLD_DEFAULT, symbol.c_str()));
}

BArchivable* instantiate_object(BMessage* from)
{
	if (from == NULL)
		return NULL;
	// The most derived class comes first, as Archive adds them.
	const char* name;
	for (int32 i = 0; from->FindString("class", i, &name) == B_OK; i++) {
		instantiation_func instantiate = find_instantiation_func(name);
		// A name without a function is passed over; the first function found decides, even when it
		// returns NULL.
		if (instantiate != NULL)
			return instantiate(from);
	}
	return NULL;
}
