#include <archive.h>
#include <archive_entry.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "AtomicFile.h"
#include "ErrnoStatus.h"
#include "Locale.h"
#include "Names.h"
#include "ParallelDeflate.h"
#include "Writers.h"

namespace norpa
{

// A write that failed: a full disk or a refused folder says so, anything else is an I/O error.
static status_t WriteFailure(int err)
{
	if (err == ENOSPC || err == EDQUOT)
		return B_DEVICE_FULL;
	if (err == EACCES || err == EPERM || err == EROFS)
		return status_for_errno(err == EPERM ? EACCES : err);
	return B_IO_ERROR;
}

namespace
{

// A save's progress: the new files' bytes read of their total, the entry at hand.
class SaveProgress
{
public:
	SaveProgress(WorkReport* report, const std::vector<FreezeItem>& items) : fReport(report)
	{
		if (fReport == nullptr)
			return;
		uint64_t bytes = 0;
		for (const FreezeItem& item : items)
			if (S_ISREG(item.st.st_mode))
				bytes += uint64_t(item.st.st_size);
		fReport->SetTotals(items.size(), bytes);
	}
	bool Canceled() const { return fReport != nullptr && fReport->Canceled(); }
	void Entry(const std::string& name)
	{
		if (fReport != nullptr)
			fReport->SetEntry(name.c_str());
	}
	void Read(uint64_t bytes)
	{
		fBytes += bytes;
		if (fReport != nullptr)
			fReport->SetDone(fEntries, fBytes);
	}
	void EntryDone()
	{
		fEntries++;
		if (fReport != nullptr)
			fReport->SetDone(fEntries, fBytes);
	}
	void ArchiveSize(uint64_t bytes)
	{
		if (fReport != nullptr)
			fReport->SetArchiveSize(bytes);
	}
	void ArchiveRead(uint64_t bytes)
	{
		if (fReport != nullptr)
			fReport->SetArchiveRead(bytes);
	}

private:
	WorkReport* fReport;
	uint64_t fEntries = 0;
	uint64_t fBytes = 0;
};

// The deflate level of a zip's entries: 7 comes within 2% of 7-Zip's -mx=5 in size at less
// than half the CPU of 9 (0.6% smaller still); 6 is 3.5% larger (see addons/README.md).
static const int kZipLevel = 7;

// The new files of a zip deflated on every core ahead of libzip, which writes them in the
// order of their indexes and takes their deflate data as it is (its source says so); a
// large file in blocks that make one deflate stream.
class ZipDeflater
{
public:
	// A file to deflate; returns its slot.
	size_t Add(const FreezeItem& item)
	{
		fEntries.push_back({item.path, uint64_t(item.st.st_size)});
		return fEntries.size() - 1;
	}
	void SetIndex(size_t slot, zip_int64_t index) { fEntries[slot].index = index; }
	// Starts the threads on every file added, in the order libzip will ask for them.
	void Start()
	{
		std::vector<size_t> order;
		uint64_t blocks = 0;
		for (size_t i = 0; i < fEntries.size(); i++)
			if (!fEntries[i].dropped && fEntries[i].index >= 0) {
				order.push_back(i);
				blocks += BlocksOf(fEntries[i]);
			}
		if (order.empty())
			return;
		std::stable_sort(order.begin(), order.end(),
		                 [&](size_t a, size_t b) { return fEntries[a].index < fEntries[b].index; });
		int threads = int(std::min<uint64_t>(uint64_t(UsableCores()), blocks));
		fWorkers = std::make_unique<DeflateWorkers>(kZipLevel, threads, size_t(threads) * 4 + 16);
		for (size_t slot : order) {
			Entry& e = fEntries[slot];
			e.first = UINT64_MAX;
			uint64_t n = BlocksOf(e);
			for (uint64_t b = 0; b < n; b++) {
				DeflateWorkers::FileBlock block;
				block.path = e.path;
				block.offset = b * DeflateWorkers::kBlockBytes;
				block.length = std::min<uint64_t>(e.size - block.offset, DeflateWorkers::kBlockBytes);
				uint64_t number = fWorkers->Queue(block, b + 1 == n);
				if (b == 0)
					e.first = number;
			}
			e.queued = true;
		}
	}
	bool Started(size_t slot) const { return fEntries[slot].queued; }
	uint64_t Blocks(size_t slot) const { return BlocksOf(fEntries[slot]); }
	bool Take(size_t slot, uint64_t block, DeflatedBlock* out, const std::function<bool()>& stop)
	{
		return fWorkers->Take(fEntries[slot].first + block, out, stop);
	}
	// Forgets the file's blocks from block on.
	void Drop(size_t slot, uint64_t block)
	{
		Entry& e = fEntries[slot];
		e.dropped = true;
		if (!e.queued || fWorkers == nullptr)
			return;
		for (uint64_t b = block; b < BlocksOf(e); b++)
			fWorkers->Drop(e.first + b);
	}

private:
	struct Entry {
		std::string path;
		uint64_t size = 0;
		zip_int64_t index = -1;
		uint64_t first = 0;
		bool queued = false, dropped = false;
	};
	static uint64_t BlocksOf(const Entry& e)
	{
		return std::max<uint64_t>(1, (e.size + DeflateWorkers::kBlockBytes - 1) /
		                                 DeflateWorkers::kBlockBytes);
	}

