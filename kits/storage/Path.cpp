/*
 * Keeps a path as text together with the status of the last attempt to set it. The SetTo overloads
 * turn their argument into text: a directory goes through its entry, and an entry through its ref.
 * A failed SetTo leaves the string empty and the error in the status, and Path and Leaf return
 * NULL while that status is not B_OK. Append and GetParent build on a path that is already set.
 */
#include <Path.h>

#include <string.h>

#include <string>

#include <Directory.h>
#include <Entry.h>
#include <EntryRefPrivate.h>

#include "StoragePrivate.h"

struct BPath::Data {
	std::string path;
	status_t status = B_NO_INIT;
};

BPath::BPath() : fData(new Data) {}

BPath::BPath(const BPath& path) : fData(new Data(*path.fData)) {}

BPath::BPath(const entry_ref* ref) : fData(new Data)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry) : fData(new Data)
{
	SetTo(entry);
}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : fData(new Data)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) : fData(new Data)
{
	SetTo(dir, leaf, normalize);
}

BPath::~BPath()
{
	delete fData;
}

status_t BPath::InitCheck() const
{
	return fData->status;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == NULL)
		return fData->status = B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_full_path(*ref, &path);
	if (status != B_OK)
		return fData->status = status;
	fData->path = path;
	return fData->status = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == NULL)
		return fData->status = B_BAD_VALUE;
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return fData->status = status;
	return SetTo(&ref);
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (path == NULL || path[0] == '\0') {
		Unset();
		return fData->status = B_BAD_VALUE;
	}
	if (leaf != NULL && leaf[0] == '/') {
		Unset();
		return fData->status = B_BAD_VALUE;
	}
	// path may point into our own string (Append).
	std::string full = path;
	// A NULL or empty leaf adds nothing. The joined text is complete before Unset clears the
	// member, so both arguments may point into it.
	if (leaf != NULL && leaf[0] != '\0')
		full = join_path(full, leaf);
	Unset();

	// Text that needs normalizing is normalized even when the caller did not ask. The length limit
	// in the other branch counts the terminating NUL, hence >= and not >.
	if (normalize || path_needs_normalizing(full.c_str())) {
		std::string normalized;
		status_t status = normalize_path(full.c_str(), &normalized);
		if (status != B_OK)
			return fData->status = status;
		full = normalized;
	} else if (full.size() >= B_PATH_NAME_LENGTH)
		return fData->status = B_NAME_TOO_LONG;
	fData->path = full;
	return fData->status = B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
	Unset();
	if (dir == NULL)
		return fData->status = B_BAD_VALUE;
	BEntry entry;
	status_t status = dir->GetEntry(&entry);
	if (status != B_OK)
		return fData->status = status;
	BPath path(&entry);
	if (path.InitCheck() != B_OK)
		return fData->status = path.InitCheck();
	return SetTo(path.Path(), leaf, normalize);
}

void BPath::Unset()
{
	fData->path.clear();
	fData->status = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fData->status != B_OK)
		return fData->status;
	if (path == NULL || path[0] == '/')
		return B_BAD_VALUE;
	// Copied because SetTo clears the member even when it fails, and the old text is needed to
	// restore it.
	std::string base = fData->path;
	status_t status = SetTo(base.c_str(), path, normalize);
	if (status != B_OK) {
		// A failed append leaves the path as it was.
		fData->path = base;
		fData->status = B_OK;
	}
	return status;
}

const char* BPath::Path() const
{
	return fData->status == B_OK ? fData->path.c_str() : NULL;
}

const char* BPath::Leaf() const
{
	if (fData->status != B_OK)
		return NULL;
	// For "/boot/home" the last slash is at 5, so the result starts at 6, "home". For "/" it is
	// the empty string, not NULL. The pointer goes into this object's string and lasts until the
	// path changes.
	return fData->path.c_str() + fData->path.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* path) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (path == NULL)
		return B_BAD_VALUE;
	if (fData->path == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fData->path.rfind('/');
	// "/boot/home" has its last slash at 5 and gives "/boot". "/boot" has it at 0, where substr
	// would give an empty string, so the root is named outright. The parent is a separate string,
	// made before path is cleared, so path may be this same object.
	std::string parent = slash == 0 ? std::string("/") : fData->path.substr(0, slash);
	path->Unset();
	path->fData->path = parent;
	path->fData->status = B_OK;
	return B_OK;
}

bool BPath::operator==(const BPath& item) const
{
	return *this == item.Path();
}

bool BPath::operator==(const char* path) const
{
	const char* mine = Path();
	// Two uninitialised paths compare equal, whatever errors they hold, and an uninitialised path
	// equals NULL.
	if (mine == NULL || path == NULL)
		return mine == path;
	return strcmp(mine, path) == 0;
}

bool BPath::operator!=(const BPath& item) const
{
	return !(*this == item);
}

bool BPath::operator!=(const char* path) const
{
	return !(*this == path);
}

BPath& BPath::operator=(const BPath& item)
{
	if (this != &item)
		*fData = *item.fData;
	return *this;
}

BPath& BPath::operator=(const char* path)
{
	if (path == NULL)
		Unset();
	else
		SetTo(path);
	return *this;
}
