// An ordinary translator whose file name happens to begin with "Norpa".
#include <Translator.h>

extern "C" {
// C linkage keeps the name unmangled, so a host can look the counter up by name after loading the
// add-on.
int gTestAddOnDeletions = 0;
}

namespace
{

class TPlainTranslator : public BTranslator
{
public:
	const char* TranslatorName() const override { return "Plain"; }
	const char* TranslatorInfo() const override { return "Plain"; }
	int32 TranslatorVersion() const override { return 100; }
	const translation_format* InputFormats(int32* count) const override
	{
		*count = 0;
		return nullptr;
	}
	const translation_format* OutputFormats(int32* count) const override
	{
		*count = 0;
		return nullptr;
	}
	status_t Identify(BPositionIO*, const translation_format*, BMessage*, translator_info*,
	                  uint32) override
	{
		// Accepts any input, so a refusal by the host cannot come from here.
		return B_OK;
	}
	status_t Translate(BPositionIO*, const translator_info*, BMessage*, uint32,
	                   BPositionIO*) override
	{
		return B_OK;
	}

protected:
	// Protected, because a translator is deleted by its last Release; the counter shows that this
	// happened.
	~TPlainTranslator() override { gTestAddOnDeletions++; }
};

} // namespace

// Only index 0 exists; null tells the caller that there are no more translators.
extern "C" BTranslator* make_nth_translator(int32 n, image_id you, uint32 flags, ...)
{
	return n == 0 ? new TPlainTranslator : nullptr;
}
