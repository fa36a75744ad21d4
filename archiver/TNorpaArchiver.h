// The archiver interface that add-ons implement. The host exports its
// implementation; add-ons link against it instead of carrying a copy.
#ifndef T_NORPA_ARCHIVER_H
#define T_NORPA_ARCHIVER_H

#include <string>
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

// Perform(NORPA_PERFORM_SET_PROGRESS, TNorpaProgress* progress) has the archiver report its
// later calls in progress and stop them soon after progress->IsCanceled() turns true
// (answering B_CANCELED); nullptr ends it. The caller keeps progress alive meanwhile. An
// archiver that answers an error cannot be followed nor stopped.
enum { NORPA_PERFORM_SET_PROGRESS = 'NPRG' };

// Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, TNorpaOverwriteAsker* asker) has extractions ask
// asker before writing over an existing file; nullptr ends it. Without an asker an extraction
// writes over nothing: it leaves existing files as they are, extracts the rest and answers
// B_FILE_EXISTS.
enum { NORPA_PERFORM_SET_OVERWRITE_ASKER = 'NOVW' };

// Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, TNorpaPasswordAsker* asker) has listings and
// extractions ask asker for the password of an encrypted archive; nullptr ends it. The
// archiver keeps the password that fitted for its later calls on the same archive, and wipes
// it when it is set to another or unset. Without an asker (or a password that fits) such a
// call fails with the reason NORPA_REASON_PASSWORD_NEEDED (or NORPA_REASON_PASSWORD_WRONG).
// A save in an encrypting output format asks the asker's AskNew for the new password.
enum { NORPA_PERFORM_SET_PASSWORD_ASKER = 'NPWD' };

// Perform(NORPA_PERFORM_FAILURE, norpa_failure* failure) fills failure with why the last call
// failed, for the caller to say in its own words; NORPA_PERFORM_ERROR_TEXT stays the archiver's
// own text for a reason the caller has no words for.
enum { NORPA_PERFORM_FAILURE = 'NFAI' };

enum norpa_failure_reason {
	NORPA_REASON_UNKNOWN = 0,   // only the error text says why
	NORPA_REASON_CANCELED,      // the caller asked it to stop
	NORPA_REASON_PASSWORD_NEEDED,
	NORPA_REASON_PASSWORD_WRONG,
	NORPA_REASON_ENCRYPTION_UNSUPPORTED,
	NORPA_REASON_DAMAGED,       // entry: the first damaged entry, when known
	NORPA_REASON_BOMB,          // expands beyond the allowed ratio or size
	NORPA_REASON_NO_PERMISSION, // the destination folder (or the archive's) refuses writing
	NORPA_REASON_DISK_FULL,     // entriesWritten / entriesNotWritten count the whole files
	NORPA_REASON_READER_CRASHED,
	NORPA_REASON_READER_STALLED,
	NORPA_REASON_EXISTS,        // entry: an existing file left as it was, no asker to ask
	NORPA_REASON_TOO_LARGE      // the listing would outgrow the memory allowed for it
};

struct norpa_failure {
	int32 reason = NORPA_REASON_UNKNOWN;
	char entry[1024] = {};      // the entry concerned, empty when none
	uint64 entriesWritten = 0;  // whole files an extraction left in the destination
	uint64 entriesNotWritten = 0;
};

// Perform(NORPA_PERFORM_NAME_CHARSETS, norpa_name_charsets* charsets) fills charsets with the
// charsets the names of the archive last listed could be read in instead, and the one they
// were read in; B_UNSUPPORTED when every name was UTF-8 (declared so, or plainly), so there
// is nothing else to read them in.
enum { NORPA_PERFORM_NAME_CHARSETS = 'NCHL' };

// Perform(NORPA_PERFORM_SET_NAME_CHARSET, const char* charset) has the later listings and
// extractions read the names stored without a declared charset in charset, one that
// NORPA_PERFORM_NAME_CHARSETS listed, rather than the one judged from them; it holds across
// SetTo until nullptr goes back to judging. B_BAD_VALUE for a charset not offered.
enum { NORPA_PERFORM_SET_NAME_CHARSET = 'NCHS' };

struct norpa_name_charsets {
	static const int32 kMax = 32;
	int32 count = 0;
	char names[kMax][32] = {}; // iconv names, the likeliest first
	int32 current = -1;        // the one the names were read in
};

// Perform(NORPA_PERFORM_TEST, norpa_test_result* result) reads every entry of the archive of
// the last SetTo to nothing, as an extraction would read it, checks every CRC and checksum the
// format keeps, and writes nothing anywhere. B_OK when the test ran to its end or to where the
// damage stopped it (result says which); B_CANCELED when progress asked it to stop (result
// holds what was tested until then); any other error when it could not test at all
// (NORPA_PERFORM_FAILURE says why: a password, the reader, ...). An archiver that cannot test
// answers an error and leaves result alone. Progress and the password asker work as they do
// for an extraction.
enum { NORPA_PERFORM_TEST = 'NTST' };

struct norpa_test_damage {
	std::string entry;  // the entry's path, as the listing names it; empty: the archive itself
	std::string reason; // the reader's words, in English
};

struct norpa_test_result {
	uint64 entriesTested = 0;  // entries read to their end, sound or not
	uint64 damagedCount = 0;   // every damaged entry found, even past the list's bound
	// The first damaged entries, in archive order (at most NORPA_TEST_DAMAGE_LISTED).
	std::vector<norpa_test_damage> damaged;
	// false when the test stopped before the archive's end: a damaged solid stream (the
	// last damage says where), a bound, or a cancel.
	bool complete = false;
};
#define NORPA_TEST_DAMAGE_LISTED 1000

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
