#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ArchiveWindow.h"
#include "LibarchiveReader.h"
#include "Locale.h"
#include "NameCharset.h"
#include "Names.h"
#include "Progress.h"
#include "StreamDecoder.h"
#include "Times.h"

namespace norpa
{

std::string RawEntryName(const std::string& archivePath)
{
	std::string base = archivePath.substr(archivePath.find_last_of('/') + 1);
	static const char* const kSuffixes[] = {".gz",  ".bz2",  ".xz",  ".zst", ".lz4", ".lzma",
	                                        ".lz",  ".z",    ".Z",   ".lzo", ".tgz", ".tbz2",
	                                        ".txz", ".tzst", ".tlz", ".taz", ".tzo"};
	for (const char* s : kSuffixes) {
		size_t len = strlen(s);
		if (base.size() > len && base.compare(base.size() - len, len, s) == 0) {
			std::string stem = base.substr(0, base.size() - len);
			return len == 4 && s[1] == 't' ? stem + ".tar" : stem;
		}
	}
	return base.empty() ? std::string("data") : base + ".out";
}

// A stream our decoder reads is decoded once, its own checksums checked as it goes;
// libarchive reads only the container it holds (a tar, a cpio, ...) or the single file.
// (Left to libarchive, a gzip trailer goes unchecked and a tar stops before its stream's
// end, and lzop would need the lzop program, which the confined reader may not run.)
static bool DecodedHere(const SniffResult& sniff)
{
	return StreamDecoder::Handles(sniff.outer);
}

static const char kRarEncrypted[] = "encrypted RAR archives cannot be read";
static const char kNoPasswordGiven[] = "encrypted; no password was given";

static bool IsRar(struct archive* a, const SniffResult& sniff)
{
	int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
	return format == ARCHIVE_FORMAT_RAR || format == ARCHIVE_FORMAT_RAR_V5 ||
	       sniff.outer == Kind::Rar;
}

// A rar header libarchive gave up on for its encryption (the names encrypted too).
static bool RarRefusedForEncryption(struct archive* a, const SniffResult& sniff)
{
	const char* why = archive_error_string(a);
	return IsRar(a, sniff) && why != nullptr &&
	       (strstr(why, "ncrypt") != nullptr || strstr(why, "assword") != nullptr);
}

// libarchive asks for a passphrase when those it has do not fit the entry (a zip's check
// byte or AES verifier): the first from the host, then again, saying the last was wrong.
class Passphrases
{
public:
	explicit Passphrases(PasswordSource* source) : fSource(source) {}
	void Attach(struct archive* a)
	{
		if (fSource != nullptr)
			archive_read_set_passphrase_callback(a, this, &Passphrases::Next);
	}
	void SetEntry(const std::string& name) { fName = name; }
	// An extraction's refusal names the missing password before the failed read does.
	void SetTree(SafeTree* tree) { fTree = tree; }
	bool Refused() const { return fSource != nullptr && fSource->Refused(); }

private:
	static const char* Next(struct archive*, void* data)
	{
		auto* self = static_cast<Passphrases*>(data);
		bool given = self->fAsked ? self->fSource->Wrong(self->fName, self->fGeneration,
		                                                 &self->fCurrent, &self->fGeneration)
		                          : self->fSource->Get(self->fName, &self->fCurrent,
		                                               &self->fGeneration);
		self->fAsked = true;
		if (!given && self->fTree != nullptr)
			self->fTree->Refuse(self->fName, kNoPasswordGiven, kNoPassword);
		return given ? self->fCurrent.Data() : nullptr;
	}

