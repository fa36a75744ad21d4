/*
 * Locates file-system entries by path and converts them to and from entry_refs, which can also be
 * flattened to bytes. A path goes through normalize_path before a BEntry keeps it, so entries can
 * be compared and split as plain strings. A ref carries the device and inode of the parent folder
 * plus a hidden folder path; entry_ref_full_path joins that path to the name once it has checked
 * that the folder is still the same one. BEntry's setters reset the object first and leave either
 * a path with B_OK or an error status, which the queries and changes test before they use the
 * path.
 */
#include <Entry.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <Directory.h>
#include <EntryRefPrivate.h>
#include <Path.h>

#include "StoragePrivate.h"

static char* copy_string(const char* text)
{
	return text != NULL ? strdup(text) : NULL;
}

// Reaches the private folder path of entry_ref, which names this struct as its friend. The
// non-const overload returns a reference to the pointer itself, so that
// set_entry_ref_directory_path can free and replace it.
struct entry_ref_access {
	static char*& DirectoryPath(entry_ref& ref) { return ref.fDirectoryPath; }
	static const char* DirectoryPath(const entry_ref& ref) { return ref.fDirectoryPath; }
};

entry_ref::entry_ref() : device(-1), directory(-1), name(NULL), fDirectoryPath(NULL) {}

// The folder path stays NULL, so this ref cannot be resolved until set_entry_ref_directory_path
// supplies one.
entry_ref::entry_ref(dev_t dev, ino_t dir, const char* name)
    : device(dev), directory(dir), name(copy_string(name)), fDirectoryPath(NULL)
{
}

entry_ref::entry_ref(const entry_ref& ref)
    : device(ref.device), directory(ref.directory), name(copy_string(ref.name)),
      fDirectoryPath(copy_string(ref.fDirectoryPath))
{
}

entry_ref::~entry_ref()
{
	free(name);
	free(fDirectoryPath);
}

status_t entry_ref::set_name(const char* newName)
{
	// Copying before freeing keeps the old name when memory runs out, and lets newName point into
	// the current name.
	char* copy = NULL;
	if (newName != NULL && (copy = strdup(newName)) == NULL)
		return B_NO_MEMORY;
	free(name);
	name = copy;
	return B_OK;
}

bool entry_ref::operator==(const entry_ref& ref) const
{
	if (device != ref.device || directory != ref.directory)
		return false;
	// strcmp must not see NULL: two refs without a name are equal, one with and one without are
	// not.
	if (name == NULL || ref.name == NULL)
		return name == ref.name;
	return strcmp(name, ref.name) == 0;
}

bool entry_ref::operator!=(const entry_ref& ref) const
{
	return !(*this == ref);
}

entry_ref& entry_ref::operator=(const entry_ref& ref)
{
	// Assigning a ref to itself would free fDirectoryPath and then copy from the freed memory.
	if (this == &ref)
		return *this;
	device = ref.device;
	directory = ref.directory;
	set_name(ref.name);
	free(fDirectoryPath);
	fDirectoryPath = copy_string(ref.fDirectoryPath);
	return *this;
}

const char* entry_ref_directory_path(const entry_ref& ref)
{
	return entry_ref_access::DirectoryPath(ref);
}

status_t set_entry_ref_directory_path(entry_ref* ref, const char* path)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	char* copy = NULL;
	if (path != NULL && (copy = strdup(path)) == NULL)
		return B_NO_MEMORY;
	char*& field = entry_ref_access::DirectoryPath(*ref);
	free(field);
	field = copy;
	return B_OK;
}

status_t entry_ref_full_path(const entry_ref& ref, std::string* out)
{
	const char* dir = entry_ref_directory_path(ref);
	if (ref.name == NULL || ref.name[0] == '\0')
		return B_BAD_VALUE;
	// A relative folder path would depend on the working folder of the moment, so only an absolute
	// one is used.
	if (dir == NULL || dir[0] != '/')
		return B_ENTRY_NOT_FOUND;
	// The name has to be a single leaf. A slash in it could lead to a folder other than the one
	// checked below.
	if (strchr(ref.name, '/') != NULL)
		return B_BAD_VALUE;
	// A ref with both numbers at -1 has no identity to compare and is resolved by its path alone.
	if (ref.device != dev_t(-1) || ref.directory != ino_t(-1)) {
		// The folder may have moved or been replaced since the ref was made.
		struct stat st;
		if (stat(dir, &st) != 0)
			return status_for_errno(errno);
		if (st.st_dev != ref.device || st.st_ino != ref.directory)
			return B_ENTRY_NOT_FOUND;
	}
	// "." gives the folder's path unchanged, while ".." would lead out of the folder that the ref
	// names and is refused.
	if (strcmp(ref.name, ".") == 0)
		*out = dir;
	else if (strcmp(ref.name, "..") == 0)
		return B_BAD_VALUE;
	else
		*out = join_path(dir, ref.name);
	return B_OK;
}

