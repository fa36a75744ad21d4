// One archive file seen through one format: list, extract safely, add files.
#ifndef NORPA_ARCHIVE_H
#define NORPA_ARCHIVE_H

#include <SupportDefs.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Entry.h"
#include "Formats.h"
#include "SafeTree.h"
#include "Sniff.h"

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
	status_t ExtractAll(const char* dest, bool junkPaths);
	// keys are the Entry::key values a listing gave.
	status_t Extract(const std::vector<const char*>& keys, const char* dest, bool junkPaths);
	// Adds files, each stored under its path less baseFolder (or its bare name).
	status_t Freeze(const std::vector<const char*>& paths, const char* baseFolder, bool junkPaths);

	const std::string& LastError() const { return fError; }
	void SetLimits(const Limits& limits) { fLimits = limits; }
	void SetThreads(int threads) { fThreads = threads; }

private:
	status_t Load();
	status_t LoadListing();
	status_t Run(const std::set<uint64_t>* selection, const char* dest, bool junkPaths);
	status_t Collect(const std::string& path, const std::string& name, bool junkPaths,
	                 std::vector<FreezeItem>* items, int depth);
	// How the file is read: our zip reader, libarchive, or libarchive's one-stream reader.
	enum class Reader { Unknown, Zip, Libarchive, Raw };
	Reader ReaderOf();
	// Damage libarchive would not report: B_OK, or B_BAD_DATA with fError set.
	status_t CheckBeforeReading();

	Format fFormat;
	std::string fPath;
	std::string fError;
	Listing fListing;
	bool fLoaded;
	status_t fLoadStatus;
	std::string fLoadError; // why the listing failed, for every later call that needs it
	std::unordered_multimap<std::string, uint64_t> fKeys;
	Limits fLimits;
	int fThreads;
	Reader fReader;
	SniffResult fSniff;
};

} // namespace norpa

#endif