	PasswordSource* fSource;
	SafeTree* fTree = nullptr;
	std::string fName;
	Secret fCurrent;
	uint64_t fGeneration = 0;
	bool fAsked = false;
};

static struct archive* OpenReader(const std::string& path, bool raw, const SniffResult& sniff,
                                  std::unique_ptr<StreamDecoder>* decoder, std::string* error,
                                  bool listing = false, Passphrases* passphrases = nullptr)
{
	struct archive* a = archive_read_new();
	if (passphrases != nullptr)
		passphrases->Attach(a);
	bool decoded = DecodedHere(sniff);
	// An rpm in a stream still needs libarchive's rpm filter and its payload's stream.
	if (!decoded || sniff.inner == Kind::Rpm)
		archive_read_support_filter_all(a);
	if (raw)
		archive_read_support_format_raw(a);
	else if (decoded && (sniff.inner == Kind::Tar || sniff.inner == Kind::Unknown))
		archive_read_support_format_tar(a);
	else if (sniff.outer == Kind::Zip)
		// Only a zip our own reader cannot take comes here, one without a sound end record:
		// the seekable reader would trust what is left of it and list nothing.
		archive_read_support_format_zip_streamable(a);
	else
		archive_read_support_format_all(a);
	int r;
	if (decoded) {
		*decoder = std::make_unique<StreamDecoder>(path, sniff.outer);
		// A listing shows the entries before a cut; extraction writes nothing unchecked.
		if (listing)
			(*decoder)->HandOutDamaged();
		r = (*decoder)->Open(a);
	} else if (sniff.start > 0)
		r = OpenArchiveWindow(a, path, sniff.start);
	else
		r = archive_read_open_filename(a, path.c_str(), 128 * 1024);
	if (r != ARCHIVE_OK) {
		*error = archive_error_string(a) != nullptr ? archive_error_string(a) : "cannot open";
		archive_read_free(a);
		decoder->reset();
		return nullptr;
	}
	return a;
}

static std::string MethodOf(struct archive* a)
{
	int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
	switch (format) {
	case ARCHIVE_FORMAT_7ZIP:
		return "7-Zip";
	case ARCHIVE_FORMAT_RAR:
		return "RAR";
	case ARCHIVE_FORMAT_RAR_V5:
		return "RAR5";
	case ARCHIVE_FORMAT_LHA:
		return "LHA";
	case ARCHIVE_FORMAT_CAB:
		return "CAB";
	case ARCHIVE_FORMAT_XAR:
		return "Xar";
	case ARCHIVE_FORMAT_ZIP:
		return "Zip";
	default:
		break;
	}
	switch (archive_filter_code(a, 0)) {
	case ARCHIVE_FILTER_GZIP:
		return "Deflate";
	case ARCHIVE_FILTER_BZIP2:
		return "BZip2";
	case ARCHIVE_FILTER_XZ:
		return "LZMA2";
	case ARCHIVE_FILTER_LZMA:
	case ARCHIVE_FILTER_LZIP:
		return "LZMA";
	case ARCHIVE_FILTER_ZSTD:
		return "Zstandard";
	case ARCHIVE_FILTER_LZ4:
		return "LZ4";
	case ARCHIVE_FILTER_COMPRESS:
		return "LZW";
	case ARCHIVE_FILTER_NONE:
	case ARCHIVE_FILTER_RPM: // a payload stored as it is
		return "Store";
	default:
		return archive_filter_name(a, 0) != nullptr ? archive_filter_name(a, 0) : "";
	}
}

// The archive's own top folder ("." or "./"), which names nothing to list or write.
static bool IsRoot(const Entry& e)
{
	return e.type == EntryType::Dir && (e.name == "." || e.name == "./" || e.name.empty());
}

// How far into the file libarchive has read, for the host's progress; a stream our own
// decoder reads counts its reads itself.
static void NoteRead(struct archive* a, bool decoded)
{
	if (!decoded) {
		la_int64_t read = archive_filter_bytes(a, -1);
		if (read > 0)
			NoteArchiveAt(uint64_t(read));
	}
}

// Hands out an entry's data in order; blocks that skip ahead (sparse files) read as zeros.
class BlockSource
{
public:
	BlockSource(struct archive* a, bool* failed, bool* fatal, bool decoded = true)
	    : fArchive(a), fFailed(failed), fFatal(fatal), fDecoded(decoded)
	{
	}
	ssize_t operator()(void* buffer, size_t size)
	{
		while (fLeft == 0 && fZeros == 0) {
			if (fEnd)
				return 0;
			// libarchive must not be asked again once it has given up on the archive.
			if (fBroken)
				return -1;
			const void* block;
			size_t length;
			la_int64_t offset;
			int r = archive_read_data_block(fArchive, &block, &length, &offset);
			NoteRead(fArchive, fDecoded);
			if (r == ARCHIVE_EOF) {
				fEnd = true;
				return 0;
			}
			// A reader that hands out nothing, again and again, never gets to the end.
			fIdle = r == ARCHIVE_OK && length == 0 && offset <= fProduced ? fIdle + 1 : 0;
			// A warning here is a failed check (a CRC), not a remark.
			if (r != ARCHIVE_OK || offset < fProduced || fIdle > kMaxIdle) {
				if (r == ARCHIVE_FATAL || fIdle > kMaxIdle)
					*fFatal = true;
				*fFailed = true;
				fBroken = true;
				return -1;
			}
			fZeros = offset - fProduced;
			fBlock = static_cast<const char*>(block);
			fLeft = length;
		}
		size_t n;
		if (fZeros > 0) {
			n = std::min<uint64_t>(fZeros, size);
			memset(buffer, 0, n);
			fZeros -= n;
		} else {
			n = std::min(fLeft, size);
			memcpy(buffer, fBlock, n);
			fBlock += n;
			fLeft -= n;
		}
		fProduced += n;
		return n;
	}

private:
	static const int kMaxIdle = 1000;