// Writes the lowest byte first whatever the machine's own order: 0x0102 with count 4 becomes 02 01
// 00 00. count must not exceed 8, the size of value.
static void put_bytes(std::string* out, uint64 value, int count)
{
	for (int i = 0; i < count; i++)
		out->push_back(char((value >> (8 * i)) & 0xff));
}

// The inverse of put_bytes. Each byte is widened before the shift, since an int could not hold it
// from the fifth byte on. The caller makes sure that count bytes are readable.
static uint64 get_bytes(const uint8* data, int count)
{
	uint64 value = 0;
	for (int i = 0; i < count; i++)
		value |= uint64(data[i]) << (8 * i);
	return value;
}

bool flatten_entry_ref(const entry_ref& ref, std::string* out)
{
	if (out == NULL)
		return false;
	const char* dir = entry_ref_directory_path(ref);
	size_t dirLength = dir != NULL ? strlen(dir) : 0;
	size_t nameLength = ref.name != NULL ? strlen(ref.name) : 0;
	// The length fields have 32 bits, so a longer string is refused rather than cut.
	if (dirLength > UINT32_MAX || nameLength > UINT32_MAX)
		return false;
	out->clear();
	put_bytes(out, uint64(int64(ref.device)), 8);
	put_bytes(out, uint64(int64(ref.directory)), 8);
	put_bytes(out, dirLength, 4);
	out->append(dir != NULL ? dir : "", dirLength);
	put_bytes(out, nameLength, 4);
	out->append(ref.name != NULL ? ref.name : "", nameLength);
	return true;
}

bool unflatten_entry_ref(const void* data, size_t size, entry_ref* ref)
{
	// 20 bytes cover the device, the directory and the folder length, which are read without a
	// further check.
	if (data == NULL || ref == NULL || size < 20)
		return false;
	const uint8* bytes = (const uint8*)data;
	size_t offset = 16;
	uint64 dirLength = get_bytes(bytes + offset, 4);
	offset += 4;
	// Subtracting from size avoids a sum that could wrap on a huge length. For folder "/tmp" and
	// name "a" size is 29: offset is 20, 9 bytes remain, and the 5 after the folder have room for
	// the 4-byte name length.
	if (dirLength > size - offset || size - offset - dirLength < 4)
		return false;
	std::string dir((const char*)bytes + offset, dirLength);
	offset += dirLength;
	uint64 nameLength = get_bytes(bytes + offset, 4);
	offset += 4;
	// The name must end exactly where the data ends, so surplus bytes are rejected too. In the
	// example offset is now 28, which leaves 1 byte for "a".
	if (nameLength != size - offset)
		return false;
	std::string name((const char*)bytes + offset, nameLength);
	// Embedded NULs would make the strings mean something else.
	if (dir.find('\0') != std::string::npos || name.find('\0') != std::string::npos)
		return false;

	// Filled in aside and assigned last, because either copy below can still fail.
	entry_ref result;
	result.device = dev_t(int64(get_bytes(bytes, 8)));
	result.directory = ino_t(int64(get_bytes(bytes + 8, 8)));
	if (nameLength > 0 && result.set_name(name.c_str()) != B_OK)
		return false;
	if (dirLength > 0 && set_entry_ref_directory_path(&result, dir.c_str()) != B_OK)
		return false;
	*ref = result;
	return true;
}

// A ref for an absolute normalised path whose parent exists.
static status_t ref_for_normalized(const std::string& path, entry_ref* ref)
{
	std::string dir, leaf;
	split_path(path, &dir, &leaf);
	struct stat st;
	// stat follows links, so the numbers are those of the real folder, just as entry_ref_full_path
	// will see them. The leaf is not looked at and may be missing.
	if (stat(dir.c_str(), &st) != 0)
		return status_for_errno(errno);
	entry_ref result(st.st_dev, st.st_ino, leaf.c_str());
	status_t status = set_entry_ref_directory_path(&result, dir.c_str());
	if (status != B_OK)
		return status;
	*ref = result;
	return B_OK;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == NULL || ref == NULL)
		return B_BAD_VALUE;
	std::string normalized;
	status_t status = normalize_path(path, &normalized);
	if (status != B_OK)
		return status;
	return ref_for_normalized(normalized, ref);
}

