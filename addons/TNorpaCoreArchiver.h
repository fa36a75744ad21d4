// An archiver of the basic pack: one format, read (and written unless it is the
// read-only catch-all) through the add-ons' core.
#ifndef T_NORPA_CORE_ARCHIVER_H
#define T_NORPA_CORE_ARCHIVER_H

#include <TNorpaArchiver.h>
#include <TNorpaOverwriteAsker.h>
#include <TNorpaProgress.h>

#include "Archive.h"

#include <vector>

// Hidden: every image of the pack has this class, and each must keep its own.
class __attribute__((visibility("hidden"))) TNorpaCoreArchiver : public TNorpaArchiver
{
public:
	explicit TNorpaCoreArchiver(norpa::Format format);

	const char* TranslatorName() const override;
	const char* TranslatorInfo() const override;
	int32 TranslatorVersion() const override;
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;
	status_t Identify(BPositionIO* source, const translation_format* hint, BMessage* ioExtension,
	                  translator_info* outInfo, uint32 outType) override;

	int32 SubClassCompatiIdent() const override;
	status_t Freeze(const std::vector<const char*>& paths, const char* baseFolder) override;
	status_t GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos) override;
	status_t Melt(const std::vector<const char*>& entryPaths, const char* destFolder) override;
	status_t MeltAll(const char* destFolder) override;
	status_t SetTo(const entry_ref* ref, uint32 openMode) override;
	void Unset() override;

	// Why the last operation failed, for a caller that wants to tell the user.
	const char* ErrorText() const;
	// Perform(NORPA_PERFORM_ERROR_TEXT, const char** text) hands out ErrorText() to a host
	// that only knows the base class; NORPA_PERFORM_SET_PROGRESS and NORPA_PERFORM_FAILURE
	// follow and explain the calls.
	status_t Perform(perform_code code, void* arg) override;

protected:
	~TNorpaCoreArchiver() override;

private:
	// Hands the core's report on to the host's progress record.
	class Report : public norpa::WorkReport
	{
	public:
		TNorpaProgress* progress = nullptr;
		void SetTotals(uint64_t entries, uint64_t bytes) override
		{
			progress->SetTotals(entries, bytes);
		}
		void SetArchiveSize(uint64_t bytes) override { progress->SetArchiveSize(bytes); }
		void SetDone(uint64_t entries, uint64_t bytes) override
		{
			progress->SetDone(entries, bytes);
		}
		void SetArchiveRead(uint64_t bytes) override { progress->SetArchiveRead(bytes); }
		void SetEntry(const char* path) override { progress->SetEntry(path); }
		bool Canceled() const override { return progress->IsCanceled(); }
	};

	void SetPasswordAsker(class TNorpaPasswordAsker* asker);
	// NORPA_PERFORM_TEST.
	status_t Test(norpa_test_result* result);
	// Fills failure when the last call failed for a password or an encryption; false if not.
	bool PasswordFailure(norpa_failure* failure) const;

private:
	// The names charsets of the last listing (NORPA_PERFORM_NAME_CHARSETS); "" for UTF-8.
	status_t NameCharsets(norpa_name_charsets* out) const;
	status_t SetNameCharset(const char* charset);

	norpa::Format fFormat;
	std::string fListedCharset;
	Report fReport;
	norpa::Archive fArchive;
	translation_format fOutput;
	translation_format fInput;
	// What InputFormats lists: the own format, or every type the catch-all reads.
	std::vector<translation_format> fInputs;
	std::string fName;
	TNorpaOverwriteAsker* fAsker = nullptr;
};

#endif
