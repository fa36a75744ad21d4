/*
 * Lists, extracts and tests one archive file by picking a reader for it: the zip reader,
 * libarchive, or libarchive on a single compressed stream, with AES 7z archives tried first by a
 * reader of their own. The sniff result, the chosen reader and the listing are kept between calls
 * and dropped when the source changes. A zip whose end record turns out to be missing moves to
 * libarchive while its listing loads, so the choice must be looked at again after a load.
 * Extraction and test share the same path through a SafeTree, which collects the failures until it
 * is finished.
 */
#include "LocalArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "LibarchiveReader.h"
#include "SevenZipAes.h"
#include "ZipDirectory.h"
#include "ZipReader.h"

namespace norpa
{

LocalArchive::LocalArchive(Format format)
    : fFormat(format), fCharsetKnown(false), fThreads(0), fReader(Reader::Unknown)
{
}

// Drops everything learned from the previous path, the given charset included, so SetNameCharset
// has to come after this call.
void LocalArchive::SetSource(const std::string& openPath, const std::string& name)
{
	fPath = openPath;
	fName = name;
	fLoad.Forget();
	fListing = Listing();
	fCharsetKnown = false;
	fReader = Reader::Unknown;
	fError.clear();
}

// Leaves a listing that is already loaded as it is, so it must come before the first load to
// affect the listed names.
void LocalArchive::SetNameCharset(const std::string& charset)
{
	fCharsetKnown = true;
	fCharset = charset;
}

// Sniffs on the first call only and fills fSniff as a side effect: code that uses fSniff must have
// called this first.
LocalArchive::Reader LocalArchive::ReaderOf()
{
	if (fReader != Reader::Unknown)
		return fReader;
	fSniff = SniffFile(fPath.c_str());
	// Under Format::Any, a gzip stream whose content is recognised goes to libarchive, while one
	// with unknown content is Raw, a single entry. A zip flagged zipStream skips the zip reader
	// too.
	if (RowOf(fFormat).reader == Library::Zip ||
	    (fFormat == Format::Any && fSniff.outer == Kind::Zip && !fSniff.zipStream))
		fReader = Reader::Zip;
	else if (fFormat == Format::Any && IsCompressor(fSniff.outer) && fSniff.inner == Kind::Unknown)
		fReader = Reader::Raw;
	else
		fReader = Reader::Libarchive;
	return fReader;
}

// A compressed file whose name says tar: x.tar.gz, x.tgz, x.tar.zst, ...
static bool NamedAsTar(const std::string& path)
{
	// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0: the whole string is the
	// base name.
	std::string base = path.substr(path.find_last_of('/') + 1);
	for (char& c : base)
		c = char(tolower((unsigned char)c));
	if (base.find(".tar.") != std::string::npos)
		return true;
	return HasTarSuffix(base.data(), base.size());
}

// Or whose file type says so.
static bool TypedAsTar(const std::string& path)
{
	// getxattr adds no terminator, so one byte is held back for it. A missing attribute, or a
	// value over 255 bytes, gives -1 and counts as not a tar.
	char type[256];
	ssize_t n = getxattr(path.c_str(), "user.mime_type", type, sizeof(type) - 1);
	if (n <= 0)
		return false;
	type[n] = '\0';
	return strstr(type, "-tar") != nullptr || strstr(type, "tarz") != nullptr;
}

// A 7z's start header, start bytes into the file (behind a self-extracting stub): libarchive
// lists a 7z whose next-header size is 0 as empty. B_OK when it is sound and its header lies
// inside the file, else B_BAD_DATA.
static status_t CheckSevenZipStart(const std::string& path, off_t start, std::string* error)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		*error = "cannot read the archive";
		return B_IO_ERROR;
	}
	unsigned char h[32];
	struct stat st;
	// A full 32-byte read past start also means the file holds at least that much there, so the
	// unsigned subtractions below do not wrap.
	bool read = fstat(fd, &st) == 0 && st.st_size > start &&
	            pread(fd, h, sizeof(h), start) == ssize_t(sizeof(h));
	close(fd);
	if (!read) {
		*error = "the 7z archive is cut short";
		return B_BAD_DATA;
	}
	// Little-endian whatever the host: the bytes 01 02 give 0x0201, 513.
	auto le = [&h](int at, int bytes) {
		uint64_t v = 0;
		for (int i = bytes - 1; i >= 0; i--)
			v = v << 8 | h[at + i];
		return v;
	};
	// The next header's offset counts from the end of the 32-byte start header. With 100 bytes
	// from start on, 68 remain: an offset of 60 leaves room for a size of at most 8. Subtracting
	// the offset from the remainder, rather than adding offset and size, keeps huge values from
	// overflowing past the check.
	uint64_t nextOffset = le(12, 8), nextSize = le(20, 8), fileSize = st.st_size - start;
	if (crc32(0, h + 12, 20) != le(8, 4)) {
		*error = "the 7z start header is damaged";
		return B_BAD_DATA;
	}
	// An archive of nothing is the start header alone; anything more needs its header.
	if ((nextSize == 0 && fileSize > sizeof(h)) || nextOffset > fileSize - sizeof(h) ||
	    nextSize > fileSize - sizeof(h) - nextOffset) {
		*error = "the 7z archive's header is missing or lies outside the file";
		return B_BAD_DATA;
	}
	return B_OK;
}