	struct archive* fArchive;
	bool* fFailed;
	bool* fFatal;
	bool fDecoded;
	bool fBroken = false;
	int fIdle = 0;
	const char* fBlock = nullptr;
	size_t fLeft = 0;
	uint64_t fZeros = 0;
	int64_t fProduced = 0;
	bool fEnd = false;
};

// Writes small files on other threads while the main one decodes the stream.
class WriterPool
{
public:
	struct Job {
		std::string name;
		mode_t mode;
		int64_t mtime;
		bool hasTime;
		int64_t size;
		std::string data;
	};

	WriterPool(SafeTree* tree, int threads) : fTree(tree)
	{
		for (int i = 0; i < threads; i++)
			fThreads.emplace_back([this] { Work(); });
	}
	~WriterPool()
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			fQuit = true;
		}
		fWake.notify_all();
		for (std::thread& t : fThreads)
			t.join();
	}
	// A later entry of the same name must land after the earlier one.
	bool InFlight(const std::string& name)
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fNames.count(name) != 0;
	}
	void Submit(Job&& job)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fDone.wait(lock, [this] { return fQueued < kMaxQueued; });
		fQueued += job.data.size();
		fNames.insert(job.name);
		fJobs.push_back(std::move(job));
		fWake.notify_one();
	}
	void Drain()
	{
		std::unique_lock<std::mutex> lock(fLock);
		fDone.wait(lock, [this] { return fJobs.empty() && fBusy == 0; });
	}

private:
	static const size_t kMaxQueued = 64u << 20;

	void Work()
	{
		SafeTree::Cursor cursor;
		std::unique_lock<std::mutex> lock(fLock);
		for (;;) {
			fWake.wait(lock, [this] { return fQuit || !fJobs.empty(); });
			if (fJobs.empty())
				return;
			Job job = std::move(fJobs.front());
			fJobs.pop_front();
			fBusy++;
			lock.unlock();
			size_t at = 0;
			auto source = [&job, &at](void* buffer, size_t size) -> ssize_t {
				size_t n = std::min(size, job.data.size() - at);
				memcpy(buffer, job.data.data() + at, n);
				at += n;
				return n;
			};
			fTree->WriteFile(cursor, job.name, job.mode, job.mtime, job.hasTime, source, job.size);
			lock.lock();
			fBusy--;
			fQueued -= job.data.size();
			fNames.erase(fNames.find(job.name));
			fDone.notify_all();
		}
	}

	SafeTree* fTree;
	std::vector<std::thread> fThreads;
	std::mutex fLock;
	std::condition_variable fWake, fDone;
	std::deque<Job> fJobs;
	std::multiset<std::string> fNames;
	size_t fQueued = 0;
	int fBusy = 0;
	bool fQuit = false;
};

static const int64_t kPooledFile = 4 << 20;

// What a warning on a header means. libarchive warns of damage it stepped over (a resync
// past garbage, malformed pax records, an unknown sparse map) and of names it could not
// convert; only the latter is harmless, as names are decoded here from their raw bytes.
enum class HeaderWarning { None, Harmless, Damage, Resync };

static HeaderWarning Classify(struct archive* a, int r, std::string* why)
{
	if (r != ARCHIVE_WARN)
		return HeaderWarning::None;
	const char* text = archive_error_string(a);
	*why = text != nullptr ? text : "damaged header";
	if (why->find("be converted") != std::string::npos ||
	    why->find("can't be converted") != std::string::npos)
		return HeaderWarning::Harmless;
	if (why->compare(0, 8, "Skipped ") == 0)
		return HeaderWarning::Resync;
	return HeaderWarning::Damage;
}

