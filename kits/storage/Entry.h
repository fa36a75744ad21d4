// entry_ref names an entry by device, parent folder and leaf name; BEntry is
// a located entry (the leaf may be missing as long as its folder exists).
#ifndef _ENTRY_H
#define _ENTRY_H

#include <sys/stat.h>
#include <sys/types.h>

#include <Statable.h>
#include <StorageDefs.h>
#include <SupportDefs.h>

class BDirectory;
class BPath;

struct entry_ref {
	entry_ref();
	entry_ref(dev_t dev, ino_t dir, const char* name);
	entry_ref(const entry_ref& ref);
	~entry_ref();

	status_t set_name(const char* name);

	// Equal when device, folder and name are equal; the hidden path is not compared.
	bool operator==(const entry_ref& ref) const;
	bool operator!=(const entry_ref& ref) const;
	entry_ref& operator=(const entry_ref& ref);

	dev_t device;
	ino_t directory;
	char* name;

private:
	friend struct entry_ref_access;
	// Absolute path of the parent folder, so the ref can be resolved on Linux.
	char* fDirectoryPath;
};

// Fills *ref for path (absolute or relative to the working folder). The
// parent folder must exist; the leaf need not. "." and ".." are resolved.
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry : public BStatable
{
public:
	BEntry();
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const char* path, bool traverse = false);
	BEntry(const BEntry& entry);
	virtual ~BEntry();

	status_t InitCheck() const;
	bool Exists() const;
	// The leaf name, or NULL when not initialised.
	const char* Name() const;

	virtual status_t GetStat(struct stat* st) const;
	virtual status_t GetCreationTime(time_t* ctime) const;

	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	// buffer holds at least B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* buffer) const;

	// A relative path is taken inside the entry's folder. Without clobber an
	// existing target gives B_FILE_EXISTS.
	status_t Rename(const char* path, bool clobber = false);
	status_t MoveTo(BDirectory* dir, const char* path = NULL, bool clobber = false);
	// Removes a file, a link or an empty folder.
	status_t Remove();

	bool operator==(const BEntry& item) const;
	bool operator!=(const BEntry& item) const;
	BEntry& operator=(const BEntry& item);

private:
	struct Data;
	Data* fData;
};

#endif