status_t LocalArchive::CheckBeforeReading()
{
	Reader reader = ReaderOf();
	// Raw means that no known format was found inside the stream. For x.tar.gz that is damage, and
	// going on would hand out the broken tar as a single ordinary entry.
	if (reader == Reader::Raw && (NamedAsTar(fName) || TypedAsTar(fPath))) {
		fError = "damaged tar archive: the compressed stream holds no tar header";
		return B_BAD_DATA;
	}
	if (reader == Reader::Libarchive &&
	    (fFormat == Format::SevenZip || fSniff.outer == Kind::SevenZip))
		return CheckSevenZipStart(fPath, fSniff.start, &fError);
	return B_OK;
}

static bool IsSevenZip(Format format, const SniffResult& sniff)
{
	return format == Format::SevenZip || sniff.outer == Kind::SevenZip;
}

// True means the archive uses AES and *status is the final answer, good or bad. On false, *status
// may have been written but means nothing, and the caller goes on to libarchive.
bool LocalArchive::SevenZipAesList(status_t* status)
{
	if (ReaderOf() != Reader::Libarchive || !IsSevenZip(fFormat, fSniff))
		return false;
	int fd = open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	SevenZipAes reader(fd, fSniff.start);
	std::string error;
	*status = reader.Open(fPasswords, fName, &error);
	close(fd);
	if (!reader.UsesAes())
		return false;
	fError = error;
	if (*status == B_OK)
		fListing = reader.Entries();
	return true;
}

// Opens the archive anew instead of relying on a listing. A failed Open of an AES archive is told
// to the tree and still returns true, so libarchive is not tried after it.
bool LocalArchive::SevenZipAesExtract(const std::set<uint64_t>* selection, SafeTree* tree)
{
	if (ReaderOf() != Reader::Libarchive || !IsSevenZip(fFormat, fSniff))
		return false;
	int fd = open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	SevenZipAes reader(fd, fSniff.start);
	std::string error;
	status_t status = reader.Open(fPasswords, fName, &error);
	bool ours = reader.UsesAes();
	if (ours && status != B_OK)
		tree->Refuse("", error, status);
	else if (ours)
		reader.Extract(selection, tree, fPasswords);
	// Closed only now because Extract still reads through the descriptor.
	close(fd);
	return ours;
}

// Extract and Test clear fError first; passing it here lets a repeated call put the reason of a
// failed load back.
status_t LocalArchive::Load()
{
	return fLoad.Get(&fError, [this] { return LoadListing(); });
}

