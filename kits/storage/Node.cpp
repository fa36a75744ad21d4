/*
 * Implements BNode, an open descriptor with its path and status, and typed attributes kept in the
 * file's extended attributes. The SetTo forms clear the old state and reduce their argument to a
 * path, which SetTo(const char*) opens and gives to node_access::Adopt. Attribute calls turn the
 * caller's name into a key with xattr_name, reach the file through the x_ wrappers, and convert
 * between stored bytes and type plus value with decode_value and encode_value. The list of
 * attribute names is cached in fData between calls of GetNextAttrName.
 */
#include <Node.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include <Directory.h>
#include <Entry.h>
#include <EntryRefPrivate.h>
#include <String.h>
#include <TypeConstants.h>

#include "StoragePrivate.h"

static const char kTypeMagic[4] = {'\0', 'v', 'a', 't'};
// Four magic bytes and a type code of four bytes, highest byte first. The value starts right
// behind them.
static const size_t kHeaderSize = 8;
static const char kMimeXattr[] = "user.mime_type";

// Takes over ownership of fd, which Unset or the destructor closes later. The old descriptor is
// closed first. path must not refer to the node's own fData->path, because Unset clears that
// before it is copied here.
void node_access::Adopt(BNode* node, int fd, const std::string& path, bool pathOnly)
{
	node->Unset();
	node->fData->fd = fd;
	node->fData->path = path;
	node->fData->pathOnly = pathOnly;
	node->fData->status = B_OK;
}

// #pragma mark - xattr access

static bool is_mime_attr(const char* name)
{
	return strcmp(name, B_MIME_TYPE_ATTR) == 0;
}