	std::vector<Entry> fEntries;
	std::unique_ptr<DeflateWorkers> fWorkers; // last: its threads stop first
};

// A file added to a zip, read when libzip writes it (at zip_close): counted as it is read,
// and the end of the save when the user cancels. With a deflater (any file but an empty one)
// it hands libzip the file's deflate data from the deflater's threads.
class ZipItemSource
{
public:
	ZipItemSource(const FreezeItem& item, SaveProgress* progress, ZipDeflater* deflater = nullptr)
	    : fItem(item), fProgress(progress), fDeflater(deflater)
	{
		zip_error_init(&fError);
		if (fDeflater != nullptr)
			fSlot = fDeflater->Add(item);
	}
	~ZipItemSource()
	{
		if (fFd >= 0)
			close(fFd);
		if (fDeflater != nullptr)
			fDeflater->Drop(fSlot, fNextBlock);
		zip_error_fini(&fError);
	}
	void SetIndex(zip_int64_t index)
	{
		if (fDeflater != nullptr)
			fDeflater->SetIndex(fSlot, index);
	}

	static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
	{
		return static_cast<ZipItemSource*>(self)->Do(data, length, command);
	}

private:
	zip_int64_t Failed(int zipError, int systemError = errno)
	{
		zip_error_set(&fError, zipError, systemError);
		return -1;
	}

	// The next deflate bytes of the file, block by block as the threads finish them.
	zip_int64_t ReadDeflated(void* data, zip_uint64_t length)
	{
		while (fAt == fBlock.data.size()) {
			if (fNextBlock == fDeflater->Blocks(fSlot)) {
				fCrcKnown = true;
				return 0;
			}
			if (!fDeflater->Take(fSlot, fNextBlock, &fBlock,
			                     [this] { return fProgress->Canceled(); }))
				return fProgress->Canceled() ? Failed(ZIP_ER_CANCELLED, 0)
				                             : Failed(ZIP_ER_INTERNAL, 0);
			fNextBlock++;
			fAt = 0;
			if (fBlock.error != 0)
				return Failed(ZIP_ER_READ, fBlock.error);
			fCrc = uint32_t(crc32_combine(fCrc, fBlock.crc, z_off_t(fBlock.inputBytes)));
			fProgress->Read(fBlock.inputBytes);
		}
		size_t n = std::min<size_t>(size_t(length), fBlock.data.size() - fAt);
		memcpy(data, fBlock.data.data() + fAt, n);
		fAt += n;
		return zip_int64_t(n);
	}

	zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command)
	{
		switch (command) {
		case ZIP_SOURCE_SUPPORTS:
			return ZIP_SOURCE_SUPPORTS_READABLE;
		case ZIP_SOURCE_STAT: {
			auto* zs = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &fError);
			if (zs == nullptr)
				return -1;
			zip_stat_init(zs);
			zs->size = zip_uint64_t(fItem.st.st_size);
			zs->mtime = fItem.st.st_mtime;
			zs->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
			if (fDeflater != nullptr) {
				// Already deflated: libzip copies it and takes the CRC once it is read.
				zs->comp_method = ZIP_CM_DEFLATE;
				zs->valid |= ZIP_STAT_COMP_METHOD;
				if (fCrcKnown) {
					zs->crc = fCrc;
					zs->valid |= ZIP_STAT_CRC;
				}
			}
			return sizeof(*zs);
		}
		case ZIP_SOURCE_OPEN:
			if (fProgress->Canceled())
				return Failed(ZIP_ER_CANCELLED, 0);
			if (fDeflater != nullptr) {
				// Read once, in the order the deflater was started in.
				if (!fDeflater->Started(fSlot) || fNextBlock != 0)
					return Failed(ZIP_ER_INTERNAL, 0);
				fProgress->Entry(fItem.name);
				return 0;
			}
			fFd = open(fItem.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
			if (fFd < 0)
				return Failed(ZIP_ER_OPEN);
			fProgress->Entry(fItem.name);
			return 0;
		case ZIP_SOURCE_READ: {
			if (fProgress->Canceled())
				return Failed(ZIP_ER_CANCELLED, 0);
			if (fDeflater != nullptr)
				return ReadDeflated(data, length);
			ssize_t n;
			do
				n = read(fFd, data, size_t(length));
			while (n < 0 && errno == EINTR);
			if (n < 0)
				return Failed(ZIP_ER_READ);
			fProgress->Read(uint64_t(n));
			return n;
		}
		case ZIP_SOURCE_CLOSE:
			if (fFd >= 0)
				close(fFd);
			fFd = -1;
			fProgress->EntryDone();
			return 0;
		case ZIP_SOURCE_ERROR:
			return zip_error_to_data(&fError, data, length);
		case ZIP_SOURCE_FREE:
			delete this;
			return 0;
		default:
			return Failed(ZIP_ER_OPNOTSUPP, 0);
		}
	}

	FreezeItem fItem;
	SaveProgress* fProgress;
	int fFd = -1;
	zip_error_t fError;
	ZipDeflater* fDeflater;
	size_t fSlot = 0;
	uint64_t fNextBlock = 0;
	DeflatedBlock fBlock;
	size_t fAt = 0;
	uint32_t fCrc = 0;
	bool fCrcKnown = false;
};

// The zip as libzip reads and writes it: the old file is read where it lies and the new one
// is written unnamed (AtomicFile), taking the target's place whole at the commit, so a kill at
// any moment leaves no partial file beside it (libzip's own file source names its temporary).
class ZipFileSource
{
public:
	explicit ZipFileSource(const std::string& target) : fTarget(target) { zip_error_init(&fError); }
	~ZipFileSource()
	{
		CloseReading();
		zip_error_fini(&fError);
	}

	static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
	{
		return static_cast<ZipFileSource*>(self)->Do(data, length, command);
	}

private:
	zip_int64_t Failed(int zipError, int systemError = errno)
	{
		zip_error_set(&fError, zipError, systemError);
		return -1;
	}

	void CloseReading()
	{
		if (fRead >= 0)
			close(fRead);
		fRead = -1;
	}

	// Where a seek of libzip's lands, given the current place and the size.
	zip_int64_t SeekTarget(int fd, zip_int64_t at, void* data, zip_uint64_t length)
	{
		struct stat st;
		if (fstat(fd, &st) != 0)
			return Failed(ZIP_ER_SEEK);
		return zip_source_seek_compute_offset(zip_uint64_t(at), zip_uint64_t(st.st_size), data,
		                                      length, &fError);
	}

