/*
 * Runs arbitrary bytes through the archive readers and returns false when a result breaks a rule,
 * such as a failure without an error text or a name that is not UTF-8. The zip directory and 7z
 * checks read the bytes from a memory file, the list-and-extract check from a real file in a
 * temporary folder, and the sniffer and reply checks straight from the buffer. Overloads of Open,
 * ExtractAll and ExtractPicked give the two archive classes one shape, so one template drives
 * both. When the memory file or temporary folder cannot be made, the input counts as passed.
 */
#include "ArchiveCheck.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Archive.h"
#include "LocalArchive.h"
#include "Names.h"
#include "SevenZipAes.h"
#include "Sniff.h"
#include "WorkerProtocol.h"
#include "ZipDirectory.h"

namespace archivecheck
{

namespace
{

int WriteMemFile(const uint8_t* data, size_t size)
{
	int fd = memfd_create("norpa-fuzz", MFD_CLOEXEC);
	if (fd < 0)
		return -1;
	// A short write fails as a whole, so a reader is not handed a cut input.
	if (size > 0 && write(fd, data, size) != ssize_t(size)) {
		close(fd);
		return -1;
	}
	// The offset is left at the end of the data, not rewound.
	return fd;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
	chmod(path, 0700);
	// nftw stops at the first nonzero return, so an entry that cannot be removed ends the walk.
	return remove(path);
}

// Takes two walks: the first meets folders before their contents and opens them up, the second
// (FTW_DEPTH) meets contents first, since a folder must be empty to be removed. FTW_PHYS keeps
// both from following links.
void RemoveTree(const std::string& path)
{
	// Folders the archive made read-only are opened up on the way down.
	nftw(
	    path.c_str(),
	    [](const char* p, const struct stat* st, int type, struct FTW*) {
		    if (type == FTW_D || type == FTW_DNR)
			    chmod(p, 0700);
		    return 0;
	    },
	    16, FTW_PHYS);
	nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

// Everything below root stays below it: no link that leads out, no special files.
bool StaysInside(const std::string& root)
{
	// nftw passes no user data to its callback and the lambda can capture nothing, so the verdict
	// travels through a static. It is set anew on each call, and two calls must not run at once.
	static bool inside;
	inside = true;
	nftw(
	    root.c_str(),
	    [](const char* p, const struct stat* st, int type, struct FTW*) {
		    if (type == FTW_SL) {
			    char target[4096];
			    ssize_t n = readlink(p, target, sizeof(target) - 1);
			    if (n > 0 && target[0] == '/')
				    inside = false;
		    } else if (type == FTW_F && !S_ISREG(st->st_mode))
			    inside = false;
		    return 0;
	    },
	    16, FTW_PHYS);
	// A root that does not exist gives no callbacks and counts as inside, as the "-picked" folder
	// does when the listing had no hard links.
	return inside;
}

void Open(norpa::Archive* a, const std::string& path)
{
	a->SetPath(path);
}

void Open(norpa::LocalArchive* a, const std::string& path)
{
	a->SetSource(path, path);
}

status_t ExtractAll(norpa::Archive* a, const std::string& dest)
{
	return a->ExtractAll(dest.c_str(), false);
}

status_t ExtractAll(norpa::LocalArchive* a, const std::string& dest)
{
	int fd;
	status_t status = norpa::OpenDestination(dest.c_str(), &fd);
	// The null selection stands for the whole archive; ExtractPicked passes a set of indexes
	// instead.
	return status == B_OK ? a->Extract(nullptr, fd, false) : status;
}

// Hard links picked alone, whose files are read again for them.
status_t ExtractPicked(norpa::Archive* a, const std::vector<const norpa::Entry*>& picked,
                       const std::string& dest)
{
	std::vector<std::string> keys;
	for (const norpa::Entry* e : picked)
		keys.push_back(e->key);
	std::vector<const char*> pointers;
	// The pointers borrow from keys, so this loop starts only once keys is complete: a later
	// push_back could move the strings and leave the pointers dangling.
	for (const std::string& k : keys)
		pointers.push_back(k.c_str());
	return a->Extract(pointers, dest.c_str(), false);
}

status_t ExtractPicked(norpa::LocalArchive* a, const std::vector<const norpa::Entry*>& picked,
                       const std::string& dest)
{
	// This reader picks by entry index, not by key, so entries that share a key stay distinct.
	std::set<uint64_t> selection;
	for (const norpa::Entry* e : picked)
		selection.insert(e->index);
	int fd;
	status_t status = norpa::OpenDestination(dest.c_str(), &fd);
	return status == B_OK ? a->Extract(&selection, fd, false) : status;
}

// Whether every promise held: a reason for each failure, names in UTF-8.
template <typename Reader>
bool ListAndExtract(const std::string& archive, norpa::Format format, const norpa::Limits& limits,
                    const std::string& dest)
{
	bool ok = true;
	Reader a(format);
	Open(&a, archive);
	a.SetLimits(limits);
	a.SetThreads(2);
	// The loop below reads the listing whatever List returned, so List has to set this pointer on
	// failure too.
	const norpa::Listing* listing;
	if (a.List(&listing) != B_OK && a.LastError().empty())
		ok = false;
	// Names in whatever charset come out as UTF-8.
	for (const norpa::Entry& e : listing->entries)
		if (!norpa::IsValidUtf8(e.name) || !norpa::IsValidUtf8(e.link) ||
		    !norpa::IsValidUtf8(e.key))
			ok = false;
	// Extraction with no listing before decides the names' charset by itself.
	Reader fresh(format);
	Open(&fresh, archive);
	fresh.SetLimits(limits);
	fresh.SetThreads(2);
	if (ExtractAll(&fresh, dest) != B_OK && fresh.LastError().empty())
		ok = false;
	// These point into the listing held by a, so they are used on that same reader, and before
	// anything lists again. The picked links go to a folder of their own, apart from the full
	// extraction.
	std::vector<const norpa::Entry*> links;
	for (const norpa::Entry& e : listing->entries)
		if (e.type == norpa::EntryType::Hardlink)
			links.push_back(&e);
	if (!links.empty() && ExtractPicked(&a, links, dest + "-picked") != B_OK &&
	    a.LastError().empty())
		ok = false;
	return ok;
}

} // namespace

// A refused directory needs only a reason. In an accepted one, a file entry of a 100-byte input
// may have offset 100, but 101 passes only if the listing is marked overlapping.
bool CheckZipDirectory(const uint8_t* data, size_t size)
{
	int fd = WriteMemFile(data, size);
	if (fd < 0)
		return true;
	norpa::Listing listing;
	std::string error;
	status_t status = norpa::ReadZipDirectory(fd, &listing, &error);
	close(fd);
	if (status != B_OK)
		return !error.empty();
	// Keys fit the host's field; an entry whose data would lie past the file is flagged (a
	// folder's data is never read), so
	// that extraction refuses the zip before decoding anything.
	for (const norpa::Entry& e : listing.entries)
		if (e.key.size() > 255 || !norpa::IsValidUtf8(e.key) ||
		    (e.offset > size && e.type != norpa::EntryType::Dir && !listing.overlapping))
			return false;
	return true;
}

// Opens the input, extracts it into a temporary folder, then reads all of it again through a
// second reader. An input that does not open needs only an error text.
bool CheckSevenZipAes(const uint8_t* data, size_t size)
{
	int fd = WriteMemFile(data, size);
	if (fd < 0)
		return true;
	norpa::PasswordSource passwords(
	    [](const std::string&, bool wasWrong, norpa::Secret* out) {
		    // Refusing after a wrong password ends the questions, as the one answer there is would
		    // be wrong again.
		    if (wasWrong)
			    return false;
		    out->Set("fuzz", 4);
		    return true;
	    });
	bool ok = true;
	norpa::SevenZipAes reader(fd, 0);
	std::string error;
	status_t status = reader.Open(&passwords, "fuzz.7z", &error);
	if (status != B_OK)
		ok = !error.empty();
	else {
		for (const norpa::Entry& e : reader.Entries().entries)
			if (e.key.size() > 255 || !norpa::IsValidUtf8(e.key) || !norpa::IsValidUtf8(e.name))
				ok = false;
		const char* tmp = getenv("TMPDIR");
		std::string root = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
		                   "/norpa-fuzz7z-XXXXXX";
		// mkdtemp writes into its argument, so it gets a mutable copy with its own terminator.
		std::vector<char> path(root.begin(), root.end());
		path.push_back('\0');
		if (mkdtemp(path.data()) != nullptr) {
			int dest = open(path.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			norpa::SafeTree tree;
			norpa::Limits limits;
			limits.floor = 64u << 20;
			// dest is closed here only if OpenAt refused it; after a success it is left to the
			// tree.
			if (dest >= 0 && tree.OpenAt(dest, size, limits) == B_OK) {
				// The result of Extract is not judged; the verdict comes from Finish, which must
				// have a text when it fails.
				reader.Extract(nullptr, &tree, &passwords);
				if (tree.Finish() != B_OK && tree.ErrorText().empty())
					ok = false;
				ok = ok && StaysInside(path.data());
			} else if (dest >= 0)
				close(dest);
			RemoveTree(path.data());
		}
		// Read again as a save into it reads the old entries: every byte, bounded here.
		norpa::SevenZipAes again(fd, 0);
		std::string why;
		if (again.Open(&passwords, "fuzz.7z", &why) == B_OK) {
			uint64_t total = 0;
			status_t read = again.ReadEach(
			    &passwords,
			    [&total](const norpa::Entry&, const norpa::DataSource& data) -> status_t {
				    char buffer[64 * 1024];
				    ssize_t n;
				    // Zero ends the data and a negative count is a read error. The total runs
				    // across all entries, and passing 64 MiB (64u << 20) stops the read.
				    while ((n = data(buffer, sizeof(buffer))) > 0)
					    if ((total += uint64_t(n)) > (64u << 20))
						    return B_NO_MEMORY;
				    return n < 0 ? B_IO_ERROR : B_OK;
			    },
			    &why);
			// B_NO_MEMORY is how the callback above stops at its bound, so it needs no reason.
			if (read != B_OK && read != B_NO_MEMORY && why.empty())
				ok = false;
		}
	}
	// Both readers were given this descriptor, so it stays open until the last read.
	close(fd);
	return ok;
}

bool CheckSniff(const uint8_t* data, size_t size)
{
	norpa::ReadAt read = [data, size](off_t at, void* buffer, size_t n) -> ssize_t {
		if (at < 0 || size_t(at) >= size)
			return 0;
		// A read across the end is cut: with 10 bytes, asking for 4 at offset 8 gives 2.
		n = std::min(n, size - size_t(at));
		memcpy(buffer, data + at, n);
		return ssize_t(n);
	};
	norpa::SniffResult result = norpa::Sniff(read, off_t(size));
	norpa::SniffResult unsized = norpa::Sniff(read);
	// Without the size only the end-of-file zip search is lost.
	return result.outer == unsized.outer || result.outer == norpa::Kind::Zip;
}

// Feeds the bytes to three parsers: a plain one, one that answers questions, and one with a sink
// and small bounds.
bool CheckReply(const uint8_t* data, size_t size)
{
	norpa::Listing listing;
	norpa::worker::ReplyParser parser(&listing);
	// The + 1 lets the split fall at the very end. With 10 bytes and a first byte of 25, 25 % 11
	// puts 3 bytes in the first piece and 7 in the second. Empty input never reads data[0].
	size_t split = size > 0 ? data[0] % (size + 1) : 0;
	auto bytes = reinterpret_cast<const char*>(data);
	bool taken = parser.Feed(bytes, split) && parser.Feed(bytes + split, size - split);

	// The same bytes from an extraction whose host answers questions: each question it takes
	// has UTF-8 names and gets exactly one answer the reader can read.
	uint64_t questions = 0;
	bool named = true;
	norpa::worker::ReplyParser asking(nullptr);
	asking.SetAsker([&](const norpa::OverwriteQuestion& q) {
		questions++;
		named = named && !q.entry.empty() && !q.target.empty() && norpa::IsValidUtf8(q.entry) &&
		        norpa::IsValidUtf8(q.target);
		// The count was raised just above, so the answers run 1, 2, 3, 0 and all four values get
		// encoded.
		return norpa::OverwriteAnswer(questions % 4);
	});
	bool asked = asking.Feed(bytes, split) && asking.Feed(bytes + split, size - split);
	std::string answers = asking.TakeAnswers();
	if (!named || (!asked && asking.Problem().empty()) || answers.size() != questions * 6)
		return false;
	// An answer takes 6 bytes, a four-byte length that must be 2 and then the two-byte body, so
	// three questions give 18 bytes.
	for (size_t at = 0; at < answers.size(); at += 6) {
		uint32_t length;
		memcpy(&length, answers.data() + at, 4);
		norpa::OverwriteAnswer answer;
		if (length != 2 || !norpa::worker::ParseAnswer(answers.data() + at + 4, length, &answer))
			return false;
	}

	if (!taken)
		return !parser.Problem().empty();
	for (const norpa::Entry& e : listing.entries)
		if (e.key.size() > 255 || !norpa::IsValidUtf8(e.key) || !norpa::IsValidUtf8(e.name))
			return false;
	if (listing.entries.size() > norpa::worker::kMaxEntries)
		return false;

	// The same answer into a sink under small bounds: never more taken than they allow,
	// and a refusal says which bound it met.
	norpa::worker::ListingBounds bounds;
	bounds.entries = 8;
	bounds.nameBytes = 512;
	uint64_t sunk = 0, nameBytes = 0, expected = 0;
	norpa::EntrySink sink;
	// Keeps the largest count announced, as expect may be called more than once.
	sink.expect = [&](uint64_t count) { expected = std::max(expected, count); };
	sink.take = [&](norpa::Entry&& e) {
		sunk++;
		nameBytes += e.name.size() + e.key.size() + e.link.size();
	};
	norpa::Listing facts;
	norpa::worker::ReplyParser bounded(&facts, &sink, bounds);
	if (!bounded.Feed(bytes, size))
		return !bounded.Problem().empty() &&
		       (!bounded.TooLarge() ||
		        bounded.Problem().find("NORPA_LIST_MAX_") != std::string::npos);
	// With a sink the entries go there, so the listing itself must stay empty.
	return facts.entries.empty() && sunk <= bounds.entries && nameBytes <= bounds.nameBytes &&
	       expected <= bounds.entries;
}

bool CheckListAndExtract(const uint8_t* data, size_t size, Where where)
{
	const char* base = getenv("TMPDIR");
	std::string root =
	    std::string(base != nullptr && base[0] ? base : "/tmp") + "/norpa-fuzz-XXXXXX";
	if (mkdtemp(root.data()) == nullptr)
		return true;
	std::string archive = root + "/input";
	int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	// If the input cannot be written whole, the readers are skipped and the check passes.
	bool written = fd >= 0 && (size == 0 || write(fd, data, size) == ssize_t(size));
	if (fd >= 0)
		close(fd);
	bool ok = true;
	if (written) {
		norpa::Limits limits;
		limits.floor = 16u << 20;
		limits.ceiling = 64u << 20;
		limits.maxEntries = 2000;
		for (norpa::Format format : {norpa::Format::Any, norpa::Format::Zip}) {
			// Each format gets its own folder, so the second run does not meet files left by the
			// first.
			std::string dest = root + (format == norpa::Format::Any ? "/any" : "/zip");
			bool kept = where == Where::ReaderProcess
			                ? ListAndExtract<norpa::Archive>(archive, format, limits, dest)
			                : ListAndExtract<norpa::LocalArchive>(archive, format, limits, dest);
			if (!kept || !StaysInside(dest) || !StaysInside(dest + "-picked"))
				ok = false;
		}
	}
	// The input and every destination lie below root, so this one call clears them all, whatever
	// the verdict.
	RemoveTree(root);
	return ok;
}

} // namespace archivecheck