status_t LocalArchive::LoadListing()
{
	if (fPath.empty()) {
		fError = "no archive is open";
		return B_NO_INIT;
	}
	if (ReaderOf() == Reader::Zip) {
		int fd = open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0) {
			fError = strerror(errno);
			return B_ENTRY_NOT_FOUND;
		}
		struct stat st;
		if (fstat(fd, &st) == 0 && st.st_size == 0) {
			close(fd); // a file SetTo just created: an empty archive
			return B_OK;
		}
		status_t status =
		    ReadZipDirectory(fd, &fListing, &fError, fSink, fCharsetKnown ? &fCharset : nullptr);
		close(fd);
		if (status != kZipEndMissing)
			return status;
		// Extract and Test compare fReader after Load to notice this switch. The listing is
		// emptied so that nothing the zip reader left mixes with libarchive's entries.
		fReader = Reader::Libarchive;
		fListing = Listing();
		return ListCutZip(fError);
	}
	struct stat st;
	if (stat(fPath.c_str(), &st) == 0 && st.st_size == 0)
		return B_OK;
	status_t status = CheckBeforeReading();
	if (status != B_OK)
		return status;
	if (fSniff.outer == Kind::Zip)
		return ListCutZip("no end of central directory record");
	if (SevenZipAesList(&status))
		return status;
	return ListLibarchive(fPath, fName, ReaderOf() == Reader::Raw, fSniff, &fListing, &fError,
	                      fSink, fPasswords, fCharsetKnown ? &fCharset : nullptr);
}

// A zip cut short before its central directory (or whose end record is lost): libarchive
// reads the local headers one after another, for the listing and the extraction alike, and
// the listing says it is damaged however many entries it found.
status_t LocalArchive::ListCutZip(const std::string& why)
{
	// The status is not looked at: the outcome is B_BAD_DATA either way, and whatever entries were
	// read stay in fListing.
	ListLibarchive(fPath, fName, false, fSniff, &fListing, &fError, fSink, fPasswords,
	               fCharsetKnown ? &fCharset : nullptr);
	fError = "damaged zip archive: " + why + "; only the entries before the damage are listed";
	return B_BAD_DATA;
}

// *out is set on failure as well, so the entries of a damaged archive can still be shown. It
// points into this object, and SetSource empties what it points to.
status_t LocalArchive::List(const Listing** out)
{
	status_t status = Load();
	*out = &fListing;
	return status;
}

status_t LocalArchive::List(const EntrySink& sink, const Listing** out)
{
	fSink = &sink;
	status_t status = Load();
	// The sink belongs to the caller, so the pointer must not outlive this call.
	fSink = nullptr;
	// Readers that settle names only at the end hand them over now.
	if (!fListing.entries.empty()) {
		sink.expect(fListing.entries.size());
		for (Entry& e : fListing.entries)
			sink.take(std::move(e));
		// The entries were moved from, so they are cleared rather than left hollow in the listing
		// given back.
		fListing.entries.clear();
	}
	*out = &fListing;
	return status;
}

