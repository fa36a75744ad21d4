// Shared helpers of the storage kit's sources; not for use outside the kits.
#ifndef _STORAGE_PRIVATE_H
#define _STORAGE_PRIVATE_H

#include <string>
#include <vector>

#include <ErrnoStatus.h>
#include <Node.h>
#include <SupportDefs.h>

// An absolute path without ".", "..", "//" or a trailing "/": the parent is
// resolved on disk (it must exist, symbolic links in it are followed); the
// leaf is kept unless it is "." or "..". Checks the platform's name limits.
status_t normalize_path(const char* path, std::string* out);
// Whether SetTo must normalise path even when not asked to.
bool path_needs_normalizing(const char* path);
// The birth time of path (relative to dirFd) by statx, else its ctime.
status_t birth_time(int dirFd, const char* path, int flags, time_t* out);
// "dir/leaf" without doubling the slash after "/".
std::string join_path(const std::string& dir, const char* leaf);
// Splits an absolute normalised path; "/" gives "/" and ".".
void split_path(const std::string& path, std::string* dir, std::string* leaf);

struct BNode::Data {
	int fd = -1;
	// O_PATH descriptors (nodes we may not read) reach their xattrs by path.
	bool pathOnly = false;
	std::string path;
	status_t status = B_NO_INIT;
	std::vector<std::string> attrNames;
	size_t attrIndex = 0;
	bool attrsListed = false;
};

struct node_access {
	typedef BNode::Data Data;
	static Data* Get(const BNode* node) { return node->fData; }
	// Takes ownership of fd; the node is left initialised with it.
	static void Adopt(BNode* node, int fd, const std::string& path, bool pathOnly);
};

#endif