// Turns a caller's name into the key on disk: "foo" becomes "user.foo", while the type attribute
// gets its own fixed key. The name is checked against the attribute limit as given, and against
// the system's limit with the 5 bytes of the prefix added.
static status_t xattr_name(const char* name, std::string* out)
{
	if (name == NULL || name[0] == '\0')
		return B_BAD_VALUE;
	if (strlen(name) >= B_ATTR_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	*out = is_mime_attr(name) ? std::string(kMimeXattr) : std::string("user.") + name;
	if (out->size() > XATTR_NAME_MAX)
		return B_NAME_TOO_LONG;
	return B_OK;
}

static std::string proc_path(const node_access::Data* data)
{
	// The kernel resolves this link to the object that is open on the descriptor, so it still
	// works after the file has been renamed.
	return "/proc/self/fd/" + std::to_string(data->fd);
}

static ssize_t x_get(const node_access::Data* data, const char* name, void* buffer, size_t size)
{
	// A descriptor opened with O_PATH is refused by the f...xattr calls with EBADF, so the
	// wrappers go through the /proc link for those nodes.
	if (data->pathOnly)
		return getxattr(proc_path(data).c_str(), name, buffer, size);
	return fgetxattr(data->fd, name, buffer, size);
}

static int x_set(const node_access::Data* data, const char* name, const void* buffer, size_t size)
{
	if (data->pathOnly)
		return setxattr(proc_path(data).c_str(), name, buffer, size, 0);
	// Flags of 0 create the attribute or replace an existing one.
	return fsetxattr(data->fd, name, buffer, size, 0);
}

static int x_remove(const node_access::Data* data, const char* name)
{
	if (data->pathOnly)
		return removexattr(proc_path(data).c_str(), name);
	return fremovexattr(data->fd, name);
}

static ssize_t x_list(const node_access::Data* data, char* buffer, size_t size)
{
	if (data->pathOnly)
		return listxattr(proc_path(data).c_str(), buffer, size);
	return flistxattr(data->fd, buffer, size);
}

static status_t xattr_status(int error)
{
	if (error == ENODATA)
		return B_ENTRY_NOT_FOUND;
	if (error == EOPNOTSUPP || error == ENOTSUP)
		return B_UNSUPPORTED;
	if (error == ERANGE)
		return B_NAME_TOO_LONG;
	return status_for_errno(error);
}

// The stored bytes of an xattr, read whole.
static status_t read_xattr(const node_access::Data* data, const std::string& name, std::string* out)
{
	for (int attempt = 0; attempt < 8; attempt++) {
		ssize_t size = x_get(data, name.c_str(), NULL, 0);
		if (size < 0)
			return xattr_status(errno);
		// The extra byte keeps the size above 0 for an empty value. With a size of 0 the second
		// call would be another query for the length instead of a read.
		out->resize(size_t(size) + 1);
		ssize_t got = x_get(data, name.c_str(), out->data(), out->size());
		if (got >= 0) {
			out->resize(size_t(got));
			return B_OK;
		}
		// ERANGE: the value grew between the two calls.
		if (errno != ERANGE)
			return xattr_status(errno);
	}
	// The value outgrew the buffer in all eight attempts.
	return B_BUSY;
}

// Splits stored bytes into type and value (see Node.h for the layout).
static void decode_value(const std::string& name, std::string* bytes, type_code* type)
{
	if (name == kMimeXattr) {
		*type = B_MIME_STRING_TYPE;
		// The type is stored as plain text without a NUL, and callers get it as a C string: 10
		// bytes of "text/plain" are reported as 11.
		bytes->push_back('\0');
		return;
	}
	// Stored bytes 43 53 54 52 (hex) after the magic give the type 0x43535452. Exactly 8 bytes are
	// a typed but empty value. Bytes without the magic, such as those written by other programs,
	// are passed on whole as B_RAW_TYPE.
	if (bytes->size() >= kHeaderSize && memcmp(bytes->data(), kTypeMagic, 4) == 0) {
		const uint8* p = (const uint8*)bytes->data() + 4;
		*type = (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
		bytes->erase(0, kHeaderSize);
		return;
	}
	*type = B_RAW_TYPE;
}

// An attribute's value and type, looked up by the name callers use.
static status_t read_attr(const node_access::Data* data, const char* name, std::string* value,
                          type_code* type)
{
	std::string key;
	status_t status = xattr_name(name, &key);
	if (status != B_OK)
		return status;
	status = read_xattr(data, key, value);
	if (status != B_OK)
		return status;
	decode_value(key, value, type);
	return B_OK;
}

static std::string encode_value(const std::string& name, type_code type, const std::string& value)
{
	if (name == kMimeXattr) {
		// Undoes the NUL that decode_value adds; one NUL at most is dropped.
		if (!value.empty() && value.back() == '\0')
			return value.substr(0, value.size() - 1);
		return value;
	}
	// Raw data is stored without a header, unless it begins like a header itself. It then gets a
	// real one, because decode_value would otherwise strip its first 8 bytes and report a wrong
	// type.
	bool looksTyped = value.size() >= kHeaderSize && memcmp(value.data(), kTypeMagic, 4) == 0;
	if (type == B_RAW_TYPE && !looksTyped)
		return value;
	std::string stored(kTypeMagic, 4);
	stored.push_back(char(type >> 24));
	stored.push_back(char(type >> 16));
	stored.push_back(char(type >> 8));
	stored.push_back(char(type));
	return stored + value;
}

// #pragma mark - BNode

BNode::BNode() : fData(new Data) {}

BNode::BNode(const entry_ref* ref) : fData(new Data)
{
	SetTo(ref);
}

BNode::BNode(const BEntry* entry) : fData(new Data)
{
	SetTo(entry);
}

BNode::BNode(const char* path) : fData(new Data)
{
	SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path) : fData(new Data)
{
	SetTo(dir, path);
}

// Starts with its own Data and leaves the rest to the assignment, so the two nodes never share a
// descriptor number.
BNode::BNode(const BNode& node) : BStatable(), fData(new Data)
{
	*this = node;
}

BNode::~BNode()
{
	if (fData->fd >= 0)
		close(fData->fd);
	delete fData;
}

status_t BNode::InitCheck() const
{
	return fData->status;
}

status_t BNode::GetStat(struct stat* st) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (st == NULL)
		return B_BAD_VALUE;
	if (fstat(fData->fd, st) != 0)
		return status_for_errno(errno);
	return B_OK;
}

status_t BNode::GetCreationTime(time_t* ctime) const
{
	if (fData->status != B_OK)
		return fData->status;
	// The empty path with AT_EMPTY_PATH asks about the open descriptor itself, so the node's path
	// is not looked up again.
	return birth_time(fData->fd, "", AT_EMPTY_PATH, ctime);
}

status_t BNode::SetTo(const char* path)
{
	Unset();
	if (path == NULL)
		return fData->status = B_BAD_VALUE;
	std::string normalized;
	status_t status = normalize_path(path, &normalized);
	if (status != B_OK)
		return fData->status = status;
	// Non-blocking so a FIFO does not hang the open.
	int fd = open(normalized.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	bool pathOnly = false;
	// A node that may not be read can still be opened with O_PATH, which needs no read permission
	// on the file. pathOnly records this for the attribute wrappers and Sync.
	if (fd < 0 && (errno == EACCES || errno == EPERM)) {
		fd = open(normalized.c_str(), O_PATH | O_CLOEXEC);
		pathOnly = true;
	}
	if (fd < 0)
		return fData->status = status_for_errno(errno);
	node_access::Adopt(this, fd, normalized, pathOnly);
	return B_OK;
}

status_t BNode::SetTo(const entry_ref* ref)
{
	// Unset leaves B_NO_INIT behind, and each failure below replaces it with its own reason, so
	// InitCheck tells why the node isn't usable.
	Unset();
	if (ref == NULL)
		return fData->status = B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_full_path(*ref, &path);
	if (status != B_OK)
		return fData->status = status;
	return SetTo(path.c_str());
}

status_t BNode::SetTo(const BEntry* entry)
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

status_t BNode::SetTo(const BDirectory* dir, const char* path)
{
	Unset();
	if (dir == NULL || path == NULL)
		return fData->status = B_BAD_VALUE;
	// An absolute path doesn't depend on dir, so the status of dir is not looked at; dir must
	// still not be NULL.
	if (path[0] == '/')
		return SetTo(path);
	if (dir->fData->status != B_OK)
		return fData->status = B_BAD_VALUE;
	return SetTo(join_path(dir->fData->path, path).c_str());
}

void BNode::Unset()
{
	if (fData->fd >= 0)
		close(fData->fd);
	fData->fd = -1;
	fData->pathOnly = false;
	fData->path.clear();
	fData->status = B_NO_INIT;
	// The cached names belong to the old file and must go with it, or GetNextAttrName would carry
	// on with them for the next one.
	fData->attrNames.clear();
	fData->attrIndex = 0;
	fData->attrsListed = false;
}

status_t BNode::Sync()
{
	if (fData->status != B_OK)
		return fData->status;
	// fsync doesn't work on an O_PATH descriptor, so such a node is skipped. EINVAL comes from
	// objects that can't be synced, such as FIFOs, and counts as success.
	if (!fData->pathOnly && fsync(fData->fd) != 0 && errno != EINVAL && errno != EBADF)
		return status_for_errno(errno);
	return B_OK;
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
	if (fData->status != B_OK)
		return fData->status;
	if (offset < 0 || (buffer == NULL && length > 0))
		return B_BAD_VALUE;
	std::string key;
	status_t status = xattr_name(name, &key);
	if (status != B_OK)
		return status;

	std::string value;
	// An extended attribute can't be written in part, so a write at an offset reads the old value,
	// changes it and stores it whole. At offset 0 the old value is not read, and the new bytes
	// replace it completely. The type passed in replaces the stored one in both cases.
	if (offset > 0) {
		std::string old;
		status = read_xattr(fData, key, &old);
		if (status == B_OK) {
			type_code oldType;
			decode_value(key, &old, &oldType);
			// decode_value has added a NUL that isn't on disk; it must go before the bytes are
			// changed, or it could end up inside the value.
			if (key == kMimeXattr)
				old.pop_back();
			value = old;
		} else if (status != B_ENTRY_NOT_FOUND)
			return status;
		// Tested before the resize, so a huge offset is refused without allocating that much
		// memory.
		if (uint64(offset) > XATTR_SIZE_MAX)
			return B_DEVICE_FULL;
		// A gap is filled with zeros: writing at offset 5 into 3 old bytes adds two. This also
		// guarantees that offset is within the string for replace.
		if (value.size() < size_t(offset))
			value.resize(size_t(offset), '\0');
	}
	// Overwrites what is there and appends the rest. "XY" at offset 2 turns "abcdef" into
	// "abXYef"; "XYZ" at offset 5 replaces the "f" and gives "abcdeXYZ".
	value.replace(size_t(offset), std::min(length, value.size() - size_t(offset)),
	              buffer != NULL ? (const char*)buffer : "", length);
	std::string stored = encode_value(key, type, value);
	if (x_set(fData, key.c_str(), stored.data(), stored.size()) != 0)
		return xattr_status(errno);
	// Counts the caller's bytes, without the header.
	return ssize_t(length);
}

ssize_t BNode::ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                        size_t length) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (offset < 0 || (buffer == NULL && length > 0))
		return B_BAD_VALUE;
	std::string value;
	type_code storedType;
	status_t status = read_attr(fData, name, &value, &storedType);
	if (status != B_OK)
		return status;
	// A read at or behind the end gives 0 bytes and no error. The test also keeps the subtraction
	// below from wrapping around.
	if (uint64(offset) >= value.size())
		return 0;
	// A value of 10 bytes read at offset 8 with a length of 5 gives 2 bytes.
	size_t count = std::min(length, value.size() - size_t(offset));
	memcpy(buffer, value.data() + offset, count);
	return ssize_t(count);
}

