// What can be asked of anything that has a stat: entries and nodes.
#ifndef _STATABLE_H
#define _STATABLE_H

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <SupportDefs.h>

class BStatable
{
public:
	virtual ~BStatable();

	virtual status_t GetStat(struct stat* st) const = 0;

	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetOwner(uid_t* owner) const;
	status_t GetGroup(gid_t* group) const;
	status_t GetPermissions(mode_t* permissions) const;
	virtual status_t GetSize(off_t* size) const;
	status_t GetModificationTime(time_t* mtime) const;
	// The birth time where the file system keeps one, else the status change time.
	virtual status_t GetCreationTime(time_t* ctime) const;
	status_t GetAccessTime(time_t* atime) const;
};

#endif