// Names are left as the archive stores them; FinishNames decodes them once the archive's
// charset is known.
static void Describe(struct archive_entry* ae, bool raw, const std::string& path, Entry* e)
{
	const char* name = archive_entry_pathname(ae);
	if (name == nullptr)
		name = archive_entry_pathname_utf8(ae);
	e->name = raw ? RawEntryName(path) : std::string(name != nullptr ? name : "");
	const char* hard = archive_entry_hardlink(ae);
	mode_t type = archive_entry_filetype(ae);
	if (hard != nullptr) {
		e->type = EntryType::Hardlink;
		e->link = hard;
	} else if (type == AE_IFDIR)
		e->type = EntryType::Dir;
	else if (type == AE_IFLNK) {
		e->type = EntryType::Symlink;
		const char* target = archive_entry_symlink(ae);
		e->link = target != nullptr ? target : "";
	} else if (type == AE_IFREG || type == 0)
		e->type = EntryType::File;
	else
		e->type = EntryType::Other;
	e->mode = archive_entry_perm(ae);
	e->size = archive_entry_size_is_set(ae) ? archive_entry_size(ae) : -1;
	if (archive_entry_mtime_is_set(ae)) {
		e->mtime = ClampedSeconds(archive_entry_mtime(ae));
		e->hasMtime = true;
	}
	if (archive_entry_atime_is_set(ae)) {
		e->atime = ClampedSeconds(archive_entry_atime(ae));
		e->hasAtime = true;
	}
	if (archive_entry_birthtime_is_set(ae)) {
		e->ctime = ClampedSeconds(archive_entry_birthtime(ae));
		e->hasCtime = true;
	}
}

// Where names in no declared charset were written: the Unix formats on a Unix system, a
// cab, lha or rar on DOS or Windows.
static NameOrigin NameOriginOf(struct archive* a)
{
	switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
	case ARCHIVE_FORMAT_CPIO:
	case ARCHIVE_FORMAT_TAR:
	case ARCHIVE_FORMAT_AR:
	case ARCHIVE_FORMAT_ISO9660:
	case ARCHIVE_FORMAT_SHAR:
	case ARCHIVE_FORMAT_MTREE:
	case ARCHIVE_FORMAT_XAR:
		return NameOrigin::Unix;
	case ARCHIVE_FORMAT_CAB:
	case ARCHIVE_FORMAT_LHA:
	case ARCHIVE_FORMAT_RAR:
		return NameOrigin::Dos;
	default:
		return NameOrigin::Unknown;
	}
}

static bool IsCab(struct archive* a)
{
	return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_CAB;
}

static bool IsTar(struct archive* a)
{
	return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR;
}

// A cab separates folders with "\"; it becomes "/" here, before any safety check sees it.
static void FinishNames(Entry* e, const std::string& charset, bool cab)
{
	e->name = DecodeUndeclaredName(e->name, charset);
	if (!e->link.empty())
		e->link = DecodeUndeclaredName(e->link, charset);
	if (cab) {
		std::replace(e->name.begin(), e->name.end(), '\\', '/');
		if (e->type == EntryType::Hardlink)
			std::replace(e->link.begin(), e->link.end(), '\\', '/');
	}
	while (e->name.size() > 2 && e->name.compare(0, 2, "./") == 0)
		e->name.erase(0, 2);
	if (e->type == EntryType::Dir)
		while (e->name.size() > 1 && e->name.back() == '/')
			e->name.pop_back();
	e->key = MakeKey(e->name, e->type == EntryType::Dir);
}