status_t BNode::RemoveAttr(const char* name)
{
	if (fData->status != B_OK)
		return fData->status;
	std::string key;
	status_t status = xattr_name(name, &key);
	if (status != B_OK)
		return status;
	if (x_remove(fData, key.c_str()) != 0)
		return xattr_status(errno);
	return B_OK;
}

status_t BNode::RenameAttr(const char* oldName, const char* newName)
{
	if (fData->status != B_OK)
		return fData->status;
	std::string oldKey, newKey;
	status_t status = xattr_name(oldName, &oldKey);
	if (status == B_OK)
		status = xattr_name(newName, &newKey);
	if (status != B_OK)
		return status;
	// Without this return the attribute would be written under its own key and then removed.
	if (oldKey == newKey)
		return B_OK;
	std::string stored;
	status = read_xattr(fData, oldKey, &stored);
	if (status != B_OK)
		return status;
	// Re-encode when moving to or from the plain-text type attribute.
	if (oldKey == kMimeXattr || newKey == kMimeXattr) {
		type_code type;
		decode_value(oldKey, &stored, &type);
		// Moving the type attribute to another name adds a header and keeps the NUL; the other way
		// round the header and one final NUL are dropped. In other cases the stored bytes can be
		// moved as they are.
		stored = encode_value(newKey, type, stored);
	}
	// The new name is written before the old one is removed, so a failure in between leaves two
	// copies and not none. An existing attribute under the new name is replaced.
	if (x_set(fData, newKey.c_str(), stored.data(), stored.size()) != 0)
		return xattr_status(errno);
	if (x_remove(fData, oldKey.c_str()) != 0)
		return xattr_status(errno);
	return B_OK;
}

