// An absolute path name. Relative paths and paths holding ".", "..", "//"
// or a trailing "/" are always normalised, which needs the parent folder to
// exist; other paths are kept as given unless normalize is asked for.
#ifndef _PATH_H
#define _PATH_H

#include <SupportDefs.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath
{
public:
	BPath();
	BPath(const BPath& path);
	BPath(const entry_ref* ref);
	BPath(const BEntry* entry);
	BPath(const char* dir, const char* leaf = NULL, bool normalize = false);
	BPath(const BDirectory* dir, const char* leaf = NULL, bool normalize = false);
	~BPath();

	status_t InitCheck() const;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
	status_t SetTo(const BDirectory* dir, const char* leaf = NULL, bool normalize = false);
	void Unset();

	// Adds a relative path below this one.
	status_t Append(const char* path, bool normalize = false);

	// NULL when not initialised.
	const char* Path() const;
	const char* Leaf() const;
	// B_ENTRY_NOT_FOUND for "/".
	status_t GetParent(BPath* path) const;

	bool operator==(const BPath& item) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& item) const;
	bool operator!=(const char* path) const;
	BPath& operator=(const BPath& item);
	BPath& operator=(const char* path);

private:
	struct Data;
	Data* fData;
};

#endif
