// A minimal archiver add-on: the host's base class does everything it does
// not override. TEST_IDENT sets the compatibility ident it reports.
#include <string.h>

#include <TNorpaArchiver.h>

extern "C" {
int gTestAddOnDeletions = 0;
}

namespace
{

class TTestArchiver : public TNorpaArchiver
{
public:
	int32 SubClassCompatiIdent() const override { return TEST_IDENT; }

	status_t Identify(BPositionIO* source, const translation_format* hint, BMessage* ioExtension,
	                  translator_info* outInfo, uint32 outType) override
	{
		if (outInfo != nullptr)
			outInfo->capability = 0.5f;
		return B_OK;
	}

	status_t GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos) override
	{
		TIndividualInfo info;
		strcpy(info.mPath, "inside/addon.txt");
		info.mCompressedSize = 250;
		info.mSize = 1000;
		outInfos->push_back(info);
		return B_OK;
	}

protected:
	~TTestArchiver() override { gTestAddOnDeletions++; }
};

} // namespace

extern "C" BTranslator* make_nth_translator(int32 n, image_id you, uint32 flags, ...)
{
	if (n != 0)
		return nullptr;
	return new TTestArchiver;
}
