#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "Formats.h"
#include "Locale.h"
#include "Names.h"

namespace norpa
{

std::string RawEntryName(const std::string& archivePath)
{
	std::string base = archivePath.substr(archivePath.find_last_of('/') + 1);
	static const char* const kSuffixes[] = {".gz", ".bz2", ".xz",  ".zst",  ".lz4", ".lzma",
	                                        ".z",  ".Z",   ".tgz", ".tbz2", ".txz", ".tzst"};
	for (const char* s : kSuffixes) {
		size_t len = strlen(s);
		if (base.size() > len && base.compare(base.size() - len, len, s) == 0) {
			std::string stem = base.substr(0, base.size() - len);
			return len == 4 && s[1] == 't' ? stem + ".tar" : stem;
		}
	}
	return base.empty() ? std::string("data") : base + ".out";
}

static struct archive* OpenReader(const std::string& path, bool raw, std::string* error)
{
	struct archive* a = archive_read_new();
	archive_read_support_filter_all(a);
	if (raw)
		archive_read_support_format_raw(a);
	else
		archive_read_support_format_all(a);
	if (archive_read_open_filename(a, path.c_str(), 128 * 1024) != ARCHIVE_OK) {
		*error = archive_error_string(a) != nullptr ? archive_error_string(a) : "cannot open";
		archive_read_free(a);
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
		return "LZMA";
	case ARCHIVE_FILTER_ZSTD:
		return "Zstandard";
	case ARCHIVE_FILTER_LZ4:
		return "LZ4";
	case ARCHIVE_FILTER_COMPRESS:
		return "LZW";
	case ARCHIVE_FILTER_NONE:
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

// Hands out an entry's data in order; blocks that skip ahead (sparse files) read as zeros.
class BlockSource
{
public:
	explicit BlockSource(struct archive* a) : fArchive(a) {}
	ssize_t operator()(void* buffer, size_t size)
	{
		while (fLeft == 0 && fZeros == 0) {
			if (fEnd)
				return 0;
			const void* block;
			size_t length;
			la_int64_t offset;
			int r = archive_read_data_block(fArchive, &block, &length, &offset);
			if (r == ARCHIVE_EOF) {
				fEnd = true;
				return 0;
			}
			if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
				return -1;
			if (offset < fProduced)
				return -1;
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
	struct archive* fArchive;
	const char* fBlock = nullptr;
	size_t fLeft = 0;
	uint64_t fZeros = 0;
	int64_t fProduced = 0;
	bool fEnd = false;
};

static void Describe(struct archive_entry* ae, bool raw, const std::string& path, Entry* e)
{
	const char* name = archive_entry_pathname(ae);
	if (name == nullptr)
		name = archive_entry_pathname_utf8(ae);
	e->name = raw ? RawEntryName(path) : DecodeName(name != nullptr ? name : "");
	while (e->name.size() > 2 && e->name.compare(0, 2, "./") == 0)
		e->name.erase(0, 2);
	const char* hard = archive_entry_hardlink(ae);
	mode_t type = archive_entry_filetype(ae);
	if (hard != nullptr) {
		e->type = EntryType::Hardlink;
		e->link = DecodeName(hard);
	} else if (type == AE_IFDIR)
		e->type = EntryType::Dir;
	else if (type == AE_IFLNK) {
		e->type = EntryType::Symlink;
		const char* target = archive_entry_symlink(ae);
		e->link = DecodeName(target != nullptr ? target : "");
	} else if (type == AE_IFREG || type == 0)
		e->type = EntryType::File;
	else
		e->type = EntryType::Other;
	if (e->type == EntryType::Dir)
		while (e->name.size() > 1 && e->name.back() == '/')
			e->name.pop_back();
	e->mode = archive_entry_perm(ae);
	e->size = archive_entry_size_is_set(ae) ? archive_entry_size(ae) : -1;
	if (archive_entry_mtime_is_set(ae)) {
		e->mtime = archive_entry_mtime(ae);
		e->hasMtime = true;
	}
	if (archive_entry_atime_is_set(ae)) {
		e->atime = archive_entry_atime(ae);
		e->hasAtime = true;
	}
	if (archive_entry_birthtime_is_set(ae)) {
		e->ctime = archive_entry_birthtime(ae);
		e->hasCtime = true;
	}
	e->key = MakeKey(e->name, e->type == EntryType::Dir);
}

status_t ListLibarchive(const std::string& path, bool raw, Listing* out, std::string* error)
{
	Utf8LocaleScope locale;
	out->entries.clear();
	struct archive* a = OpenReader(path, raw, error);
	if (a == nullptr)
		return B_BAD_DATA;
	status_t status = B_OK;
	std::string method;
	struct archive_entry* ae;
	for (uint64_t index = 0;; index++) {
		int r = archive_read_next_header(a, &ae);
		if (r == ARCHIVE_EOF)
			break;
		if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
			*error =
			    archive_error_string(a) != nullptr ? archive_error_string(a) : "damaged archive";
			status = B_BAD_DATA;
			break;
		}
		if (index == 0)
			method = MethodOf(a);
		Entry e;
		e.index = index;
		e.method = method;
		Describe(ae, raw, path, &e);
		if (IsRoot(e))
			continue;
		if (raw) {
			struct stat st;
			if (stat(path.c_str(), &st) == 0)
				e.compressedSize = st.st_size;
		}
		out->entries.push_back(std::move(e));
		if (out->entries.size() > 10000000) {
			*error = "too many entries";
			status = B_NOT_ALLOWED;
			break;
		}
	}
	archive_read_free(a);
	return status;
}

status_t ExtractLibarchive(const std::string& path, bool raw, const std::set<uint64_t>* selection,
                           SafeTree* tree)
{
	Utf8LocaleScope locale;
	std::string error;
	struct archive* a = OpenReader(path, raw, &error);
	if (a == nullptr)
		return tree->Refuse("", "cannot read the archive: " + error, B_BAD_DATA);
	SafeTree::Cursor cursor;
	size_t remaining = selection != nullptr ? selection->size() : SIZE_MAX;
	struct archive_entry* ae;
	for (uint64_t index = 0; remaining > 0 && !tree->Stopped(); index++) {
		int r = archive_read_next_header(a, &ae);
		if (r == ARCHIVE_EOF)
			break;
		if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
			const char* why = archive_error_string(a);
			tree->Refuse("", std::string("damaged archive: ") + (why != nullptr ? why : "?"),
			             B_BAD_DATA);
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
		Describe(ae, raw, path, &e);
		if (IsRoot(e))
			continue;
		switch (e.type) {
		case EntryType::File: {
			BlockSource source(a);
			tree->WriteFile(cursor, e.name, e.mode, e.mtime, e.hasMtime, std::ref(source), e.size);
			break;
		}
		case EntryType::Dir:
			tree->MakeDir(cursor, e.name, e.mode, e.mtime, e.hasMtime);
			break;
		case EntryType::Symlink:
			tree->AddSymlink(e.name, e.link);
			break;
		case EntryType::Hardlink:
			if (archive_entry_size_is_set(ae) && archive_entry_size(ae) > 0)
				tree->Refuse(e.name, "hard link carrying data refused");
			else
				tree->MakeHardlink(cursor, e.name, e.link);
			break;
		case EntryType::Other:
			tree->Refuse(e.name, "device, FIFO or socket entries are not created");
			break;
		}
	}
	archive_read_free(a);
	return tree->Status();
}

} // namespace norpa