// #pragma mark - BEntry

struct BEntry::Data {
	// The result of normalize_path while status is B_OK, empty otherwise.
	std::string path;
	status_t status = B_NO_INIT;
};

BEntry::BEntry() : fData(new Data) {}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : fData(new Data)
{
	SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fData(new Data)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse) : fData(new Data)
{
	SetTo(path, traverse);
}

// Each entry deletes its own Data, so a copy needs a new one and not the same pointer.
BEntry::BEntry(const BEntry& entry) : BStatable(), fData(new Data(*entry.fData)) {}

BEntry::~BEntry()
{
	delete fData;
}

status_t BEntry::InitCheck() const
{
	return fData->status;
}

bool BEntry::Exists() const
{
	// lstat looks at the leaf itself, so a link whose target is missing still exists.
	struct stat st;
	return fData->status == B_OK && lstat(fData->path.c_str(), &st) == 0;
}

const char* BEntry::Name() const
{
	if (fData->status != B_OK)
		return NULL;
	// The result points into the stored path and lasts only until the entry changes or is
	// destroyed. In "/home/a" the last slash is at index 5, so the name starts at 6; "/" has
	// nothing after its slash and serves as its own name.
	const std::string& path = fData->path;
	return path == "/" ? path.c_str() : path.c_str() + path.rfind('/') + 1;
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (st == NULL)
		return B_BAD_VALUE;
	if (lstat(fData->path.c_str(), st) != 0)
		return status_for_errno(errno);
	return B_OK;
}

status_t BEntry::GetCreationTime(time_t* ctime) const
{
	if (fData->status != B_OK)
		return fData->status;
	// For a link this asks about the link and not its target, in line with the lstat in GetStat.
	return birth_time(AT_FDCWD, fData->path.c_str(), AT_SYMLINK_NOFOLLOW, ctime);
}

// Follows the leaf while it is a link; the links' folders must exist.
static status_t traverse_links(std::string* path)
{
	// The bound ends a cycle of links with B_LINK_LIMIT. The last round has to find something that
	// is not a link, so a chain of 15 links resolves and one of 16 does not.
	for (int depth = 0; depth < 16; depth++) {
		struct stat st;
		// A leaf that cannot be examined ends the walk with success, since an entry may name
		// something that does not exist yet.
		if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return B_OK;
		char target[B_PATH_NAME_LENGTH];
		// readlink adds no terminator; the byte held back leaves room for the one written below.
		ssize_t length = readlink(path->c_str(), target, sizeof(target) - 1);
		if (length < 0)
			return status_for_errno(errno);
		if (length == 0)
			return B_ENTRY_NOT_FOUND;
		target[length] = '\0';
		std::string next;
		if (target[0] == '/')
			next = target;
		else {
			// A relative target counts from the folder that holds the link, not from the working
			// folder.
			std::string dir, leaf;
			split_path(*path, &dir, &leaf);
			next = join_path(dir, target);
		}
		status_t status = normalize_path(next.c_str(), path);
		if (status != B_OK)
			return status;
	}
	return B_LINK_LIMIT;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (path == NULL)
		return fData->status = B_BAD_VALUE;
	std::string normalized;
	status_t status = normalize_path(path, &normalized);
	// With traverse the entry stands for the link's target, so a later Rename or Remove acts on
	// the target and leaves the link alone.
	if (status == B_OK && traverse)
		status = traverse_links(&normalized);
	if (status != B_OK)
		return fData->status = status;
	fData->path = normalized;
	return fData->status = B_OK;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	Unset();
	if (dir == NULL)
		return fData->status = B_BAD_VALUE;
	// With an absolute path dir only has to be non-NULL; its node is not consulted.
	if (path != NULL && path[0] == '/')
		return SetTo(path, traverse);
	node_access::Data* node = node_access::Get(dir);
	if (node == NULL || node->status != B_OK)
		return fData->status = B_BAD_VALUE;
	// No path means the folder itself.
	if (path == NULL || path[0] == '\0')
		return SetTo(node->path.c_str(), traverse);
	return SetTo(join_path(node->path, path).c_str(), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == NULL)
		return fData->status = B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_full_path(*ref, &path);
	if (status != B_OK)
		return fData->status = status;
	return SetTo(path.c_str(), traverse);
}

