/*
 * Gives access to a folder through an open descriptor and a stored path, both kept in the node
 * data of BNode. The SetTo() variants narrow down to the one taking a path, which opens the
 * folder. Reading entries goes through one directory stream, opened at the first read and shared
 * by GetNextEntry(), GetNextRef(), CountEntries() and Rewind(), so these affect each other's
 * position. Path operations join names to the stored path instead of using the descriptor.
 */
#include <Directory.h>

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <Entry.h>
#include <EntryRefPrivate.h>
#include <File.h>
#include <Path.h>

#include "StoragePrivate.h"

// The reading position; NULL until the first read and again after Unset().
struct BDirectory::DirData {
	DIR* dir = NULL;
};

BDirectory::BDirectory() : fDirData(new DirData) {}

// The copy gets its own DirData, so it does not share the reading position of the source.
BDirectory::BDirectory(const BDirectory& dir) : BNode(), fDirData(new DirData)
{
	*this = dir;
}

// A constructor cannot return the result of SetTo(); a failure shows in the node's status.
BDirectory::BDirectory(const entry_ref* ref) : fDirData(new DirData)
{
	SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) : fDirData(new DirData)
{
	SetTo(entry);
}

BDirectory::BDirectory(const char* path) : fDirData(new DirData)
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) : fDirData(new DirData)
{
	SetTo(dir, path);
}

BDirectory::~BDirectory()
{
	// The stream has a descriptor of its own, so closing it leaves the node's descriptor alone.
	if (fDirData->dir != NULL)
		closedir(fDirData->dir);
	delete fDirData;
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	node_access::Data* data = node_access::Get(this);
	if (path == NULL)
		return data->status = B_BAD_VALUE;
	std::string normalized;
	status_t status = normalize_path(path, &normalized);
	if (status != B_OK)
		return data->status = status;
	// O_DIRECTORY makes the open fail for anything but a folder; a link to a folder is followed.
	int fd = open(normalized.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return data->status = status_for_errno(errno);
	// The node takes over the descriptor, so it is not closed here.
	node_access::Adopt(this, fd, normalized, false);
	return B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == NULL)
		return node_access::Get(this)->status = B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_full_path(*ref, &path);
	if (status != B_OK)
		return node_access::Get(this)->status = status;
	return SetTo(path.c_str());
}

// Goes through a ref, which the next variant turns into a path; a failure at either step ends up
// in the status.
status_t BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == NULL)
		return node_access::Get(this)->status = B_BAD_VALUE;
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return node_access::Get(this)->status = status;
	return SetTo(&ref);
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	Unset();
	if (dir == NULL || path == NULL)
		return node_access::Get(this)->status = B_BAD_VALUE;
	// An absolute path does not need dir, so this comes before the check of its status. A NULL dir
	// is refused all the same.
	if (path[0] == '/')
		return SetTo(path);
	node_access::Data* dirData = node_access::Get(dir);
	if (dirData->status != B_OK)
		return node_access::Get(this)->status = B_BAD_VALUE;
	return SetTo(join_path(dirData->path, path).c_str());
}

void BDirectory::Unset()
{
	if (fDirData->dir != NULL)
		closedir(fDirData->dir);
	// Tells next_name() to open a new stream for whatever folder is set next.
	fDirData->dir = NULL;
	BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == NULL)
		return B_BAD_VALUE;
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	return entry->SetTo(data->path.c_str());
}

