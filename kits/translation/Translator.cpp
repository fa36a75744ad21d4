/*
 * Keeps a translator alive through an atomic count in a private heap record. Creation counts as
 * the first reference, Acquire() adds one, and the Release() that takes the last one deletes the
 * object.
 */
#include <Translator.h>

#include <atomic>

struct BTranslator::Data {
	std::atomic<int32> referenceCount{1};
};

BTranslator::BTranslator() : fData(new Data) {}

BTranslator::~BTranslator()
{
	delete fData;
}

BTranslator* BTranslator::Acquire()
{
	// Relaxed order is enough: the caller already holds a reference, and the increment publishes
	// no other data.
	fData->referenceCount.fetch_add(1, std::memory_order_relaxed);
	return this;
}

BTranslator* BTranslator::Release()
{
	// The thread that drops the last reference must see every earlier write.
	if (fData->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		delete this;
		// Null tells the caller that its pointer is dead.
		return nullptr;
	}
	return this;
}

int32 BTranslator::ReferenceCount()
{
	return fData->referenceCount.load(std::memory_order_acquire);
}

status_t BTranslator::MakeConfigurationView(BMessage* extension, BView** _view, BRect* _extent)
{
	return B_ERROR;
}

status_t BTranslator::GetConfigurationMessage(BMessage* extension)
{
	return B_ERROR;
}

void BTranslator::_ReservedTranslator1() {}
void BTranslator::_ReservedTranslator2() {}
void BTranslator::_ReservedTranslator3() {}
void BTranslator::_ReservedTranslator4() {}
void BTranslator::_ReservedTranslator5() {}
void BTranslator::_ReservedTranslator6() {}
void BTranslator::_ReservedTranslator7() {}