status_t BNode::GetAttrInfo(const char* name, struct attr_info* info) const
{
	if (fData->status != B_OK)
		return fData->status;
	if (info == NULL)
		return B_BAD_VALUE;
	std::string value;
	type_code type;
	status_t status = read_attr(fData, name, &value, &type);
	if (status != B_OK)
		return status;
	info->type = type;
	// The size is that of the decoded value: no header, and for the type attribute including the
	// NUL, so it matches what ReadAttr can return.
	info->size = off_t(value.size());
	return B_OK;
}

status_t BNode::GetNextAttrName(char* buffer)
{
	if (fData->status != B_OK)
		return fData->status;
	if (buffer == NULL)
		return B_BAD_VALUE;
	// The names are read once and then handed out one per call. Attributes added or removed in the
	// meantime don't show until RewindAttrs or a new SetTo.
	if (!fData->attrsListed) {
		std::string list;
		for (int attempt = 0;; attempt++) {
			ssize_t size = x_list(fData, NULL, 0);
			if (size < 0) {
				// A file system without extended attributes counts as having none, so the caller
				// simply reaches the end of the list.
				if (errno == EOPNOTSUPP || errno == ENOTSUP) {
					size = 0;
					list.clear();
					break;
				}
				return status_for_errno(errno);
			}
			// As in read_xattr, one byte more than reported, so that an empty list is not taken
			// for a query.
			list.resize(size_t(size) + 1);
			ssize_t got = x_list(fData, list.data(), list.size());
			if (got >= 0) {
				list.resize(size_t(got));
				break;
			}
			// ERANGE means that the list grew between the two calls; it is tried again up to eight
			// times.
			if (errno != ERANGE || attempt >= 8)
				return status_for_errno(errno);
		}
		fData->attrNames.clear();
		for (size_t start = 0; start < list.size();) {
			size_t end = list.find('\0', start);
			if (end == std::string::npos)
				end = list.size();
			std::string key = list.substr(start, end - start);
			start = end + 1;
			// Keys are turned back into the names callers use. Other namespaces, such as
			// "security.", are left out, and so is a bare "user." with nothing behind it.
			if (key == kMimeXattr)
				fData->attrNames.push_back(B_MIME_TYPE_ATTR);
			else if (key.compare(0, 5, "user.") == 0 && key.size() > 5)
				fData->attrNames.push_back(key.substr(5));
		}
		fData->attrIndex = 0;
		fData->attrsListed = true;
	}
	if (fData->attrIndex >= fData->attrNames.size())
		return B_ENTRY_NOT_FOUND;
	// buffer must hold B_ATTR_NAME_LENGTH bytes.
	snprintf(buffer, B_ATTR_NAME_LENGTH, "%s", fData->attrNames[fData->attrIndex++].c_str());
	return B_OK;
}