	zip_int64_t Do(void* data, zip_uint64_t length, zip_source_cmd_t command)
	{
		switch (command) {
		case ZIP_SOURCE_SUPPORTS:
			return ZIP_SOURCE_SUPPORTS_WRITABLE |
			       zip_source_make_command_bitmap(ZIP_SOURCE_ACCEPT_EMPTY, -1);
		case ZIP_SOURCE_ACCEPT_EMPTY:
			return 1; // an empty file, as a save's new target is, is an empty zip
		case ZIP_SOURCE_STAT: {
			auto* zs = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &fError);
			if (zs == nullptr)
				return -1;
			struct stat st;
			if ((fRead >= 0 ? fstat(fRead, &st) : stat(fTarget.c_str(), &st)) != 0)
				return Failed(ZIP_ER_READ);
			zip_stat_init(zs);
			zs->size = zip_uint64_t(st.st_size);
			zs->mtime = st.st_mtime;
			zs->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
			return sizeof(*zs);
		}
		case ZIP_SOURCE_OPEN:
			CloseReading();
			fRead = open(fTarget.c_str(), O_RDONLY | O_CLOEXEC);
			fReadAt = 0;
			return fRead >= 0 ? 0 : Failed(ZIP_ER_OPEN);
		case ZIP_SOURCE_READ: {
			ssize_t n;
			do
				n = pread(fRead, data, size_t(length), off_t(fReadAt));
			while (n < 0 && errno == EINTR);
			if (n < 0)
				return Failed(ZIP_ER_READ);
			fReadAt += n;
			return n;
		}
		case ZIP_SOURCE_SEEK: {
			zip_int64_t at = SeekTarget(fRead, fReadAt, data, length);
			if (at < 0)
				return -1;
			fReadAt = at;
			return 0;
		}
		case ZIP_SOURCE_TELL:
			return fReadAt;
		case ZIP_SOURCE_CLOSE:
			CloseReading();
			return 0;
		case ZIP_SOURCE_BEGIN_WRITE:
			if (fOut.SetTo(AT_FDCWD, fTarget.c_str()) != B_OK)
				return Failed(ZIP_ER_TMPOPEN);
			return 0;
		case ZIP_SOURCE_WRITE:
			if (fOut.Write(data, size_t(length)) != B_OK)
				return Failed(ZIP_ER_WRITE);
			return zip_int64_t(length);
		case ZIP_SOURCE_SEEK_WRITE: {
			off_t here = lseek(fOut.FD(), 0, SEEK_CUR);
			if (here < 0)
				return Failed(ZIP_ER_SEEK);
			zip_int64_t at = SeekTarget(fOut.FD(), here, data, length);
			if (at < 0)
				return -1;
			return lseek(fOut.FD(), off_t(at), SEEK_SET) >= 0 ? 0 : Failed(ZIP_ER_SEEK);
		}
		case ZIP_SOURCE_TELL_WRITE: {
			off_t here = lseek(fOut.FD(), 0, SEEK_CUR);
			return here >= 0 ? zip_int64_t(here) : Failed(ZIP_ER_TELL);
		}
		case ZIP_SOURCE_COMMIT_WRITE:
			return fOut.Commit() == B_OK ? 0 : Failed(ZIP_ER_RENAME);
		case ZIP_SOURCE_ROLLBACK_WRITE:
			fOut.Discard();
			return 0;
		case ZIP_SOURCE_REMOVE:
			return unlink(fTarget.c_str()) == 0 || errno == ENOENT ? 0 : Failed(ZIP_ER_REMOVE);
		case ZIP_SOURCE_ERROR:
			return zip_error_to_data(&fError, data, length);
		case ZIP_SOURCE_FREE:
			delete this;
			return 0;
		default:
			return Failed(ZIP_ER_OPNOTSUPP, 0);
		}
	}

	std::string fTarget;
	int fRead = -1;
	zip_int64_t fReadAt = 0;
	BPrivate::AtomicFile fOut;
	zip_error_t fError;
};

} // namespace

// libzip keeps its own copy of the password until zip_close; ours is the caller's Secret.
static bool Encrypt(zip_t* za, zip_int64_t index, const Secret* password)
{
	return password == nullptr ||
	       zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, password->Data()) == 0;
}