bool BDirectory::IsRootDirectory() const
{
	node_access::Data* data = node_access::Get(this);
	// Compares the stored path, not the node itself.
	return data->status == B_OK && data->path == "/";
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (path == NULL || entry == NULL)
		return B_BAD_VALUE;
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	status_t status = entry->SetTo(this, path, traverse);
	if (status != B_OK)
		return status;
	// An entry can be set to a name that does not exist, so existence is checked separately, and a
	// missing one leaves the entry unset.
	if (!entry->Exists()) {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}

static bool matches_flavor(const struct stat& st, int32 nodeFlags)
{
	if (S_ISLNK(st.st_mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	if (S_ISDIR(st.st_mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	// Whatever is neither link nor folder counts as a file here, devices and sockets included.
	return (nodeFlags & B_FILE_NODE) != 0;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	BEntry entry;
	if (path == NULL || FindEntry(path, &entry) != B_OK)
		return false;
	// Finding the path is not enough: an absolute one may lie outside this folder, which the other
	// variant checks.
	return Contains(&entry, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	node_access::Data* data = node_access::Get(this);
	if (entry == NULL || data->status != B_OK || entry->InitCheck() != B_OK)
		return false;
	struct stat st;
	if (entry->GetStat(&st) != B_OK || !matches_flavor(st, nodeFlags))
		return false;
	BPath path;
	if (entry->GetPath(&path) != B_OK)
		return false;
	// Anywhere below this folder, not only directly in it.
	std::string prefix = data->path == "/" ? std::string("/") : data->path + "/";
	// The closing slash keeps "/home/ab/x" out of "/home/a". It is not doubled for the root, whose
	// path already ends in one.
	return strncmp(path.Path(), prefix.c_str(), prefix.size()) == 0;
}

// The next name other than "." and "..", or NULL at the end.
static const char* next_name(node_access::Data* data, DIR** dir, status_t* status)
{
	*status = B_OK;
	if (*dir == NULL) {
		// closedir() closes the descriptor it was given, so the stream gets a duplicate and the
		// node keeps its own.
		int fd = fcntl(data->fd, F_DUPFD_CLOEXEC, 0);
		if (fd < 0) {
			*status = status_for_errno(errno);
			return NULL;
		}
		*dir = fdopendir(fd);
		if (*dir == NULL) {
			*status = status_for_errno(errno);
			// A failed fdopendir() does not take the descriptor over.
			close(fd);
			return NULL;
		}
		// A duplicate shares its offset with the original, which may have been read before, so the
		// stream is sent to the start.
		rewinddir(*dir);
	}
	for (;;) {
		// readdir() returns NULL both at the end and on an error; just an error sets errno, so it
		// must be zero beforehand. The end is reported as B_ENTRY_NOT_FOUND.
		errno = 0;
		struct dirent* item = readdir(*dir);
		if (item == NULL) {
			*status = errno != 0 ? status_for_errno(errno) : B_ENTRY_NOT_FOUND;
			return NULL;
		}
		if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
			return item->d_name;
	}
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == NULL)
		return B_BAD_VALUE;
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	status_t status;
	const char* name = next_name(data, &fDirData->dir, &status);
	if (name == NULL) {
		// At the end or on an error the entry is left unset, so no earlier result lingers in it.
		entry->Unset();
		return status;
	}
	return entry->SetTo(join_path(data->path, name).c_str(), traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	struct stat st;
	// The ref names the folder by device and inode. Reading them before the next name means that a
	// failure here does not skip an entry.
	if (fstat(data->fd, &st) != 0)
		return status_for_errno(errno);
	status_t status;
	const char* name = next_name(data, &fDirData->dir, &status);
	if (name == NULL)
		return status;
	// Built apart from the caller's ref, which is therefore unchanged on failure.
	entry_ref result(st.st_dev, st.st_ino, name);
	status = set_entry_ref_directory_path(&result, data->path.c_str());
	if (status != B_OK)
		return status;
	*ref = result;
	return B_OK;
}

status_t BDirectory::Rewind()
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	// Without a stream there is nothing to do, as next_name() starts a new one at the beginning.
	if (fDirData->dir != NULL)
		rewinddir(fDirData->dir);
	return B_OK;
}

// Counts by reading the whole folder, without "." and "..". The position goes back to the start,
// so a loop over the entries that calls this begins again.
int32 BDirectory::CountEntries()
{
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	Rewind();
	int32 count = 0;
	status_t status;
	while (next_name(data, &fDirData->dir, &status) != NULL)
		count++;
	Rewind();
	// Reaching the end is the normal way out; another status means the count is incomplete and is
	// returned in its place.
	return status == B_ENTRY_NOT_FOUND ? count : status;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == NULL)
		return B_BAD_VALUE;
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	std::string full = path[0] == '/' ? std::string(path) : join_path(data->path, path);
	std::string normalized;
	status_t status = normalize_path(full.c_str(), &normalized);
	if (status != B_OK)
		return status;
	// Makes one level: the parent must exist, and a name already taken is an error. The umask
	// limits the mode.
	if (mkdir(normalized.c_str(), 0777) != 0)
		return status_for_errno(errno);
	return dir != NULL ? dir->SetTo(normalized.c_str()) : B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (path == NULL)
		return B_BAD_VALUE;
	node_access::Data* data = node_access::Get(this);
	if (data->status != B_OK)
		return data->status;
	// An existing file is either refused or emptied, depending on failIfExists.
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	BFile local;
	// Without a file from the caller, a local one does the creating and is closed on return.
	BFile* target = file != NULL ? file : &local;
	return target->SetTo(this, path, mode);
}

BDirectory& BDirectory::operator=(const BDirectory& dir)
{
	if (this == &dir)
		return *this;
	BNode::operator=(dir);
	return *this;
}

// Makes the folder and its missing parents. Folders that exist already are fine, and those made
// before a failure stay.
status_t create_directory(const char* path, mode_t mode)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	std::string absolute;
	status_t status = B_OK;
	if (path[0] != '/') {
		char* cwd = getcwd(NULL, 0);
		if (cwd == NULL)
			return status_for_errno(errno);
		absolute = join_path(cwd, path);
		free(cwd);
	} else
		absolute = path;
	// The limit includes the closing zero byte, so a path of exactly that length is too long.
	if (absolute.size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;

	// Walk down making each missing folder; ".." is handled by the kernel.
	size_t position = 1;
	// For "/a/b" the prefixes are "/a" and "/a/b"; position then passes the length of 4 and the
	// loop ends.
	while (position <= absolute.size()) {
		size_t slash = absolute.find('/', position);
		if (slash == std::string::npos)
			slash = absolute.size();
		std::string prefix = absolute.substr(0, slash);
		position = slash + 1;
		// Skips the root, doubled slashes and a trailing slash, whose prefixes end in a slash.
		if (prefix.empty() || prefix.back() == '/')
			continue;
		// Trying first and checking afterwards also copes with another program making the same
		// folder at that moment.
		if (mkdir(prefix.c_str(), mode) == 0)
			continue;
		if (errno != EEXIST)
			return status_for_errno(errno);
		struct stat st;
		// stat() follows links, so a link to a folder can stand in for one.
		if (stat(prefix.c_str(), &st) != 0)
			return status_for_errno(errno);
		if (!S_ISDIR(st.st_mode))
			return B_NOT_A_DIRECTORY;
	}
	return status;
}
