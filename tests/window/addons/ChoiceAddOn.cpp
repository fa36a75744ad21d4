// A test archiver that recognises every file with a set capability and lists
// one entry named after itself. CAPABILITY, ENTRY_NAME and IDENT come from the build.
#include <math.h>
#include <string.h>

#include <TNorpaArchiver.h>

extern "C" {
// Objects of this image deleted so far, read by the tests through dlsym.
int gChoiceAddOnDeletions = 0;
}

namespace
{

class TChoiceArchiver : public TNorpaArchiver
{
public:
	int32 SubClassCompatiIdent() const override { return IDENT; }

	status_t Identify(BPositionIO* source, const translation_format* hint, BMessage* ioExtension,
	                  translator_info* outInfo, uint32 outType) override
	{
		outInfo->capability = CAPABILITY;
		return B_OK;
	}

	status_t GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos) override
	{
		TIndividualInfo info;
		strcpy(info.mPath, ENTRY_NAME);
		strcpy(info.mMethod, "Test");
		outInfos->push_back(info);
		return B_OK;
	}

protected:
	~TChoiceArchiver() override { gChoiceAddOnDeletions++; }
};

} // namespace

extern "C" BTranslator* make_nth_translator(int32 n, image_id you, uint32 flags, ...)
{
	return n == 0 ? new TChoiceArchiver : nullptr;
}
