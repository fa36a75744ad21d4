/*
 * Brings paths into one absolute form, takes them apart and joins them, and reads birth times.
 * normalize_path makes the path absolute, splits off the leaf, resolves the parent on disk and
 * joins the two again, so a symbolic link in the leaf position stays a link. Results are written
 * only on success.
 */
#include "StoragePrivate.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

status_t birth_time(int dirFd, const char* path, int flags, time_t* out)
{
	if (out == NULL)
		return B_BAD_VALUE;
	struct statx st;
	// statx succeeds even when there is no birth time to give; stx_mask tells which fields were
	// filled.
	if (statx(dirFd, path, flags, STATX_BTIME | STATX_CTIME, &st) != 0)
		return status_for_errno(errno);
	*out = (st.stx_mask & STATX_BTIME) != 0 ? time_t(st.stx_btime.tv_sec)
	                                        : time_t(st.stx_ctime.tv_sec);
	return B_OK;
}

std::string join_path(const std::string& dir, const char* leaf)
{
	if (dir.empty() || dir.back() == '/')
		return dir + leaf;
	return dir + "/" + leaf;
}

void split_path(const std::string& path, std::string* dir, std::string* leaf)
{
	if (path == "/") {
		*dir = "/";
		*leaf = ".";
		return;
	}
	// For "/a" the slash is at 0 and the folder would come out empty, hence the special case.
	size_t slash = path.rfind('/');
	*dir = slash == 0 ? std::string("/") : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

// Looks at the text only, so symbolic links among the parents go unnoticed.
bool path_needs_normalizing(const char* path)
{
	if (path[0] != '/')
		return true;
	size_t length = strlen(path);
	if (length > 1 && path[length - 1] == '/')
		return true;
	for (const char* p = path; *p != '\0'; p++) {
		if (p[0] != '/')
			continue;
		if (p[1] == '/')
			return true;
		// Dots count only as a whole component: "/a/./b" matches, "/a/.b" does not.
		if (p[1] == '.' && (p[2] == '/' || p[2] == '\0'))
			return true;
		if (p[1] == '.' && p[2] == '.' && (p[3] == '/' || p[3] == '\0'))
			return true;
	}
	return false;
}

static status_t real_path(const std::string& path, std::string* out)
{
	char* resolved = realpath(path.c_str(), NULL);
	if (resolved == NULL)
		return status_for_errno(errno);
	*out = resolved;
	free(resolved);
	return B_OK;
}

status_t normalize_path(const char* path, std::string* out)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;

	std::string absolute;
	if (path[0] != '/') {
		char* cwd = getcwd(NULL, 0);
		if (cwd == NULL)
			return status_for_errno(errno);
		absolute = join_path(cwd, path);
		free(cwd);
	} else
		absolute = path;

	// A trailing slash would leave split_path with an empty leaf; the size test keeps "/" itself.
	while (absolute.size() > 1 && absolute.back() == '/')
		absolute.pop_back();

	std::string dir, leaf;
	split_path(absolute, &dir, &leaf);
	std::string result;
	// These leaves name another folder, so the whole path is resolved. "/" comes here too, as its
	// leaf is ".".
	if (leaf == "." || leaf == "..") {
		status_t status = real_path(absolute, &result);
		if (status != B_OK)
			return status;
	} else {
		if (leaf.size() >= B_FILE_NAME_LENGTH)
			return B_NAME_TOO_LONG;
		std::string parent;
		status_t status = real_path(dir, &parent);
		if (status != B_OK)
			return status;
		// realpath also accepts a regular file, which cannot be a parent.
		struct stat st;
		if (stat(parent.c_str(), &st) != 0)
			return status_for_errno(errno);
		if (!S_ISDIR(st.st_mode))
			return B_NOT_A_DIRECTORY;
		result = join_path(parent, leaf.c_str());
	}
	if (result.size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	*out = result;
	return B_OK;
}
