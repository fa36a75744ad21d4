// A node of the file system and its attributes.
//
// Attributes are Linux extended attributes in the "user." namespace: the
// attribute "name" is the xattr "user.name". The MIME type attribute
// "BEOS:TYPE" is the freedesktop "user.mime_type", stored as plain text
// without its terminating NUL (reads give the text with one NUL added).
//
// Every other value is stored behind an 8-byte header that keeps its type:
//   bytes 0-3  0x00 'v' 'a' 't'   (the leading NUL keeps text from matching)
//   bytes 4-7  type code, big-endian
//   bytes 8-   the value
// B_RAW_TYPE values are stored bare, so a value another program wrote reads
// as B_RAW_TYPE (B_MIME_STRING_TYPE for "user.mime_type") and writes back
// byte for byte. A bare value that happens to begin with the header's magic
// is stored with a header so it cannot be mistaken for one.
#ifndef _NODE_H
#define _NODE_H

#include <sys/stat.h>

#include <Statable.h>
#include <StorageDefs.h>
#include <SupportDefs.h>

class BDirectory;
class BEntry;
class BString;
struct entry_ref;

struct attr_info {
	uint32 type;
	off_t size;
};

#define B_MIME_TYPE_ATTR "BEOS:TYPE"

class BNode : public BStatable
{
public:
	BNode();
	BNode(const entry_ref* ref);
	BNode(const BEntry* entry);
	BNode(const char* path);
	BNode(const BDirectory* dir, const char* path);
	BNode(const BNode& node);
	virtual ~BNode();

	status_t InitCheck() const;
	virtual status_t GetStat(struct stat* st) const;
	virtual status_t GetCreationTime(time_t* ctime) const;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	virtual void Unset();

	status_t Sync();

	// offset 0 replaces the value; a larger offset writes into it. Returns the
	// bytes written or an error (B_UNSUPPORTED where the file system keeps no
	// user attributes).
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                  size_t length);
	// The type argument is not checked, as on the platform. Returns the bytes
	// read (0 past the end) or B_ENTRY_NOT_FOUND for a missing attribute.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
	                 size_t length) const;
	status_t RemoveAttr(const char* name);
	status_t RenameAttr(const char* oldName, const char* newName);
	status_t GetAttrInfo(const char* name, struct attr_info* info) const;
	// buffer holds B_ATTR_NAME_LENGTH bytes; B_ENTRY_NOT_FOUND after the last.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();
	status_t WriteAttrString(const char* name, const BString* data);
	status_t ReadAttrString(const char* name, BString* result) const;

	BNode& operator=(const BNode& node);
	// Same node (device and inode).
	bool operator==(const BNode& node) const;
	bool operator!=(const BNode& node) const;

	// A new descriptor of the node for the caller to close, or an error.
	int Dup();

private:
	friend class BFile;
	friend class BDirectory;
	friend class BNodeInfo;
	friend struct node_access;

	struct Data;
	Data* fData;
};

#endif
