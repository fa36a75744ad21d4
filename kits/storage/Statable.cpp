/*
 * Answers questions about a node from a stat that the subclass's GetStat supplies. It is fetched
 * afresh for each call, so two calls in a row can see different states of the node. The type tests
 * turn a failed GetStat into false, while the field getters pass its error on through stat_field.
 */
#include <Statable.h>

BStatable::~BStatable() {}

bool BStatable::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

// Can be true only when GetStat describes the link itself; a stat that follows links reports their
// target.
bool BStatable::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

// *out is written only on success, so the caller's value survives an error.
template <typename T, typename F>
static status_t stat_field(const BStatable* statable, T* out, F field)
{
	if (out == NULL)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = statable->GetStat(&st);
	if (status != B_OK)
		return status;
	*out = field(st);
	return B_OK;
}

status_t BStatable::GetOwner(uid_t* owner) const
{
	return stat_field(this, owner, [](const struct stat& st) { return st.st_uid; });
}

status_t BStatable::GetGroup(gid_t* group) const
{
	return stat_field(this, group, [](const struct stat& st) { return st.st_gid; });
}

status_t BStatable::GetPermissions(mode_t* permissions) const
{
	// The mask drops the file type bits: 0100644 becomes 0644.
	return stat_field(this, permissions, [](const struct stat& st) { return st.st_mode & 07777; });
}

status_t BStatable::GetSize(off_t* size) const
{
	return stat_field(this, size, [](const struct stat& st) { return st.st_size; });
}

status_t BStatable::GetModificationTime(time_t* mtime) const
{
	return stat_field(this, mtime, [](const struct stat& st) { return st.st_mtime; });
}

status_t BStatable::GetCreationTime(time_t* ctime) const
{
	return stat_field(this, ctime, [](const struct stat& st) { return st.st_ctime; });
}

status_t BStatable::GetAccessTime(time_t* atime) const
{
	return stat_field(this, atime, [](const struct stat& st) { return st.st_atime; });
}