status_t ListLibarchive(const std::string& path, const std::string& name, bool raw,
                        const SniffResult& sniff, Listing* out, std::string* error,
                        const EntrySink* sink, PasswordSource* passwords,
                        const std::string* charset)
{
	Passphrases passphrases(passwords);
	Utf8LocaleScope locale;
	out->entries.clear();
	std::unique_ptr<StreamDecoder> decoder;
	struct archive* a = OpenReader(path, raw, sniff, &decoder, error, true, &passphrases);
	if (a == nullptr)
		return B_BAD_DATA;
	status_t status = B_OK;
	std::string method;
	bool cab = false;
	NameOrigin origin = NameOrigin::Unknown;
	struct archive_entry* ae;
	for (uint64_t index = 0;; index++) {
		int r = archive_read_next_header(a, &ae);
		NoteRead(a, decoder != nullptr);
		if (r == ARCHIVE_EOF)
			break;
		if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
			*error =
			    archive_error_string(a) != nullptr ? archive_error_string(a) : "damaged archive";
			status = B_BAD_DATA;
			if (RarRefusedForEncryption(a, sniff)) {
				*error = kRarEncrypted;
				status = kEncryptionUnsupported;
			}
			break;
		}
		if (index == 0) {
			method = decoder != nullptr ? StreamDecoder::MethodOf(sniff.outer) : MethodOf(a);
			cab = IsCab(a);
			origin = NameOriginOf(a);
		}
		std::string why;
		if (Classify(a, r, &why) >= HeaderWarning::Damage) {
			*error = "damaged archive: " + why;
			status = B_BAD_DATA;
		}
		Entry e;
		e.index = index;
		e.method = method;
		Describe(ae, raw, name, &e);
		e.encrypted = archive_entry_is_encrypted(ae) != 0;
		if (raw) {
			struct stat st;
			if (stat(path.c_str(), &st) == 0)
				e.compressedSize = st.st_size;
		}
		// A name that reads as UTF-8 needs no charset: it goes out now, unless one before it
		// waits. One that is UTF-8 only by chance waits for the charset the others are in.
		if (sink != nullptr && out->entries.empty() && IsLikelyUtf8(e.name) &&
		    IsLikelyUtf8(e.link)) {
			FinishNames(&e, std::string(), cab);
			if (!IsRoot(e))
				sink->take(std::move(e));
		} else
			out->entries.push_back(std::move(e));
		if (index >= 10000000) {
			*error = "too many entries";
			status = B_NOT_ALLOWED;
			break;
		}
	}
	archive_read_free(a);
	// Names without a declared charset are judged together, then decoded; a few UTF-8 ones
	// beyond ASCII tell the script the archive is in.
	std::vector<std::string> names;
	size_t utf8 = 0;
	for (const Entry& e : out->entries)
		if (!IsValidUtf8(e.name))
			names.push_back(e.name);
		else if (utf8 < 64 && std::any_of(e.name.begin(), e.name.end(),
		                                  [](char c) { return (unsigned char)c >= 0x80; })) {
			names.push_back(e.name);
			utf8++;
		}
	out->nameCharset =
	    charset != nullptr ? *charset : ChooseNameCharset(names, UserLocale(), origin);
	for (Entry& e : out->entries)
		FinishNames(&e, out->nameCharset, cab);
	out->entries.erase(std::remove_if(out->entries.begin(), out->entries.end(), IsRoot),
	                   out->entries.end());
	return status;
}

// A link's target as the names it is compared with are: "./" is dropped in front.
static std::string PlainTarget(std::string target)
{
	while (target.size() > 2 && target.compare(0, 2, "./") == 0)
		target.erase(0, 2);
	return target;
}

// A hard link picked without the file it names: the link's name gets that file's data.
struct LoneLink {
	std::string name, target;
	uint64_t index;
};

