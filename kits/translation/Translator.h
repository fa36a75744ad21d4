// Base of every translator; reference counted, deleted by the last Release().
#ifndef _TRANSLATOR_H
#define _TRANSLATOR_H

#include <Archivable.h>
#include <TranslationDefs.h>

class BMessage;
class BPositionIO;
class BRect;
class BView;

// Subclasses supply the names, the format lists, Identify() and Translate(). The two configuration
// calls are optional, because the base answers both with B_ERROR.
class BTranslator : public BArchivable {
public:
	BTranslator();

	// Returns this object; the added reference needs a Release() of its own.
	BTranslator* Acquire();
	// Returns null when this call deleted the object, otherwise the object. After creation and one
	// Acquire() the count is 2, so the second Release() is the one that returns null.
	BTranslator* Release();
	// A snapshot: another thread may change the count before the caller uses it.
	int32 ReferenceCount();

	virtual const char* TranslatorName() const = 0;
	virtual const char* TranslatorInfo() const = 0;
	virtual int32 TranslatorVersion() const = 0;

	virtual const translation_format* InputFormats(int32* _count) const = 0;
	virtual const translation_format* OutputFormats(int32* _count) const = 0;

	virtual status_t Identify(BPositionIO* source, const translation_format* format,
		BMessage* extension, translator_info* info, uint32 outType) = 0;
	virtual status_t Translate(BPositionIO* source, const translator_info* info,
		BMessage* extension, uint32 outType, BPositionIO* destination) = 0;
	virtual status_t MakeConfigurationView(BMessage* extension, BView** _view, BRect* _extent);
	virtual status_t GetConfigurationMessage(BMessage* extension);

protected:
	// Only Release() deletes a translator.
	virtual ~BTranslator();

private:
	// These hold places in the vtable, so a later virtual function can take one without moving the
	// others.
	virtual void _ReservedTranslator1();
	virtual void _ReservedTranslator2();
	virtual void _ReservedTranslator3();
	virtual void _ReservedTranslator4();
	virtual void _ReservedTranslator5();
	virtual void _ReservedTranslator6();
	virtual void _ReservedTranslator7();

	BTranslator(const BTranslator&) = delete;
	BTranslator& operator=(const BTranslator&) = delete;

	struct Data;
	Data* fData;
};

// An add-on's factory: the n-th translator it offers, or null.
extern "C" BTranslator* make_nth_translator(int32 n, image_id you, uint32 flags, ...);

#endif