// Takes destFd over: it is closed here when the archive is gone, and otherwise goes to the tree.
status_t LocalArchive::Extract(const std::set<uint64_t>* selection, int destFd, bool junkPaths)
{
	fError.clear();
	fFailure = Failure();
	struct stat st;
	if (stat(fPath.c_str(), &st) != 0) {
		close(destFd);
		fError = "the archive is gone";
		return B_ENTRY_NOT_FOUND;
	}
	SafeTree tree;
	status_t status = tree.OpenAt(destFd, st.st_size, fLimits);
	if (status != B_OK) {
		fError = "cannot open the destination folder";
		return status;
	}
	tree.SetJunkPaths(junkPaths);
	tree.SetAsker(fAsk);
	if (st.st_size > 0) {
		// A zip cut short before its central directory is read as libarchive streams it.
		bool cutZip = ReaderOf() == Reader::Libarchive && fSniff.outer == Kind::Zip;
		if (ReaderOf() == Reader::Zip) {
			// ExtractZip works from the listing, so it must be loaded first. If the load finds no
			// end record, fReader is now Libarchive and the branch below streams the entries
			// instead.
			status = Load();
			cutZip = fReader != Reader::Zip;
		}
		if (fReader == Reader::Zip) {
			if (status != B_OK)
				return status;
			ExtractZip(fPath, fListing, selection, &tree, fThreads, fPasswords);
		} else if (CheckBeforeReading() != B_OK)
			tree.Refuse("", fError, B_BAD_DATA);
		else if (SevenZipAesExtract(selection, &tree)) {
		} else
			ExtractLibarchive(fPath, fName, ReaderOf() == Reader::Raw, fSniff, selection, &tree,
			                  [this] {
				                  // A charset given by the caller wins. Otherwise the listing is
				                  // loaded when the extraction asks, at most once, and its judged
				                  // charset is used even if the load failed.
				                  if (fCharsetKnown)
					                  return fCharset;
				                  Load();
				                  return fListing.nameCharset;
			                  },
			                  fPasswords);
		if (cutZip)
			tree.Refuse("", fError, B_BAD_DATA);
	}
	status = tree.Finish();
	fFailure = tree.Why();
	if (status != B_OK)
		fError = tree.ErrorText();
	return status;
}

// Damage found is a result, told in the report with B_OK; other failures come back as the status.
status_t LocalArchive::Test(TestReport* report)
{
	fError.clear();
	fFailure = Failure();
	*report = TestReport();
	struct stat st;
	if (stat(fPath.c_str(), &st) != 0) {
		fError = "the archive is gone";
		return B_ENTRY_NOT_FOUND;
	}
	SafeTree tree;
	tree.OpenDiscarding(uint64_t(st.st_size), fLimits);
	// Read as an extraction of everything reads it, so the test checks what it would meet.
	if (st.st_size > 0) {
		status_t status = B_OK;
		bool cutZip = ReaderOf() == Reader::Libarchive && fSniff.outer == Kind::Zip;
		if (ReaderOf() == Reader::Zip) {
			status = Load();
			cutZip = fReader != Reader::Zip;
		}
		// Unlike Extract, a damaged directory does not return early but is recorded in the tree,
		// so it reaches the report.
		if (fReader == Reader::Zip) {
			if (status == B_BAD_DATA)
				tree.Refuse("", fError, B_BAD_DATA);
			else if (status != B_OK)
				return status;
			else
				ExtractZip(fPath, fListing, nullptr, &tree, fThreads, fPasswords);
		} else if (CheckBeforeReading() != B_OK)
			tree.Refuse("", fError, B_BAD_DATA);
		else if (SevenZipAesExtract(nullptr, &tree)) {
		} else
			ExtractLibarchive(fPath, fName, ReaderOf() == Reader::Raw, fSniff, nullptr, &tree,
			                  [this] {
				                  if (fCharsetKnown)
					                  return fCharset;
				                  Load();
				                  return fListing.nameCharset;
			                  },
			                  fPasswords);
		if (cutZip)
			tree.Refuse("", fError, B_BAD_DATA);
	}
	status_t status = tree.Finish();
	fFailure = tree.Why();
	report->tested = tree.EntriesRead();
	report->damaged = tree.Damaged();
	report->damagedCount = tree.DamagedCount();
	// Damage of the archive itself (not of one entry) leaves what follows it unread.
	bool wholeDamaged = std::any_of(report->damaged.begin(), report->damaged.end(),
	                                [](const SafeTree::Damage& d) { return d.entry.empty(); });
	// Bad data in one named entry still leaves complete true, if the tree was not stopped; a
	// damage with an empty entry name makes it false.
	report->complete = !tree.Stopped() && !wholeDamaged && (status == B_OK || status == B_BAD_DATA);
	if (status == B_BAD_DATA)
		status = B_OK; // found and told, not a failure of the test
	if (status != B_OK)
		fError = tree.ErrorText();
	return status;
}

} // namespace norpa