status_t BNode::RewindAttrs()
{
	if (fData->status != B_OK)
		return fData->status;
	fData->attrsListed = false;
	fData->attrNames.clear();
	fData->attrIndex = 0;
	return B_OK;
}

status_t BNode::WriteAttrString(const char* name, const BString* data)
{
	if (data == NULL)
		return B_BAD_VALUE;
	// The + 1 stores the final NUL as part of the value.
	ssize_t written = WriteAttr(name, B_STRING_TYPE, 0, data->String(), data->Length() + 1);
	return written < 0 ? status_t(written) : B_OK;
}

status_t BNode::ReadAttrString(const char* name, BString* result) const
{
	if (result == NULL)
		return B_BAD_VALUE;
	attr_info info;
	status_t status = GetAttrInfo(name, &info);
	if (status != B_OK)
		return status;
	std::string value(size_t(info.size), '\0');
	ssize_t got = ReadAttr(name, info.type, 0, value.data(), value.size());
	if (got < 0)
		return status_t(got);
	// The text ends at the first NUL, or at the last byte read if there is none, so values written
	// without a NUL work too.
	value.resize(strnlen(value.data(), size_t(got)));
	result->SetTo(value.c_str());
	return B_OK;
}

BNode& BNode::operator=(const BNode& node)
{
	if (this == &node)
		return *this;
	Unset();
	if (node.fData->status != B_OK) {
		// Copying a node that failed to open copies its error as well.
		fData->status = node.fData->status;
		return *this;
	}
	// The duplicate is a descriptor of its own, so each node closes its own one. Both still share
	// one open file and with it the read position.
	int fd = fcntl(node.fData->fd, F_DUPFD_CLOEXEC, 0);
	if (fd < 0) {
		fData->status = status_for_errno(errno);
		return *this;
	}
	node_access::Adopt(this, fd, node.fData->path, node.fData->pathOnly);
	return *this;
}

bool BNode::operator==(const BNode& node) const
{
	struct stat a, b;
	// Two nodes that aren't initialised are equal. If one is and the other isn't, or fstat fails
	// on an open one, they differ.
	if (GetStat(&a) != B_OK || node.GetStat(&b) != B_OK)
		return fData->status != B_OK && node.fData->status != B_OK;
	// Device and inode together identify the file, so two hard links or two paths to the same file
	// compare equal.
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool BNode::operator!=(const BNode& node) const
{
	return !(*this == node);
}

// The caller owns the descriptor returned and has to close it. Errors come back as the status code
// in place of a descriptor.
int BNode::Dup()
{
	if (fData->status != B_OK)
		return fData->status;
	int fd = fcntl(fData->fd, F_DUPFD_CLOEXEC, 0);
	return fd < 0 ? status_for_errno(errno) : fd;
}