status_t FreezeZip(const std::string& path, const std::vector<FreezeItem>& items,
                   std::string* error, WorkReport* report, const Secret* password)
{
	if (items.empty())
		return B_OK;
	SaveProgress progress(report, items);
	ZipDeflater deflater; // outlives za and the sources that use it
	// The new file replaces the one a link leads to, so the link stays.
	std::string target;
	if (BPrivate::AtomicFile::ResolveLinks(AT_FDCWD, path, &target) != B_OK) {
		*error = "cannot follow the link " + Quoted(path);
		return B_LINK_LIMIT;
	}
	zip_error_t ze;
	zip_error_init(&ze);
	auto* source = new ZipFileSource(target);
	zip_source_t* file = zip_source_function_create(&ZipFileSource::Call, source, &ze);
	if (file == nullptr)
		delete source; // from here on the zip source owns it
	zip_t* za = file != nullptr ? zip_open_from_source(file, ZIP_CREATE, &ze) : nullptr;
	if (za == nullptr) {
		*error = std::string("cannot open the zip: ") + zip_error_strerror(&ze);
		zip_error_fini(&ze);
		if (file != nullptr)
			zip_source_free(file);
		return B_BAD_DATA;
	}
	zip_error_fini(&ze);
	std::deque<std::string> targets; // link targets must live until zip_close
	status_t status = B_OK;
	// An encrypted archive leaves no old file entry in the clear.
	const zip_int64_t old = password != nullptr ? zip_get_num_entries(za, 0) : 0;
	for (zip_int64_t i = 0; i < old && status == B_OK; i++) {
		zip_stat_t zs;
		if (zip_stat_index(za, zip_uint64_t(i), 0, &zs) != 0 ||
		    (zs.valid & ZIP_STAT_NAME) == 0 || zs.name[0] == '\0' ||
		    zs.name[strlen(zs.name) - 1] == '/' ||
		    ((zs.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
		     zs.encryption_method != ZIP_EM_NONE))
			continue;
		if (!Encrypt(za, i, password)) {
			*error = std::string("cannot encrypt ") + Quoted(zs.name) + ": " + zip_strerror(za);
			status = B_ERROR;
		}
	}
	for (const FreezeItem& item : items) {
		if (status != B_OK)
			break;
		zip_int64_t index = -1;
		mode_t mode = item.st.st_mode;
		if (S_ISDIR(mode)) {
			std::string name = item.name + "/";
			index = zip_name_locate(za, name.c_str(), ZIP_FL_ENC_UTF_8);
			if (index < 0)
				index = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_UTF_8);
		} else {
			zip_source_t* source = nullptr;
			ZipItemSource* reader = nullptr;
			if (S_ISLNK(mode)) {
				char buf[4096];
				ssize_t n = readlink(item.path.c_str(), buf, sizeof(buf));
				if (n >= 0) {
					targets.emplace_back(buf, n);
					source = zip_source_buffer(za, targets.back().data(), n, 0);
				}
			} else if (S_ISREG(mode)) {
				// The threads read a file's blocks where they lie; what is no plain file
				// now (a pipe in its place) libzip reads from start to end.
				struct stat now;
				bool blocks = item.st.st_size > 0 && stat(item.path.c_str(), &now) == 0 &&
				              S_ISREG(now.st_mode);
				reader = new ZipItemSource(item, &progress, blocks ? &deflater : nullptr);
				source = zip_source_function(za, &ZipItemSource::Call, reader);
				if (source == nullptr)
					delete reader; // from here on the zip source owns it
			}
			if (source != nullptr) {
				index = zip_file_add(za, item.name.c_str(), source,
				                     ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
				if (index < 0)
					zip_source_free(source);
				else if (reader != nullptr)
					reader->SetIndex(index);
			}
			if (index >= 0 && !Encrypt(za, index, password)) {
				*error = "cannot encrypt " + Quoted(item.name) + ": " + zip_strerror(za);
				status = B_ERROR;
				break;
			}
		}
		if (index < 0) {
			*error = "cannot add " + Quoted(item.name) + ": " + zip_strerror(za);
			status = B_ERROR;
			break;
		}
		if (!S_ISREG(mode))
			progress.EntryDone();
		zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, uint32_t(mode) << 16);
		zip_file_set_mtime(za, index, item.st.st_mtime, 0);
		if (S_ISLNK(mode))
			zip_set_file_compression(za, index, ZIP_CM_STORE, 0);
	}
	if (status != B_OK) {
		zip_discard(za);
		return status;
	}
	deflater.Start();
	// The new file takes the old one's place only when all of it was written.
	if (zip_close(za) != 0) {
		bool canceled = progress.Canceled();
		*error = canceled ? std::string("cancelled")
		                  : std::string("cannot write the zip: ") + zip_strerror(za);
		status_t failure = WriteFailure(zip_error_code_system(zip_get_error(za)));
		zip_discard(za);
		return canceled ? B_CANCELED : failure;
	}
	return B_OK;
}

// True when the row's stream is gzip, which ParallelGzip writes instead of libarchive.
static bool GzipOnEveryCore(Format format)
{
	const char* filter = RowOf(format).writeFilter;
	return filter != nullptr && strcmp(filter, "gzip") == 0;
}

