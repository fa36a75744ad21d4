// One archive file seen through one format: list, extract safely, add files. Listing and
// extraction run in a confined reader process (WorkerClient); adding files, whose input is
// the user's own, runs here.
#ifndef NORPA_ARCHIVE_H
#define NORPA_ARCHIVE_H

#include <SupportDefs.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Entry.h"
#include "FormatTable.h"
#include "LoadOnce.h"
#include "Password.h"
#include "SafeTree.h"
#include "Sniff.h"
#include "WorkerClient.h"
#include "Writers.h"

namespace norpa
{

class Archive
{
public:
	explicit Archive(Format format);

	// Whether this format reads a file whose content sniffed as given.
	static bool Recognises(Format format, const SniffResult& sniff);

	void SetPath(const std::string& path);
	const std::string& Path() const { return fPath; }

	status_t List(const Listing** out);
	// Lists with every entry handed to sink as it comes from the reader: nothing of the
	// entries stays here, so extracting by key lists the archive again.
	status_t List(const EntrySink& sink);
	status_t ExtractAll(const char* dest, bool junkPaths);
	// keys are the Entry::key values a listing gave.
	status_t Extract(const std::vector<const char*>& keys, const char* dest, bool junkPaths);
	// Reads every entry to nothing in the reader, checking what an extraction checks, and
	// writes nothing: B_OK when the test ran (report holds what it found), B_CANCELED when
	// the report asked it to stop (report->tested: the entries found sound until then).
	status_t Test(TestReport* report);
	// Adds files, each stored under its path less baseFolder (or its bare name).
	status_t Freeze(const std::vector<const char*>& paths, const char* baseFolder, bool junkPaths);

	// Asks the user for the password of name (an entry, or the archive for its names);
	// false when the user cancels. Called on the thread of List or Extract.
	using PasswordAsker = std::function<bool(const std::string& name, bool wasWrong, Secret* out)>;
	void SetPasswordAsker(const PasswordAsker& ask) { fPasswordAsk = ask; }
	// Asks the user for a new password (typed twice) for the archive being written, by a
	// format that encrypts; false when the user cancels. Asked at the first Freeze after
	// SetPath, so one save asks once.
	using NewPasswordAsker = std::function<bool(const std::string& archiveName, Secret* out)>;
	void SetNewPasswordAsker(const NewPasswordAsker& ask) { fNewPasswordAsk = ask; }
	// Wipes the password kept for this archive.
	void ForgetPassword() { fPassword.Wipe(); }
	// Why the last listing or extraction failed for a password, or None.
	enum class PasswordTrouble { None, Needed, Wrong, Canceled, Unsupported };
	PasswordTrouble Trouble() const { return fTrouble; }
	// The entry the password was asked for ("" for the archive's names).
	const std::string& TroubleEntry() const { return fTroubleEntry; }

	// What the names stored without a declared charset were read in by the last listing;
	// "" when every name was UTF-8.
	const std::string& NameCharset() const { return fListing.nameCharset; }
	// Has the later listings and extractions read such names in charset rather than judge
	// it; kept when another path is set. forced false goes back to judging.
	void ForceNameCharset(bool forced, const std::string& charset);

	const std::string& LastError() const { return fError; }
	// Why the last call failed, where it is known.
	const Failure& LastFailure() const { return fFailure; }
	// Follows the later calls and stops them when it says so; nullptr ends it.
	void SetReport(WorkReport* report) { fReport = report; }
	// What the reader of the last listing or extraction could not be confined in, or "".
	const std::string& Confinement() const { return fConfinement; }
	void SetLimits(const Limits& limits) { fLimits = limits; }
	void SetThreads(int threads) { fThreads = threads; }
	// Asked, on the calling thread, before an extraction writes over a file; without it
	// such files are left as they are and the extraction answers B_FILE_EXISTS.
	void SetAsker(OverwriteAsk ask) { fAsk = std::move(ask); }

private:
	status_t Load();
	status_t LoadListing();
	// entries and bytes: what the extraction comes to, 0 when not known.
	status_t Run(const std::set<uint64_t>* selection, const char* dest, bool junkPaths,
	             uint64_t entries, uint64_t bytes);
	// The indexes of the entries whose keys are asked for, from a listing that keeps none.
	status_t Select(const std::vector<const char*>& keys, std::set<uint64_t>* selection,
	                bool* missing, uint64_t* bytes);
	// A call that was cancelled before it began.
	bool CanceledAlready();
	// Runs the job in a reader process, for this archive.
	status_t RunReader(WorkerJob* job);
	// The archive opened for the reader, or -1 with fError set.
	int OpenArchive(status_t* status);
	status_t ListThroughReader(const EntrySink* sink);
	status_t Collect(const std::string& path, const std::string& name, bool junkPaths,
	                 std::vector<FreezeItem>* items, int depth);

	Format fFormat;
	std::string fPath;
	std::string fError;
	Failure fFailure;
	WorkReport* fReport = nullptr;
	std::string fConfinement;
	// What the last streamed listing came to: entries and the bytes of their data.
	uint64_t fListedEntries = 0;
	uint64_t fListedBytes = 0;
	Listing fListing;
	LoadOnce fLoad;
	// The last listing went to a sink: fListing has its facts only.
	bool fStreamed = false;
	bool fStreamedWhole = false;
	std::unordered_multimap<std::string, uint64_t> fKeys;
	Limits fLimits;
	int fThreads;
	OverwriteAsk fAsk;
	PasswordAsker fPasswordAsk;
	// The password that last fitted this archive, for its later listings and extractions.
	Secret fPassword;
	PasswordTrouble fTrouble = PasswordTrouble::None;
	std::string fTroubleEntry;
	NewPasswordAsker fNewPasswordAsk;
	bool fCharsetForced = false;
	std::string fForcedCharset;
	// What the saves since SetPath encrypt with.
	Secret fNewPassword;
	// The password that opened the archive last set, carried to the next one this archiver
	// writes: an encrypted zip saved over itself (melted, then frozen into a sibling) must not
	// come out in the clear.
	Secret fCarriedPassword;
};

} // namespace norpa

#endif
