// One archive read in this process: what the reader process runs. The host never parses an
// archive itself; it goes through Archive, which hands the work to that process.
#ifndef NORPA_LOCAL_ARCHIVE_H
#define NORPA_LOCAL_ARCHIVE_H

#include <SupportDefs.h>

#include <set>
#include <string>

#include "Entry.h"
#include "Failure.h"
#include "FormatTable.h"
#include "LoadOnce.h"
#include "Password.h"
#include "SafeTree.h"
#include "Sniff.h"

namespace norpa
{

class LocalArchive
{
public:
	explicit LocalArchive(Format format);

	// openPath is what is opened (it may be /proc/self/fd/N); name is the archive's own path,
	// for what its name tells (a single file's entry name, a .tgz that holds no tar).
	void SetSource(const std::string& openPath, const std::string& name);
	// The charset names stored without one are in: an earlier listing's choice, or the
	// user's; the listing and the extraction read them in it rather than judge it.
	void SetNameCharset(const std::string& charset);

	status_t List(const Listing** out);
	// Lists with every entry handed to sink as soon as it is whole; the listing keeps only
	// its facts.
	status_t List(const EntrySink& sink, const Listing** out);
	// selection == nullptr extracts everything, else the listed indexes; owns destFd.
	status_t Extract(const std::set<uint64_t>* selection, int destFd, bool junkPaths);
	// Reads every entry to nothing, with every check an extraction makes, writing nothing:
	// B_OK when it ran (report says what it found), else why it could not.
	status_t Test(TestReport* report);

	const std::string& LastError() const { return fError; }
	// Why the last extraction failed, and the whole entries it put in place.
	const Failure& LastFailure() const { return fFailure; }
	void SetLimits(const Limits& limits) { fLimits = limits; }
	void SetThreads(int threads) { fThreads = threads; }
	// Asked before an extraction writes over a file; none: such files are left out.
	void SetAsker(OverwriteAsk ask) { fAsk = std::move(ask); }
	// Where encrypted archives get their password; nullptr: none is given.
	void SetPasswords(PasswordSource* passwords) { fPasswords = passwords; }

private:
	status_t Load();
	status_t LoadListing();
	status_t ListCutZip(const std::string& why);
	// How the file is read: our zip reader, libarchive, or libarchive's one-stream reader.
	enum class Reader { Unknown, Zip, Libarchive, Raw };
	Reader ReaderOf();
	// A 7z whose folders or header hold AES, which libarchive cannot read: listed into
	// fListing, or extracted into tree, by our own reader. false when it holds none.
	bool SevenZipAesList(status_t* status);
	bool SevenZipAesExtract(const std::set<uint64_t>* selection, SafeTree* tree);
	// Damage libarchive would not report: B_OK, or B_BAD_DATA with fError set.
	status_t CheckBeforeReading();

	const EntrySink* fSink = nullptr;
	PasswordSource* fPasswords = nullptr;
	Format fFormat;
	std::string fPath;
	std::string fName;
	std::string fError;
	Failure fFailure;
	Listing fListing;
	LoadOnce fLoad;
	bool fCharsetKnown;
	std::string fCharset;
	Limits fLimits;
	int fThreads;
	Reader fReader;
	SniffResult fSniff;
	OverwriteAsk fAsk;
};

} // namespace norpa

#endif