static bool SetUpWriter(struct archive* w, Format format)
{
	const FormatRow& row = RowOf(format);
	if (row.writeFormat == nullptr)
		return false;
	int r = archive_write_set_format_by_name(w, row.writeFormat);
	if (r == ARCHIVE_OK && row.writeFilter != nullptr && !GzipOnEveryCore(format))
		r = archive_write_add_filter_by_name(w, row.writeFilter);
	if (r == ARCHIVE_OK && row.writeOptions != nullptr)
		r = archive_write_set_options(w, row.writeOptions);
	// zstd's and xz's own threads, each on a part of the stream; a build of either library
	// without them warns and writes on one.
	if (r == ARCHIVE_OK && row.writeFilter != nullptr &&
	    (strcmp(row.writeFilter, "zstd") == 0 || strcmp(row.writeFilter, "xz") == 0)) {
		std::string threads = std::to_string(UsableCores());
		int t = archive_write_set_filter_option(w, row.writeFilter, "threads", threads.c_str());
		if (t != ARCHIVE_OK && t != ARCHIVE_WARN)
			r = t;
	}
	return r == ARCHIVE_OK;
}

namespace
{

// The file a tar.gz is written to, behind ParallelGzip: libarchive hands it the tar.
struct GzipOutput {
	explicit GzipOutput(int fd)
	    : fd(fd), gzip(6, UsableCores(), [this](const void* data, size_t length) {
		      return WriteAll(data, length);
	      })
	{
	}
	bool WriteAll(const void* data, size_t length)
	{
		const char* p = static_cast<const char*>(data);
		while (length > 0) {
			ssize_t n = write(fd, p, length);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				error = n < 0 ? errno : EIO;
				return false;
			}
			p += n;
			length -= size_t(n);
		}
		return true;
	}
	static la_ssize_t Write(struct archive* a, void* self, const void* data, size_t length)
	{
		auto* out = static_cast<GzipOutput*>(self);
		if (out->gzip.Write(data, length))
			return la_ssize_t(length);
		out->Failed(a);
		return -1;
	}
	static int Close(struct archive* a, void* self)
	{
		auto* out = static_cast<GzipOutput*>(self);
		if (out->abandoned || out->gzip.Finish())
			return ARCHIVE_OK;
		out->Failed(a);
		return ARCHIVE_FATAL;
	}
	void Failed(struct archive* a)
	{
		int e = error != 0 ? error : EIO;
		archive_set_error(a, e, "%s", strerror(e));
	}

	int fd;
	int error = 0;
	bool abandoned = false; // a cancelled save writes no end
	ParallelGzip gzip;      // last: its threads stop first
};

} // namespace

static std::string Why(struct archive* a, const char* what)
{
	const char* e = archive_error_string(a);
	return std::string(what) + (e != nullptr ? std::string(": ") + e : std::string());
}

// Copies length bytes of the spool from at into the archive.
static bool CopySpooled(int spool, off_t at, int64_t length, struct archive* w,
                        std::vector<char>& buffer)
{
	while (length > 0) {
		ssize_t n =
		    pread(spool, buffer.data(), size_t(std::min<int64_t>(length, buffer.size())), at);
		if (n <= 0 || archive_write_data(w, buffer.data(), size_t(n)) != n)
			return false;
		at += n;
		length -= n;
	}
	return true;
}

