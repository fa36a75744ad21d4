// The archiver interface that add-ons implement. The host exports its
// implementation; add-ons link against it instead of carrying a copy.
#ifndef T_NORPA_ARCHIVER_H
#define T_NORPA_ARCHIVER_H

#include <vector>

#include <File.h>
#include <Translator.h>

#include "TIndividualInfo.h"

class BString;
struct entry_ref;

// The melted-file type code that the host asks archivers to identify for.
enum { NORPA_RAW_TYPE = 'rawt' };

// Perform(NORPA_PERFORM_ERROR_TEXT, const char** text) sets text to why the last
// operation failed (owned by the archiver, valid until its next call); an archiver
// without such a text answers an error and leaves text alone.
enum { NORPA_PERFORM_ERROR_TEXT = 'NERR' };

// The host's status for a save with nothing to save.
#define NORPA_NOTHING_TO_SAVE ((status_t)0x80010000)
// GetAllIndividualInfos' status for a damaged archive: the records appended are the entries
// that could be read, and the host tells the user that the list is incomplete.
#define NORPA_LISTING_DAMAGED ((status_t)0x80010001)
// GetAllIndividualInfos' status for a listing refused because it would outgrow the memory
// allowed for it; Perform(NORPA_PERFORM_ERROR_TEXT) names the limit.
#define NORPA_LISTING_TOO_LARGE ((status_t)0x80010002)

class TNorpaArchiver : public BTranslator {
public:
	TNorpaArchiver();

	const char* TranslatorName() const override;
	const char* TranslatorInfo() const override;
	int32 TranslatorVersion() const override;
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;
	status_t Identify(BPositionIO* source, const translation_format* hint,
		BMessage* ioExtension, translator_info* outInfo, uint32 outType) override;
	status_t Translate(BPositionIO* source, const translator_info* info,
		BMessage* ioExtension, uint32 outType, BPositionIO* destination) override;

	virtual int32 SubClassCompatiIdent() const = 0;
	// Adds the files (absolute paths below baseFolder) to the archive of the last SetTo.
	virtual status_t Freeze(const std::vector<const char*>& paths, const char* baseFolder);
	// Appends one record per entry, in archive order.
	virtual status_t GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos);
	// Extracts the entries whose mPath values are listed.
	virtual status_t Melt(const std::vector<const char*>& entryPaths, const char* destFolder);
	virtual status_t MeltAll(const char* destFolder);
	virtual status_t SetTo(const entry_ref* ref, uint32 openMode);
	virtual void Unset();

	int32 SuperClassCompatiIdent() const;
	void SetJunkPathsInMelting(bool junk);
	bool JunkPathsInMelting() const;
	void SetJunkPathsInFreezing(bool junk);
	bool JunkPathsInFreezing() const;

	// Writes time (microseconds, shown without zone conversion) by pattern.
	void FormatTime(char* dst, int64 time, const char* pattern) const;
	void FormatTimeReplace(BString* text, const char* token, int value) const;

protected:
	~TNorpaArchiver() override;

	bool mJunkPathsInFreezing;
	bool mJunkPathsInMelting;
	BFile mFile;
};

#endif