// Reads the archive again for the files the lone links name (those before each link), writes
// the first link of each as a file and links the others to it. Returns false on damage.
static bool ExtractLoneLinks(const std::string& path, const std::string& name, bool raw,
                             const SniffResult& sniff, const std::vector<LoneLink>& links,
                             SafeTree* tree, bool* charsetKnown, std::string* charset,
                             const std::function<std::string()>& nameCharset)
{
	std::map<std::string, std::vector<const LoneLink*>> byTarget;
	uint64_t last = 0;
	for (const LoneLink& link : links) {
		byTarget[link.target].push_back(&link);
		last = std::max(last, link.index);
	}
	std::string error;
	std::unique_ptr<StreamDecoder> decoder;
	struct archive* a = OpenReader(path, raw, sniff, &decoder, &error);
	if (a == nullptr) {
		tree->Refuse("", "cannot read the archive: " + error, B_BAD_DATA);
		return false;
	}
	SafeTree::Cursor cursor;
	std::set<std::string> found;
	bool failed = false, fatal = false;
	struct archive_entry* ae;
	for (uint64_t index = 0; index < last && !tree->Stopped() && !fatal; index++) {
		int r = archive_read_next_header(a, &ae);
		std::string why;
		HeaderWarning warning = Classify(a, r, &why);
		if ((r != ARCHIVE_OK && r != ARCHIVE_WARN) || warning == HeaderWarning::Resync)
			break;
		if (warning == HeaderWarning::Damage)
			continue;
		Entry e;
		Describe(ae, raw, name, &e);
		// Decoded as the first reading decoded them.
		if (!*charsetKnown && (!IsLikelyUtf8(e.name) || !IsLikelyUtf8(e.link))) {
			*charset = nameCharset ? nameCharset() : std::string();
			*charsetKnown = true;
		}
		FinishNames(&e, *charset, IsCab(a));
		auto group = byTarget.find(e.name);
		if (e.type != EntryType::File || group == byTarget.end() ||
		    group->second.front()->index <= index)
			continue;
		BlockSource source(a, &failed, &fatal);
		if (tree->WriteFile(cursor, group->second.front()->name, e.mode, e.mtime, e.hasMtime,
		                    std::ref(source), e.size) == B_OK)
			found.insert(e.name);
	}
	archive_read_free(a);
	if (decoder != nullptr)
		decoder->Cancel();
	for (const auto& [target, group] : byTarget)
		for (size_t i = found.count(target) != 0 ? 1 : 0; i < group.size(); i++)
			tree->MakeHardlink(cursor, group[i]->name,
			                   found.count(target) != 0 ? group[0]->name : target);
	return !failed && !fatal;
}