// Copies every entry of the old archive that no new item replaces. A replaced file may have
// other names that stay, as hard links to it: its data is kept aside, the first of them
// takes it, and the others link to that one.
static status_t CopyOld(const std::string& path, Format format,
                        const std::map<std::string, size_t>& names, struct archive* w,
                        std::string* error, SaveProgress* progress)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || st.st_size == 0)
		return B_OK;
	progress->ArchiveSize(uint64_t(st.st_size));
	struct archive* r = archive_read_new();
	archive_read_support_filter_all(r);
	const bool tar = RowOf(format).kind != Kind::SevenZip;
	if (!tar)
		archive_read_support_format_7zip(r);
	else
		archive_read_support_format_tar(r);
	if (archive_read_open_filename(r, path.c_str(), 128 * 1024) != ARCHIVE_OK) {
		*error = Why(r, "the existing archive cannot be read");
		archive_read_free(r);
		return B_BAD_DATA;
	}
	status_t status = B_OK;
	std::vector<char> buffer(128 * 1024);
	FILE* spool = nullptr;
	off_t spooled = 0;
	std::map<std::string, std::pair<off_t, int64_t>> dropped; // stored name: its data kept
	std::map<std::string, std::string> moved; // stored name: the one that took its data
	struct archive_entry* ae;
	for (;;) {
		int rr = archive_read_next_header(r, &ae);
		if (rr == ARCHIVE_EOF)
			break;
		if (rr != ARCHIVE_OK && rr != ARCHIVE_WARN) {
			*error = Why(r, "the existing archive is damaged");
			status = B_BAD_DATA;
			break;
		}
		const char* p = archive_entry_pathname(ae);
		const std::string stored = p != nullptr ? p : "";
		std::string name = DecodeName(stored);
		while (name.size() > 1 && name.back() == '/')
			name.pop_back();
		const char* link = archive_entry_hardlink(ae);
		if (names.count(name) != 0) {
			if (!tar || link != nullptr || archive_entry_filetype(ae) != AE_IFREG)
				continue;
			if (spool == nullptr && (spool = tmpfile()) == nullptr) {
				*error = std::string("cannot keep a replaced file's data: ") + strerror(errno);
				status = B_IO_ERROR;
				break;
			}
			off_t at = spooled;
			la_ssize_t n;
			while ((n = archive_read_data(r, buffer.data(), buffer.size())) > 0) {
				if (pwrite(fileno(spool), buffer.data(), size_t(n), spooled) != n) {
					n = -1;
					break;
				}
				spooled += n;
			}
			if (n < 0) {
				*error = Why(r, "cannot keep a replaced file's data");
				status = B_BAD_DATA;
				break;
			}
			dropped[stored] = {at, spooled - at};
			continue;
		}
		std::pair<off_t, int64_t> data(0, -1);
		if (link != nullptr) {
			auto m = moved.find(link);
			auto d = dropped.find(link);
			if (m != moved.end())
				archive_entry_copy_hardlink(ae, m->second.c_str());
			else if (d != dropped.end()) {
				data = d->second;
				moved[d->first] = stored;
				dropped.erase(d);
				archive_entry_set_hardlink(ae, nullptr);
				archive_entry_set_filetype(ae, AE_IFREG);
				archive_entry_set_size(ae, data.second);
			}
		}
		progress->Entry(name);
		if (archive_write_header(w, ae) != ARCHIVE_OK) {
			*error = Why(w, "cannot copy an existing entry");
			status = B_IO_ERROR;
			break;
		}
		if (data.second >= 0) {
			if (!CopySpooled(fileno(spool), data.first, data.second, w, buffer)) {
				*error = Why(w, "cannot copy an existing entry's data");
				status = B_IO_ERROR;
				break;
			}
			continue;
		}
		la_ssize_t n;
		while ((n = archive_read_data(r, buffer.data(), buffer.size())) > 0) {
			if (progress->Canceled()) {
				status = B_CANCELED;
				break;
			}
			progress->ArchiveRead(uint64_t(std::max<la_int64_t>(archive_filter_bytes(r, -1), 0)));
			if (archive_write_data(w, buffer.data(), n) != n) {
				n = -1;
				break;
			}
		}
		if (status == B_CANCELED) {
			*error = "cancelled";
			break;
		}
		if (n < 0) {
			*error = Why(r, "cannot copy an existing entry's data");
			status = B_BAD_DATA;
			break;
		}
	}
	if (spool != nullptr)
		fclose(spool);
	archive_read_free(r);
	return status;
}