void BEntry::Unset()
{
	fData->path.clear();
	fData->status = B_NO_INIT;
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (ref == NULL)
		return B_BAD_VALUE;
	return ref_for_normalized(fData->path, ref);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (path == NULL)
		return B_BAD_VALUE;
	return path->SetTo(fData->path.c_str());
}

status_t BEntry::GetParent(BEntry* entry) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (entry == NULL)
		return B_BAD_VALUE;
	if (fData->path == "/")
		return B_ENTRY_NOT_FOUND;
	std::string dir, leaf;
	split_path(fData->path, &dir, &leaf);
	// The parent's path is a local copy, so entry may be this very object.
	return entry->SetTo(dir.c_str());
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (dir == NULL)
		return B_BAD_VALUE;
	if (fData->path == "/")
		return B_ENTRY_NOT_FOUND;
	std::string parent, leaf;
	split_path(fData->path, &parent, &leaf);
	return dir->SetTo(parent.c_str());
}

status_t BEntry::GetName(char* buffer) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (buffer == NULL)
		return B_BAD_VALUE;
	// A longer name is cut to B_FILE_NAME_LENGTH - 1 characters and still terminated.
	snprintf(buffer, B_FILE_NAME_LENGTH, "%s", Name());
	return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber)
{
	if (fData->status != B_OK)
		return fData->status;
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	std::string target = path;
	if (path[0] != '/') {
		std::string dir, leaf;
		split_path(fData->path, &dir, &leaf);
		target = join_path(dir, path);
	}
	std::string normalized;
	status_t status = normalize_path(target.c_str(), &normalized);
	if (status != B_OK)
		return status;
	// Without this test the branch that refuses to replace would find the entry itself and report
	// B_FILE_EXISTS.
	if (normalized == fData->path)
		return B_OK;
	if (clobber) {
		if (rename(fData->path.c_str(), normalized.c_str()) != 0)
			return status_for_errno(errno);
	} else {
		// renameat2 refuses atomically where a check and a rename would race.
		if (renameat2(AT_FDCWD, fData->path.c_str(), AT_FDCWD, normalized.c_str(),
		              RENAME_NOREPLACE) != 0) {
			// These two errors can mean that the file system or the kernel lacks the flag, so a
			// plain rename gets a try. EINVAL also comes from moving a folder into itself, and
			// there the second rename fails as well.
			if (errno != EINVAL && errno != ENOSYS)
				return status_for_errno(errno);
			struct stat st;
			if (lstat(normalized.c_str(), &st) == 0)
				return B_FILE_EXISTS;
			if (rename(fData->path.c_str(), normalized.c_str()) != 0)
				return status_for_errno(errno);
		}
	}
	// The entry follows the file to its new place; after a failure it still names the old one.
	fData->path = normalized;
	return B_OK;
}

status_t BEntry::MoveTo(BDirectory* dir, const char* path, bool clobber)
{
	if (fData->status != B_OK)
		return fData->status;
	if (dir == NULL) {
		if (path == NULL)
			return B_BAD_VALUE;
		return Rename(path, clobber);
	}
	node_access::Data* node = node_access::Get(dir);
	if (node == NULL || node->status != B_OK)
		return B_BAD_VALUE;
	if (path != NULL && path[0] == '/')
		return Rename(path, clobber);
	// Without a path the entry keeps its leaf name in the new folder.
	std::string target = join_path(node->path, path != NULL ? path : Name());
	return Rename(target.c_str(), clobber);
}

status_t BEntry::Remove()
{
	if (fData->status != B_OK)
		return fData->status;
	struct stat st;
	// lstat makes a link to a folder count as a link, which is unlinked and not passed to rmdir.
	// The entry keeps its path after the removal.
	if (lstat(fData->path.c_str(), &st) != 0)
		return status_for_errno(errno);
	int result = S_ISDIR(st.st_mode) ? rmdir(fData->path.c_str()) : unlink(fData->path.c_str());
	if (result != 0)
		return status_for_errno(errno);
	return B_OK;
}

bool BEntry::operator==(const BEntry& item) const
{
	// Two entries that are not set are equal even if their error codes differ; a set one never
	// equals an unset one.
	if (fData->status != B_OK || item.fData->status != B_OK)
		return fData->status != B_OK && item.fData->status != B_OK;
	// Paths are compared, not inodes, so two hard links to one file are different entries.
	return fData->path == item.fData->path;
}

bool BEntry::operator!=(const BEntry& item) const
{
	return !(*this == item);
}

BEntry& BEntry::operator=(const BEntry& item)
{
	if (this != &item)
		*fData = *item.fData;
	return *this;
}
