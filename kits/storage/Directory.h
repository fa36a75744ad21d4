// A folder node: iteration over its entries and creation inside it.
#ifndef _DIRECTORY_H
#define _DIRECTORY_H

#include <Node.h>
#include <StorageDefs.h>

class BEntry;
class BFile;
struct entry_ref;

class BDirectory : public BNode
{
public:
	BDirectory();
	BDirectory(const BDirectory& dir);
	BDirectory(const entry_ref* ref);
	BDirectory(const BEntry* entry);
	BDirectory(const char* path);
	BDirectory(const BDirectory* dir, const char* path);
	virtual ~BDirectory();

	// A file gives B_NOT_A_DIRECTORY, a missing folder B_ENTRY_NOT_FOUND.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	virtual void Unset();

	status_t GetEntry(BEntry* entry) const;
	bool IsRootDirectory() const;

	// A relative path is looked up inside this folder.
	status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
	bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
	bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

	// The entries in file-system order without "." and ".."; B_ENTRY_NOT_FOUND
	// after the last one.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t GetNextRef(entry_ref* ref);
	status_t Rewind();
	// Counts from the start and leaves the iteration rewound.
	int32 CountEntries();

	status_t CreateDirectory(const char* path, BDirectory* dir);
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

	BDirectory& operator=(const BDirectory& dir);

private:
	struct DirData;
	DirData* fDirData;
};

// Makes path and every missing folder above it; B_OK if it exists already
// as a folder, B_NOT_A_DIRECTORY if something else is in the way.
status_t create_directory(const char* path, mode_t mode);

#endif