// links: the second and later names of one file become hard links to the first (null where
// the format cannot hold them).
static status_t WriteItem(struct archive* w, const FreezeItem& item, std::vector<char>& buffer,
                          struct archive_entry_linkresolver* links, std::string* error,
                          SaveProgress* progress)
{
	if (progress->Canceled()) {
		*error = "cancelled";
		return B_CANCELED;
	}
	progress->Entry(item.name);
	struct archive_entry* ae = archive_entry_new();
	archive_entry_copy_stat(ae, &item.st);
	archive_entry_set_pathname_utf8(ae, item.name.c_str());
	archive_entry_set_uname(ae, nullptr);
	archive_entry_set_gname(ae, nullptr);
	// The tar strategy hands every entry straight back, a later name with its link set.
	if (links != nullptr && S_ISREG(item.st.st_mode) && item.st.st_nlink > 1) {
		struct archive_entry* spare = nullptr;
		archive_entry_linkify(links, &ae, &spare);
	}
	int fd = -1;
	if (archive_entry_hardlink(ae) != nullptr)
		archive_entry_set_size(ae, 0);
	else if (S_ISLNK(item.st.st_mode)) {
		char target[4096];
		ssize_t n = readlink(item.path.c_str(), target, sizeof(target) - 1);
		if (n < 0) {
			archive_entry_free(ae);
			*error = "cannot read the link " + Quoted(item.path);
			return B_IO_ERROR;
		}
		target[n] = '\0';
		archive_entry_set_symlink_utf8(ae, target);
		archive_entry_set_size(ae, 0);
	} else if (S_ISREG(item.st.st_mode)) {
		fd = open(item.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
		if (fd < 0) {
			archive_entry_free(ae);
			*error = "cannot open " + Quoted(item.path) + ": " + strerror(errno);
			return B_IO_ERROR;
		}
	} else
		archive_entry_set_size(ae, 0);
	status_t status = B_OK;
	if (archive_write_header(w, ae) != ARCHIVE_OK) {
		*error = Why(w, "cannot add an entry");
		status = B_IO_ERROR;
	}
	archive_entry_free(ae);
	if (fd >= 0) {
		int64_t left = item.st.st_size;
		while (status == B_OK && left > 0) {
			if (progress->Canceled()) {
				*error = "cancelled";
				status = B_CANCELED;
				break;
			}
			ssize_t n = read(fd, buffer.data(), std::min<int64_t>(left, buffer.size()));
			if (n <= 0) {
				*error = Quoted(item.path) + " changed while it was added";
				status = B_IO_ERROR;
				break;
			}
			if (archive_write_data(w, buffer.data(), n) != n) {
				*error = Why(w, "cannot write");
				status = WriteFailure(archive_errno(w));
			}
			left -= n;
			progress->Read(uint64_t(n));
		}
		close(fd);
	}
	if (status == B_OK)
		progress->EntryDone();
	return status;
}

status_t FreezeLibarchive(const std::string& path, Format format,
                          const std::vector<FreezeItem>& items, std::string* error,
                          WorkReport* report)
{
	if (items.empty())
		return B_OK;
	SaveProgress progress(report, items);
	Utf8LocaleScope locale;
	std::map<std::string, size_t> names;
	for (size_t i = 0; i < items.size(); i++)
		names[items[i].name] = i;
	// Unnamed until complete, so a crash leaves only the old archive; a link stays a link.
	BPrivate::AtomicFile output;
	status_t status = output.SetTo(AT_FDCWD, path.c_str());
	if (status != B_OK) {
		*error = std::string("cannot create a file beside the archive: ") + strerror(errno);
		return status;
	}
	struct archive* w = archive_write_new();
	std::unique_ptr<GzipOutput> gzip;
	if (GzipOnEveryCore(format))
		gzip = std::make_unique<GzipOutput>(output.FD());
	// The tar is not padded to a whole record, as when libarchive writes to a file itself.
	if (gzip != nullptr)
		archive_write_set_bytes_in_last_block(w, 1);
	if (!SetUpWriter(w, format) ||
	    (gzip != nullptr ? archive_write_open(w, gzip.get(), nullptr, &GzipOutput::Write,
	                                          &GzipOutput::Close)
	                     : archive_write_open_fd(w, output.FD())) != ARCHIVE_OK) {
		*error = Why(w, "cannot start the archive");
		status = B_ERROR;
	}
	if (status == B_OK)
		status = CopyOld(output.TargetPath(), format, names, w, error, &progress);
	std::vector<char> buffer(128 * 1024);
	// Only among the files of this save; a zip or 7z keeps every name's data.
	struct archive_entry_linkresolver* links = nullptr;
	if ((archive_format(w) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR) {
		links = archive_entry_linkresolver_new();
		archive_entry_linkresolver_set_strategy(links, archive_format(w));
	}
	for (size_t i = 0; status == B_OK && i < items.size(); i++)
		if (names[items[i].name] == i) // a later item of the same name wins
			status = WriteItem(w, items[i], buffer, links, error, &progress);
	if (links != nullptr)
		archive_entry_linkresolver_free(links);
	// A cancelled save ends here: its unfinished file goes, the old archive stays.
	if (status == B_CANCELED) {
		if (gzip != nullptr)
			gzip->abandoned = true;
		archive_write_free(w);
		return status;
	}
	if (archive_write_close(w) != ARCHIVE_OK && status == B_OK) {
		*error = Why(w, "cannot finish the archive");
		status = WriteFailure(archive_errno(w));
	}
	archive_write_free(w);
	if (status == B_OK && output.Commit() != B_OK) {
		*error = std::string("cannot replace the archive: ") + strerror(errno);
		status = B_IO_ERROR;
	}
	return status;
}

} // namespace norpa