status_t ExtractLibarchive(const std::string& path, const std::string& name, bool raw,
                           const SniffResult& sniff, const std::set<uint64_t>* selection,
                           SafeTree* tree, const std::function<std::string()>& nameCharset,
                           PasswordSource* passwords)
{
	Utf8LocaleScope locale;
	std::string error;
	std::unique_ptr<StreamDecoder> decoder;
	Passphrases passphrases(passwords);
	struct archive* a = OpenReader(path, raw, sniff, &decoder, &error, false, &passphrases);
	if (a == nullptr)
		return tree->Refuse("", "cannot read the archive: " + error, B_BAD_DATA);
	passphrases.SetTree(tree);
	bool refusedEncryption = false;
	SafeTree::Cursor cursor;
	WriterPool pool(tree, 4);
	size_t remaining = selection != nullptr ? selection->size() : SIZE_MAX;
	bool whole = false, dataFailed = false, fatal = false, resynced = false;
	bool charsetKnown = false;
	std::string charset;
	// Picked files, and picked links to files not picked.
	std::set<std::string> written;
	std::vector<LoneLink> lone;
	struct archive_entry* ae;
	for (uint64_t index = 0; !tree->Stopped() && !fatal && !passphrases.Refused(); index++) {
		if (remaining == 0) {
			whole = true; // everything asked for has been read
			break;
		}
		int r = archive_read_next_header(a, &ae);
		NoteRead(a, decoder != nullptr);
		if (r == ARCHIVE_EOF) {
			whole = true;
			break;
		}
		if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
			const char* why = archive_error_string(a);
			if (RarRefusedForEncryption(a, sniff))
				tree->Refuse("", kRarEncrypted, kEncryptionUnsupported);
			else
				tree->Refuse("", std::string("damaged archive: ") + (why != nullptr ? why : "?"),
				             B_BAD_DATA);
			break;
		}
		// Files of a compressed stream appear only once the stream proves sound; those of
		// a cpio only once no header was found out of place (its sizes have no check).
		if (index == 0 && (decoder != nullptr || archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE ||
		                   (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_CPIO))
			tree->SetDeferCommit(true);
		std::string why;
		HeaderWarning warning = Classify(a, r, &why);
		if (warning == HeaderWarning::Resync) {
			// The entry before may have run into the garbage: nothing of this one counts.
			tree->Refuse("", "damaged archive: " + why, B_BAD_DATA);
			resynced = true;
			break;
		}
		if (!tree->CountEntry())
			break;
		if (selection != nullptr) {
			if (selection->count(index) == 0)
				continue;
			remaining--;
		}
		Entry e;
		Describe(ae, raw, name, &e);
		// Asked for only once a name needs it: it takes a look at every name.
		if (!charsetKnown && (!IsLikelyUtf8(e.name) || !IsLikelyUtf8(e.link))) {
			charset = nameCharset ? nameCharset() : std::string();
			charsetKnown = true;
		}
		FinishNames(&e, charset, IsCab(a));
		if (IsRoot(e))
			continue;
		if (warning == HeaderWarning::Damage) {
			tree->Refuse(e.name, "damaged header: " + why, B_BAD_DATA);
			continue;
		}
		if (archive_entry_is_data_encrypted(ae) && IsRar(a, sniff)) {
			tree->Refuse(e.name, kRarEncrypted, kEncryptionUnsupported);
			refusedEncryption = true;
			break;
		}
		passphrases.SetEntry(e.name);
		switch (e.type) {
		case EntryType::File: {
			if (selection != nullptr)
				written.insert(e.name);
			BlockSource source(a, &dataFailed, &fatal, decoder != nullptr);
			if (pool.InFlight(e.name))
				pool.Drain();
			if (e.size < 0 || e.size > kPooledFile) {
				tree->WriteFile(cursor, e.name, e.mode, e.mtime, e.hasMtime, std::ref(source),
				                e.size);
				break;
			}
			// Read whole (at most one byte past the header's size) and write elsewhere.
			WriterPool::Job job{e.name, e.mode, e.mtime, e.hasMtime, e.size, std::string()};
			job.data.resize(size_t(e.size) + 1);
			size_t got = 0;
			ssize_t n = 1;
			while (got < job.data.size() && (n = source(&job.data[got], job.data.size() - got)) > 0)
				got += n;
			if (n < 0) {
				tree->Refuse(e.name, "damaged or truncated data", B_BAD_DATA);
				break;
			}
			job.data.resize(got);
			pool.Submit(std::move(job));
			break;
		}
		case EntryType::Dir: {
			// A folder holds no bytes (but for a GNU tar dump's listing of it): data here is
			// a file the header no longer calls one.
			char probe[1];
			BlockSource source(a, &dataFailed, &fatal);
			if (e.size != 0 && !IsTar(a) && source(probe, sizeof(probe)) != 0) {
				tree->Refuse(e.name, "damaged entry: a folder that holds data", B_BAD_DATA);
				break;
			}
			tree->MakeDir(cursor, e.name, e.mode, e.mtime, e.hasMtime);
			break;
		}
		case EntryType::Symlink:
			tree->AddSymlink(e.name, e.link);
			break;
		case EntryType::Hardlink:
			pool.Drain(); // its target must be complete
			if (archive_entry_size_is_set(ae) && archive_entry_size(ae) > 0)
				tree->Refuse(e.name, "hard link carrying data refused");
			else if (selection != nullptr && written.count(PlainTarget(e.link)) == 0)
				lone.push_back({e.name, PlainTarget(e.link), index});
			else
				tree->MakeHardlink(cursor, e.name, e.link);
			break;
		case EntryType::Other:
			tree->Refuse(e.name, "device, FIFO or socket entries are not created");
			break;
		}
	}
	pool.Drain();
	if (passphrases.Refused()) {
		// What failed was the missing password, not the archive.
		fatal = false;
		dataFailed = true;
	}
	if (refusedEncryption)
		dataFailed = true;
	if (fatal) {
		const char* why = archive_error_string(a);
		tree->Refuse("",
		             std::string("damaged archive: ") + (why != nullptr ? why : "its data ends"),
		             B_BAD_DATA);
	}
	archive_read_free(a);
	whole = whole && !dataFailed && !resynced && !tree->Stopped();
	if (decoder != nullptr) {
		// The rest of the stream, past the container's end, still has checksums to match.
		if (!whole)
			decoder->Cancel();
		else if (decoder->Finish() != B_OK) {
			tree->Refuse("", decoder->Error(), B_BAD_DATA,
			             decoder->OutgrewLimit() ? Reason::Bomb : Reason::Unknown);
			whole = false;
		}
	}
	if (whole && !lone.empty())
		whole = ExtractLoneLinks(path, name, raw, sniff, lone, tree, &charsetKnown, &charset,
		                         nameCharset) &&
		        !tree->Stopped();
	if (tree->DefersCommit()) {
		// Stopped by the user's answer: the whole files read so far stay.
		if (whole || tree->Canceled())
			tree->Commit();
		else
			tree->Abort();
	}
	return tree->Status();
}

} // namespace norpa
