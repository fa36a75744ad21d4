// The built-in archiver: a plain file is an archive of one entry, itself.
#ifndef T_NORPA_INTERNAL_RAW_ARCHIVER_H
#define T_NORPA_INTERNAL_RAW_ARCHIVER_H

#include <string>
#include <vector>

#include "TNorpaArchiver.h"
#include "TNorpaOverwriteAsker.h"

class TNorpaProgress;

class TNorpaInternalRawArchiver : public TNorpaArchiver
{
public:
	TNorpaInternalRawArchiver();

	const char* TranslatorName() const override;
	const char* TranslatorInfo() const override;
	int32 TranslatorVersion() const override;
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;
	status_t Identify(BPositionIO* source, const translation_format* hint, BMessage* ioExtension,
	                  translator_info* outInfo, uint32 outType) override;
	status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
	                   uint32 outType, BPositionIO* destination) override;
	status_t MakeConfigurationView(BMessage* extension, BView** outView, BRect* outExtent) override;

	int32 SubClassCompatiIdent() const override;
	status_t GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos) override;
	status_t Melt(const std::vector<const char*>& entryPaths, const char* destFolder) override;
	status_t MeltAll(const char* destFolder) override;
	status_t SetTo(const entry_ref* ref, uint32 openMode) override;
	void Unset() override;
	// NORPA_PERFORM_SET_PROGRESS follows and stops Melt; NORPA_PERFORM_FAILURE says why it
	// failed; NORPA_PERFORM_SET_OVERWRITE_ASKER has Melt ask before it writes over a file.
	status_t Perform(perform_code code, void* arg) override;

	// What ListFolder could not take.
	struct FolderTrouble {
		std::string unreadable; // the first folder below that could not be read, or ""
		uint64 unreadableCount = 0;
		uint64 tooLong = 0; // stored names longer than an entry's path holds
		uint64 special = 0; // devices, FIFOs and sockets, which no archive keeps
	};
	// Lists every file, link and empty folder below folder, without following links, in
	// name order: each an entry named below the folder's own name (photos/2024/a.jpg, an
	// empty folder with "/" at the end) and its full path. B_OK when folder itself was read.
	status_t ListFolder(const char* folder, std::vector<TIndividualInfo>* outInfos,
	                    std::vector<std::string>* outPaths, FolderTrouble* trouble);

	char mFilePath[256];

protected:
	~TNorpaInternalRawArchiver() override;

private:
	// False until a SetTo succeeds, and again after a failed one or Unset.
	bool mFileSet;
	TNorpaOverwriteAsker* mAsker;
	TNorpaProgress* mProgress = nullptr;
	norpa_failure mFailure;
};

#endif
