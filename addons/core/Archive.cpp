/*
 * Runs the operations on one archive path: listing, extraction and testing go to a worker that is
 * handed open descriptors, writing goes to the library named in the format's row. A listing is
 * either kept in fListing, with fKeys as its index, or streamed to a sink with only totals and
 * charset kept; fStreamed tells Extract which it was. SetPath, ForceNameCharset and Freeze drop
 * what was listed, so later calls read the file afresh. RunReader is the common path of the
 * reading calls and settles passwords, errors and the failure record.
 */
#include "Archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_set>

#include "Names.h"
#include "SevenZipWriter.h"
#include "StoredName.h"
#include "WorkerClient.h"

namespace norpa
{

Archive::Archive(Format format) : fFormat(format), fThreads(0) {}

bool Archive::Recognises(Format format, const SniffResult& s)
{
	if (format == Format::Any)
		return s.outer != Kind::Unknown;
	const FormatRow& row = RowOf(format);
	// An encrypting writer's archives open through the plain row of their kind.
	if (Encrypts(row))
		return false;
	// A writer rewrites the whole file: a zip read header by header or a stub before a 7z
	// would be lost, so those are left to the catch-all.
	if (s.outer != row.kind || s.zipStream || s.start != 0)
		return false;
	// A row without an inner kind is content with the outer match. For a compressed tar row, a
	// gzip known to hold a tar passes and one known to hold something else fails; content that
	// could not be seen passes as a guess, which the archiver's Identify bids low without a
	// matching hint.
	return row.inner == Kind::Unknown || s.inner == row.inner || !s.innerKnown;
}

// The password that opened the old path moves to fCarriedPassword when another path is set, so
// saving under a new name can keep it. After reading a.7z, SetPath("b.7z") and a plain 7z Freeze
// write b.7z with the password of a.7z; if b.7z is listed in between, RunReader wipes it. Setting
// the same path again keeps fPassword, and an empty path loses both.
void Archive::SetPath(const std::string& path)
{
	fCarriedPassword.Wipe();
	if (path != fPath || path.empty()) {
		if (!path.empty() && !fPassword.Empty())
			fCarriedPassword.Set(fPassword);
		fPassword.Wipe();
	}
	// A password for writing is asked for anew after a SetPath, even one to the same path.
	fNewPassword.Wipe();
	fTrouble = PasswordTrouble::None;
	fPath = path;
	fLoad.Forget();
	fStreamed = fStreamedWhole = false;
	fListing = Listing();
	fKeys.clear();
	fError.clear();
}

void Archive::ForceNameCharset(bool forced, const std::string& charset)
{
	fCharsetForced = forced;
	fForcedCharset = forced ? charset : std::string();
	// What was listed before was read in another charset.
	fLoad.Forget();
	// The marks must go with the listing: left set after the forcing is lifted, they would make
	// Run pass on a charset that no listing had chosen.
	fStreamed = fStreamedWhole = false;
	fListing = Listing();
	fKeys.clear();
}

// Has three outcomes: -1 with an error, a descriptor with B_OK, and a descriptor with
// B_ENTRY_NOT_FOUND for a file of zero bytes. Callers must test the descriptor first and close it
// in the third case too.
int Archive::OpenArchive(status_t* status)
{
	// O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat below then
	// turns away what is not a regular file.
	int fd = open(fPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	struct stat st;
	if (fd < 0) {
		fError = strerror(errno);
		*status = B_ENTRY_NOT_FOUND;
		return -1;
	}
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		fError = Quoted(fPath) + " is not a file";
		*status = B_BAD_VALUE;
		return -1;
	}
	*status = st.st_size == 0 ? status_t(B_ENTRY_NOT_FOUND) : status_t(B_OK);
	return fd;
}

status_t Archive::Load()
{
	status_t status = fLoad.Get(&fError, [this] { return LoadListing(); });
	// A cancelled listing says nothing of the archive: the next call lists it again.
	if (status == B_CANCELED)
		fLoad.Forget();
	return status;
}

status_t Archive::LoadListing()
{
	// fKeys indexes the listing being replaced, so the two are reset together wherever fListing
	// is; Extract builds it again when it finds it empty.
	fKeys.clear();
	fListing = Listing();
	return ListThroughReader(nullptr);
}

// One listing by the reader, its entries kept in fListing or handed to sink.
status_t Archive::ListThroughReader(const EntrySink* sink)
{
	if (fPath.empty()) {
		fError = "no archive is open";
		return B_NO_INIT;
	}
	status_t status;
	int fd = OpenArchive(&status);
	if (fd < 0)
		return status;
	if (status == B_ENTRY_NOT_FOUND) {
		close(fd); // a file SetTo just created: an empty archive
		return B_OK;
	}
	if (fReport != nullptr) {
		struct stat st;
		if (fstat(fd, &st) == 0)
			fReport->SetArchiveSize(uint64_t(st.st_size));
	}
	WorkerJob job;
	job.request.operation = worker::Operation::List;
	job.request.charsetKnown = fCharsetForced;
	job.request.charset = fForcedCharset;
	job.archiveFd = fd;
	// Given even when a sink takes the entries, because Run and Test later read the charset from
	// fListing.
	job.listing = &fListing;
	job.sink = sink;
	status = RunReader(&job);
	close(fd);
	return status;
}

// Fills in what listing, extraction and test jobs share, runs the worker and turns its outcome
// into a status. It replaces fError and fFailure, so callers must add their own findings
// afterwards.
status_t Archive::RunReader(WorkerJob* job)
{
	// This archive is being read, not saved as the one before it was.
	fCarriedPassword.Wipe();
	job->request.format = fFormat;
	job->request.name = fPath;
	job->request.limits = fLimits;
	job->request.threads = fThreads;
	fTrouble = PasswordTrouble::None;
	fTroubleEntry.clear();
	// The password kept from an earlier call is tried first, without asking.
	bool triedKept = false;
	// With a kept password, the first question is answered silently; if the reader comes back with
	// wasWrong, that password is wiped and fPasswordAsk is called. Without an asker the trouble is
	// then Wrong, or Needed when the question was a first one with nothing kept. A given answer
	// stays in fPassword for later calls. triedKept is held by reference, so the job must not ask
	// after this method returns.
	job->askPassword = [this, &triedKept](const worker::PasswordQuestion& q, Secret* out) {
		fTroubleEntry = q.name;
		if (!q.wasWrong && !triedKept && !fPassword.Empty()) {
			triedKept = true;
			out->Set(fPassword);
			return true;
		}
		bool wrong = q.wasWrong;
		fPassword.Wipe();
		if (!fPasswordAsk) {
			fTrouble = wrong ? PasswordTrouble::Wrong : PasswordTrouble::Needed;
			return false;
		}
		if (!fPasswordAsk(q.name, wrong, &fPassword)) {
			fPassword.Wipe();
			fTrouble = PasswordTrouble::Canceled;
			return false;
		}
		out->Set(fPassword);
		return true;
	};
	job->report = fReport;
	WorkerOutcome outcome = RunWorker(*job);
	fError = outcome.error;
	fConfinement = outcome.confinement;
	fFailure = outcome.failure;
	// Trouble noted on the way no longer counts once the whole job succeeded.
	if (outcome.status == B_OK)
		fTrouble = PasswordTrouble::None;
	if (outcome.status == kEncryptionUnsupported) {
		fTrouble = PasswordTrouble::Unsupported;
		return B_UNSUPPORTED;
	}
	// The callback knows why no password was given, so its finding takes the place of the worker's
	// status and text.
	switch (fTrouble) {
	case PasswordTrouble::Needed:
		fError = "a password is needed to read " + Quoted(fTroubleEntry);
		return B_NOT_ALLOWED;
	case PasswordTrouble::Wrong:
		fError = "the password for " + Quoted(fTroubleEntry) + " is wrong";
		return B_NOT_ALLOWED;
	case PasswordTrouble::Canceled:
		fError = "canceled: no password was given for " + Quoted(fTroubleEntry);
		return B_CANCELED;
	default:
		return outcome.status;
	}
}

// out is set on failure too, so a caller can show what entries were read. The listing stays the
// Archive's own, and the next SetPath, streamed listing or freeze empties it.
status_t Archive::List(const Listing** out)
{
	status_t status = Load();
	*out = &fListing;
	return status;
}

// Besides checking for a cancel this empties fFailure, so an operation that begins with it does
// not report the failure of an earlier call.
bool Archive::CanceledAlready()
{
	fFailure = Failure();
	if (fReport == nullptr || !fReport->Canceled())
		return false;
	fError = "cancelled";
	fFailure.reason = Reason::Canceled;
	return true;
}

status_t Archive::List(const EntrySink& sink)
{
	fLoad.Forget();
	fKeys.clear();
	fListing = Listing();
	fError.clear();
	// The entries are not kept, so this mark makes a later Extract list again to find its keys.
	fStreamed = true;
	fStreamedWhole = false;
	if (CanceledAlready())
		return B_CANCELED;
	// What an extraction of all of it will come to, counted on the way.
	fListedEntries = fListedBytes = 0;
	EntrySink counted = sink;
	// A size below 0 counts as 0: cast directly, -1 would add 18446744073709551615 to the total.
	counted.take = [this, &sink](Entry&& e) {
		fListedEntries++;
		fListedBytes += uint64_t(std::max<int64_t>(e.size, 0));
		sink.take(std::move(e));
	};
	status_t status = ListThroughReader(&counted);
	// Only a listing that ran to its end may supply totals and charset to later calls.
	fStreamedWhole = status == B_OK;
	return status;
}

// Finds the entries by one more streamed listing. Entries that share a key are all selected, and a
// repeated key counts once: for the keys a, a, b and an archive that holds a twice, wanted is {a,
// b}, found is {a}, two indices are selected and missing is true. A null key is taken as an empty
// one.
status_t Archive::Select(const std::vector<const char*>& keys, std::set<uint64_t>* selection,
                         bool* missing, uint64_t* bytes)
{
	std::unordered_set<std::string> wanted, found;
	for (const char* key : keys)
		wanted.insert(key != nullptr ? key : "");
	EntrySink sink;
	sink.take = [&](Entry&& e) {
		if (wanted.count(e.key) != 0) {
			selection->insert(e.index);
			found.insert(e.key);
			*bytes += uint64_t(std::max<int64_t>(e.size, 0));
		}
	};
	// A discarded listing must take its picks back, or bytes would count them twice should they
	// come again.
	sink.discard = [&] {
		selection->clear();
		found.clear();
		*bytes = 0;
	};
	status_t status = List(sink);
	*missing = found.size() != wanted.size();
	return status;
}

// A null selection means all entries. entries and bytes serve only the progress and the count of
// what was left unwritten; 0 stands for not known and does not change what is extracted.
status_t Archive::Run(const std::set<uint64_t>* selection, const char* dest, bool junkPaths,
                      uint64_t entries, uint64_t bytes)
{
	if (CanceledAlready())
		return B_CANCELED;
	status_t status;
	int fd = OpenArchive(&status);
	if (fd < 0) {
		fError = "the archive is gone";
		return B_ENTRY_NOT_FOUND;
	}
	// An empty archive still has its destination opened, so a bad folder is reported before the
	// early return.
	bool empty = status == B_ENTRY_NOT_FOUND;
	int destFd;
	status = OpenDestination(dest, &destFd);
	if (status != B_OK) {
		close(fd);
		fError = std::string("cannot open the destination folder: ") + (dest ? dest : "");
		if (status == B_PERMISSION_DENIED || status == B_NOT_ALLOWED ||
		    status == B_READ_ONLY_DEVICE)
			fFailure.reason = Reason::NoPermission;
		else if (status == B_DEVICE_FULL)
			fFailure.reason = Reason::DiskFull;
		return status;
	}
	if (fReport != nullptr) {
		struct stat st;
		if (fstat(fd, &st) == 0)
			fReport->SetArchiveSize(uint64_t(st.st_size));
		fReport->SetTotals(entries, bytes);
	}
	if (empty) {
		close(fd);
		close(destFd);
		return B_OK;
	}
	WorkerJob job;
	job.request.operation = worker::Operation::Extract;
	job.request.junkPaths = junkPaths;
	// The names' charset an earlier listing chose, so the reader need not judge it again.
	job.request.charsetKnown = fCharsetForced || fLoad.Succeeded() || fStreamedWhole;
	job.request.charset = fCharsetForced ? fForcedCharset : fListing.nameCharset;
	job.request.selected = selection != nullptr;
	if (selection != nullptr)
		job.request.selection.assign(selection->begin(), selection->end());
	job.request.ask = bool(fAsk);
	job.ask = fAsk;
	job.archiveFd = fd;
	job.destFd = destFd;
	status = RunReader(&job);
	close(fd);
	close(destFd);
	// With 10 entries expected and 4 written, 6 are reported as not written. When the total is not
	// known, entries is 0 and the worker's own figure stays. This has to follow RunReader, which
	// replaces fFailure.
	if (status != B_OK && entries > fFailure.entriesWritten)
		fFailure.entriesNotWritten = entries - fFailure.entriesWritten;
	return status;
}

// What the listing kept says an extraction of all or part of it comes to.
static void Sum(const std::vector<Entry>& entries, const std::set<uint64_t>* selection,
                uint64_t* count, uint64_t* bytes)
{
	*count = *bytes = 0;
	for (const Entry& e : entries)
		if (selection == nullptr || selection->count(e.index) != 0) {
			(*count)++;
			*bytes += uint64_t(std::max<int64_t>(e.size, 0));
		}
}

// No listing is needed first: without a whole one the totals stay 0 and the extraction runs all
// the same.
status_t Archive::ExtractAll(const char* dest, bool junkPaths)
{
	fError.clear();
	uint64_t entries = 0, bytes = 0;
	if (fStreamedWhole) {
		entries = fListedEntries;
		bytes = fListedBytes;
	} else if (fLoad.Succeeded())
		Sum(fListing.entries, nullptr, &entries, &bytes);
	return Run(nullptr, dest, junkPaths, entries, bytes);
}

// The entries that are found get extracted even if other keys match nothing. An extraction error
// is returned before B_ENTRY_NOT_FOUND, which is given only when the rest went well.
status_t Archive::Extract(const std::vector<const char*>& keys, const char* dest, bool junkPaths)
{
	fError.clear();
	if (keys.empty())
		return B_OK;
	if (fStreamed) {
		std::set<uint64_t> selection;
		bool missing = false;
		uint64_t bytes = 0;
		status_t status = Select(keys, &selection, &missing, &bytes);
		// A listing that broke off may still have found some of the keys; those are extracted, and
		// the status of Run then replaces that of the listing.
		if (status != B_OK && selection.empty())
			return status;
		std::string notFound = missing ? "some entries asked for are not in the archive\n" : "";
		status = selection.empty() ? B_OK
		                           : Run(&selection, dest, junkPaths, selection.size(), bytes);
		// Joined only now, because RunReader overwrites fError.
		fError = notFound + fError;
		return status != B_OK ? status : missing ? B_ENTRY_NOT_FOUND : B_OK;
	}
	status_t status = Load();
	if (status != B_OK && fListing.entries.empty())
		return status;
	// Built only when entries are asked for by key, not for every listing.
	if (fKeys.empty())
		for (const Entry& e : fListing.entries)
			fKeys.emplace(e.key, e.index);
	std::set<uint64_t> selection;
	status_t missing = B_OK;
	for (const char* key : keys) {
		// Several entries can stand under one key and all of them are taken; the set drops an
		// index that a repeated key would add twice.
		auto range = fKeys.equal_range(key != nullptr ? key : "");
		if (range.first == range.second) {
			missing = B_ENTRY_NOT_FOUND;
			continue;
		}
		for (auto it = range.first; it != range.second; ++it)
			selection.insert(it->second);
	}
	std::string notFound = missing != B_OK ? "some entries asked for are not in the archive\n" : "";
	uint64_t entries = 0, bytes = 0;
	Sum(fListing.entries, &selection, &entries, &bytes);
	status = selection.empty() ? B_OK : Run(&selection, dest, junkPaths, entries, bytes);
	fError = notFound + fError;
	return status != B_OK ? status : missing;
}

status_t Archive::Test(TestReport* report)
{
	fError.clear();
	*report = TestReport();
	if (CanceledAlready())
		return B_CANCELED;
	status_t status;
	int fd = OpenArchive(&status);
	if (fd < 0)
		return status;
	if (fReport != nullptr) {
		struct stat st;
		if (fstat(fd, &st) == 0)
			fReport->SetArchiveSize(uint64_t(st.st_size));
		// As in ExtractAll, the totals stay 0 when no whole listing came before.
		uint64_t entries = 0, bytes = 0;
		if (fStreamedWhole) {
			entries = fListedEntries;
			bytes = fListedBytes;
		} else if (fLoad.Succeeded())
			Sum(fListing.entries, nullptr, &entries, &bytes);
		fReport->SetTotals(entries, bytes);
	}
	if (status == B_ENTRY_NOT_FOUND) {
		close(fd); // an empty file: nothing to test, nothing damaged
		report->complete = true;
		return B_OK;
	}
	WorkerJob job;
	job.request.operation = worker::Operation::Test;
	job.request.charsetKnown = fLoad.Succeeded() || fStreamedWhole;
	job.request.charset = fListing.nameCharset;
	job.archiveFd = fd;
	job.test = report;
	status = RunReader(&job);
	close(fd);
	// After a cancel the count of entries gone through is in the failure record, under
	// entriesWritten.
	if (status == B_CANCELED) {
		report->tested = fFailure.entriesWritten;
		report->complete = false;
	}
	return status;
}

// Walks depth first and appends a folder before its contents. Names grow with the walk: a folder
// docs with a file a.txt gives docs and docs/a.txt, while junkPaths leaves the folder out and
// gives a.txt. After an error items may hold part of the tree.
status_t Archive::Collect(const std::string& path, const std::string& name, bool junkPaths,
                          std::vector<FreezeItem>* items, int depth)
{
	FreezeItem item;
	item.path = path;
	item.name = name;
	// A large tree takes a while to walk; a cancel ends the walk too.
	if (fReport != nullptr && fReport->Canceled()) {
		fError = "cancelled";
		fFailure.reason = Reason::Canceled;
		return B_CANCELED;
	}
	// lstat does not follow links, so a symbolic link is added as itself and one that points to a
	// parent folder cannot send the walk round in circles.
	if (lstat(path.c_str(), &item.st) != 0) {
		fError = "cannot add " + Quoted(path) + ": " + strerror(errno);
		return B_ENTRY_NOT_FOUND;
	}
	if (S_ISDIR(item.st.st_mode)) {
		// Freeze starts at depth 0, so folders down to depth 256 are taken and one at 257 ends the
		// walk.
		if (depth > 256) {
			fError = "folders nested too deeply";
			return B_NOT_ALLOWED;
		}
		if (!junkPaths)
			items->push_back(item);
		DIR* d = opendir(path.c_str());
		if (d == nullptr) {
			fError = "cannot read the folder " + Quoted(path);
			return B_PERMISSION_DENIED;
		}
		// The names are gathered and the folder closed before going down, so a deep tree keeps
		// only one directory stream open at a time. Sorting makes the order independent of the
		// file system's.
		std::vector<std::string> children;
		while (struct dirent* de = readdir(d))
			if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
				children.push_back(de->d_name);
		closedir(d);
		std::sort(children.begin(), children.end());
		for (const std::string& child : children) {
			status_t status = Collect(path + "/" + child, junkPaths ? child : name + "/" + child,
			                          junkPaths, items, depth + 1);
			if (status != B_OK)
				return status;
		}
		return B_OK;
	}
	if (!S_ISREG(item.st.st_mode) && !S_ISLNK(item.st.st_mode)) {
		fError = Quoted(path) + " is a device, FIFO or socket; not added";
		return B_NOT_ALLOWED;
	}
	items->push_back(item);
	return B_OK;
}

status_t Archive::Freeze(const std::vector<const char*>& paths, const char* baseFolder,
                         bool junkPaths)
{
	fError.clear();
	if (fPath.empty()) {
		fError = "no archive is open";
		return B_NO_INIT;
	}
	if (CanceledAlready())
		return B_CANCELED;
	std::string base = baseFolder != nullptr ? baseFolder : "";
	std::vector<FreezeItem> items;
	for (const char* p : paths) {
		if (p == nullptr)
			return B_BAD_VALUE;
		std::string path = p;
		std::string name;
		struct stat st;
		// Keys show control characters as pictures; the melted file has the real ones.
		if (lstat(path.c_str(), &st) != 0 && lstat(UndoControls(path).c_str(), &st) == 0)
			path = UndoControls(path);
		// Left as it is, /tmp/docs/ would have no name after its last slash. The size test keeps a
		// lone / whole; with junkPaths it is then refused below for lack of a name.
		while (path.size() > 1 && path.back() == '/')
			path.pop_back();
		// A path without a slash works too: find_last_of gives npos, npos + 1 is 0, and notes.txt
		// keeps its whole name.
		if (junkPaths)
			name = path.substr(path.find_last_of('/') + 1);
		else {
			std::string b = base;
			if (path == fPath) {
				fError = "an archive cannot hold itself";
				return B_NOT_ALLOWED;
			}
			// The base is tried as given and then with its control pictures undone, since path may
			// have been changed in the same way above.
			if (!NameBelow(path, b, &name) && !NameBelow(path, UndoControls(b), &name)) {
				fError = Quoted(path) + " is not inside the folder " + Quoted(base);
				return B_BAD_VALUE;
			}
			// A file given with itself as the base (a plain file from the root folder)
			// keeps its own name.
			if (name.empty())
				name = path.substr(path.find_last_of('/') + 1);
		}
		if (name.empty()) {
			fError = Quoted(path) + " leaves no name to store";
			return B_BAD_VALUE;
		}
		status_t status = Collect(path, name, junkPaths, &items, 0);
		if (status != B_OK)
			return status;
	}
	// The same name twice: the later file wins, as a later call would.
	std::map<std::string, size_t> last;
	for (size_t i = 0; i < items.size(); i++)
		last[items[i].name] = i;
	// Items named a, b, a give last[a] = 2 and last[b] = 1, so indices 1 and 2 stay and the order
	// becomes b, a.
	std::vector<FreezeItem> unique;
	for (size_t i = 0; i < items.size(); i++)
		if (last[items[i].name] == i)
			unique.push_back(items[i]);
	fTrouble = PasswordTrouble::None;
	fTroubleEntry.clear();
	// Asked for after the files are collected, so a bad path fails without a prompt. The answer
	// serves further freezes until the next SetPath; an empty one counts as canceled.
	if (Encrypts(RowOf(fFormat)) && fNewPassword.Empty()) {
		const std::string name = fPath.substr(fPath.find_last_of('/') + 1);
		if (!fNewPasswordAsk) {
			fTrouble = PasswordTrouble::Needed;
			fError = "a password is needed to write " + Quoted(name);
			return B_NOT_ALLOWED;
		}
		if (!fNewPasswordAsk(name, &fNewPassword) || fNewPassword.Empty()) {
			fNewPassword.Wipe();
			fTrouble = PasswordTrouble::Canceled;
			fFailure.reason = Reason::Canceled;
			fError = "canceled: no password was given for " + Quoted(name);
			return B_CANCELED;
		}
	}
	status_t status;
	switch (RowOf(fFormat).writer) {
	case Library::Zip:
		// An encrypting row takes the new password. A plain zip row takes the one carried over
		// from the archive open before, if no reader has run since, and null when there is none.
		status = FreezeZip(fPath, unique, &fError, fReport,
		                   Encrypts(RowOf(fFormat))     ? &fNewPassword
		                   : !fCarriedPassword.Empty() ? &fCarriedPassword
		                                               : nullptr);
		break;
	case Library::Libarchive:
		status = FreezeLibarchive(fPath, fFormat, unique, &fError, fReport);
		break;
	case Library::SevenZip:
		// An encrypted 7z saved into (or over itself) keeps the password that opened it.
		status = FreezeSevenZip(fPath, unique, &fError, fReport,
		                        Encrypts(RowOf(fFormat))     ? &fNewPassword
		                        : !fCarriedPassword.Empty() ? &fCarriedPassword
		                        : !fPassword.Empty()        ? &fPassword
		                                                    : nullptr);
		break;
	default:
		fError = "this format is read only";
		status = B_UNSUPPORTED;
		break;
	}
	if (status == B_CANCELED)
		fFailure.reason = Reason::Canceled;
	else if (status == B_PERMISSION_DENIED || status == B_READ_ONLY_DEVICE)
		fFailure.reason = Reason::NoPermission;
	else if (status == B_DEVICE_FULL)
		fFailure.reason = Reason::DiskFull;
	// Dropped after a failed write too, as the file may have changed by then; the next call reads
	// what is there.
	fLoad.Forget();
	fStreamed = fStreamedWhole = false;
	fListing = Listing();
	fKeys.clear();
	return status;
}

} // namespace norpa
