/*
 * Replaces a file in one step: the new content is written to a temporary file in the target's
 * folder and takes the target's name once it is complete. SetTo() opens that folder and the
 * temporary, Write() appends to it, and Commit(), CommitNew() or Park() gives it a name. The
 * temporary is either unnamed (fUnnamed) or known by fTemporary, and the finishing calls treat the
 * two differently. Discard() drops the work at any point, leaving the target as it was.
 */
#include "AtomicFile.h"

#include <Errors.h>
#include <ErrnoStatus.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace BPrivate
{

namespace
{

// Call it before any cleanup: closing or unlinking may change errno, which is why callers save the
// status ahead of Discard().
status_t last_error()
{
	return status_for_errno(errno);
}

// "a/b" gives "a" and "b", "b" gives "." and "b", and "/b" gives "/" and "b". A path ending in a
// slash gives an empty leaf, which SetTo() refuses.
void split(const std::string& path, std::string* folder, std::string* leaf)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos) {
		*folder = ".";
		*leaf = path;
		return;
	}
	*folder = slash == 0 ? "/" : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

// Tells apart the temporaries of one process, while the process id tells processes apart. Just the
// uniqueness matters, so relaxed order is enough.
std::atomic<unsigned> sCounter{0};

} // namespace

AtomicFile::AtomicFile()
    : fTargetDir(-1), fFD(-1), fUnnamed(false), fHadOld(false), fFlush(true), fOldMode(0)
{
}

AtomicFile::~AtomicFile()
{
	Discard();
}

// Follows links in the last part of the path. A name that cannot be examined, such as a missing
// one, counts as the end, so a dangling link yields the file it points to. The path and out may be
// the same string, because the work is done on a copy.
status_t AtomicFile::ResolveLinks(int folderFD, const std::string& path, std::string* out)
{
	std::string current = path;
	// Forty links in a row still resolve, as the last round finds the file; a forty-first gives
	// B_LINK_LIMIT.
	for (int hops = 0; hops <= 40; hops++) {
		struct stat st;
		if (fstatat(folderFD, current.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
		    !S_ISLNK(st.st_mode)) {
			*out = current;
			return B_OK;
		}
		char buffer[4096];
		ssize_t length = readlinkat(folderFD, current.c_str(), buffer, sizeof(buffer));
		if (length < 0)
			return last_error();
		// readlinkat() cuts long targets without notice, so a full buffer is taken as cut.
		if (length == 0 || size_t(length) >= sizeof(buffer))
			return B_BAD_VALUE;
		std::string target(buffer, size_t(length));
		size_t slash = current.rfind('/');
		// A relative target counts from the link's own folder: "docs/a" pointing to "b" becomes
		// "docs/b".
		if (target[0] != '/' && slash != std::string::npos)
			target = current.substr(0, slash + 1) + target;
		current = target;
	}
	return B_LINK_LIMIT;
}

status_t AtomicFile::SetTo(int folderFD, const char* path, uint32 flags, mode_t mode)
{
	Discard();
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	fFlush = (flags & B_NO_FLUSH) == 0;
	fTarget = path;
	while (fTarget.size() > 1 && fTarget.back() == '/')
		fTarget.pop_back();
	if ((flags & B_WRITE_THROUGH_LINKS) != 0) {
		status_t status = ResolveLinks(folderFD, fTarget, &fTarget);
		if (status != B_OK)
			return status;
	}
	std::string folder;
	split(fTarget, &folder, &fLeaf);
	if (fLeaf.empty() || fLeaf == "." || fLeaf == "..")
		return B_BAD_VALUE;

	struct stat old;
	fHadOld = fstatat(folderFD, fTarget.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
	if (fHadOld && S_ISDIR(old.st_mode))
		return B_IS_A_DIRECTORY;
	// Only a plain file hands its mode on; a link or device in the way is just replaced.
	fHadOld = fHadOld && S_ISREG(old.st_mode);
	// The permission, set-id and sticky bits are kept: 0100640 becomes 0640.
	fOldMode = fHadOld ? old.st_mode & 07777 : 0;

	// The folder stays open so that later links and renames reach the same folder even if its path
	// changes meanwhile.
	fTargetDir = openat(folderFD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fTargetDir < 0)
		return last_error();

	// An unnamed file: a crash before Commit leaves nothing behind.
	if ((flags & B_NAMED_TEMPORARY) == 0) {
		// These three errors mean that unnamed files are not supported here, so a named one is
		// tried below; other errors are final.
		fFD = openat(fTargetDir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
		if (fFD >= 0)
			fUnnamed = true;
		else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
			status_t status = last_error();
			Discard();
			return status;
		}
	}
	if (fFD < 0) {
		status_t status = OpenNamed(mode);
		if (status != B_OK) {
			Discard();
			return status;
		}
	}
	// The mode given at creation is cut by the umask; fchmod() sets the old file's mode exactly.
	if (fHadOld && fchmod(fFD, fOldMode) != 0) {
		status_t status = last_error();
		Discard();
		return status;
	}
	return B_OK;
}

std::string AtomicFile::UniqueName()
{
	// Recognisable as the remains of an interrupted save, should one be left.
	return "." + fLeaf + ".partial-" + std::to_string(getpid()) + "-" +
	       std::to_string(sCounter.fetch_add(1, std::memory_order_relaxed));
}

status_t AtomicFile::OpenNamed(mode_t mode)
{
	for (int attempt = 0; attempt < 100; attempt++) {
		std::string name = UniqueName();
		// O_EXCL refuses an existing name, so another file is not opened by mistake; the next
		// round then tries a new number.
		fFD = openat(fTargetDir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
		             mode);
		if (fFD >= 0) {
			fTemporary = name;
			return B_OK;
		}
		if (errno != EEXIST)
			return last_error();
	}
	return B_FILE_EXISTS;
}

// Loops because write() may take just part of the data or be interrupted by a signal.
status_t AtomicFile::Write(const void* data, size_t size)
{
	if (fFD < 0)
		return B_NO_INIT;
	const char* p = static_cast<const char*>(data);
	while (size > 0) {
		ssize_t written = write(fFD, p, size);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return last_error();
		}
		p += written;
		size -= size_t(written);
	}
	return B_OK;
}

// Gives the unnamed file a name in the target's folder.
status_t AtomicFile::LinkTo(const std::string& name)
{
	char self[64];
	snprintf(self, sizeof(self), "/proc/self/fd/%d", fFD);
	// The entry in /proc is a link, so it must be followed to name the file rather than the entry.
	if (linkat(AT_FDCWD, self, fTargetDir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
		return B_OK;
	int error = errno;
	if (error == EEXIST)
		return B_FILE_EXISTS;
	// Without /proc, the descriptor itself (which needs a privilege).
	if (linkat(fFD, "", fTargetDir, name.c_str(), AT_EMPTY_PATH) == 0)
		return B_OK;
	// The first error is reported, unless the second attempt found the name taken.
	return status_for_errno(errno == EEXIST ? EEXIST : error);
}

// Leaves the finished content under another name in the target's folder, without touching the
// target. A failure discards the content.
status_t AtomicFile::Park(const std::string& name)
{
	if (fFD < 0)
		return B_NO_INIT;
	status_t status = !fFlush || fsync(fFD) == 0 ? B_OK : last_error();
	if (status == B_OK && fUnnamed)
		status = LinkTo(name);
	else if (status == B_OK &&
	         renameat(fTargetDir, fTemporary.c_str(), fTargetDir, name.c_str()) != 0)
		status = last_error();
	if (status != B_OK) {
		Discard();
		return status;
	}
	// From here on the file is the caller's.
	fTemporary.clear();
	Close();
	return B_OK;
}

// Links the unnamed file under a fresh name, to be renamed over the target.
status_t AtomicFile::NameUnnamed()
{
	// A link cannot replace an existing file, so the content first gets a spare name that a rename
	// can move.
	for (int attempt = 0; attempt < 100; attempt++) {
		std::string name = UniqueName();
		status_t status = LinkTo(name);
		if (status == B_OK) {
			fTemporary = name;
			fUnnamed = false;
			return B_OK;
		}
		if (status != B_FILE_EXISTS)
			return status;
	}
	return B_FILE_EXISTS;
}

status_t AtomicFile::Commit()
{
	if (fFD < 0)
		return B_NO_INIT;
	// The content reaches the disk before it gets its name, so a crash cannot leave the target's
	// name on unwritten data.
	if (fFlush && fsync(fFD) != 0) {
		status_t status = last_error();
		Discard();
		return status;
	}
	status_t status = B_OK;
	// A new name can take the file at once; an existing one is replaced by a rename.
	if (fUnnamed && !fHadOld) {
		// The name may have been taken since SetTo(), or held by a link or device; B_FILE_EXISTS
		// then leads on to the rename below.
		status = LinkTo(fLeaf);
		if (status == B_OK) {
			fUnnamed = false;
		} else if (status != B_FILE_EXISTS) {
			Discard();
			return status;
		}
	}
	if (fUnnamed)
		status = NameUnnamed();
	if (status == B_OK && !fTemporary.empty() &&
	    renameat(fTargetDir, fTemporary.c_str(), fTargetDir, fLeaf.c_str()) != 0)
		status = last_error();
	if (status != B_OK) {
		Discard();
		return status;
	}
	fTemporary.clear();
	// The rename itself reaches the disk only with its folder.
	if (fFlush)
		fsync(fTargetDir);
	Close();
	return B_OK;
}

status_t AtomicFile::CommitNew(const std::string& name)
{
	if (fFD < 0)
		return B_NO_INIT;
	if (fFlush && fsync(fFD) != 0) {
		status_t status = last_error();
		Discard();
		return status;
	}
	// An empty name means the target's own.
	const std::string& leaf = name.empty() ? fLeaf : name;
	status_t status = B_OK;
	if (fUnnamed)
		status = LinkTo(leaf);
	else if (renameat2(fTargetDir, fTemporary.c_str(), fTargetDir, leaf.c_str(),
	                   RENAME_NOREPLACE) != 0) {
		if (errno != EINVAL && errno != ENOSYS)
			status = last_error();
		// A file system that cannot refuse in a rename: a link fails where the name is taken.
		else if (linkat(fTargetDir, fTemporary.c_str(), fTargetDir, leaf.c_str(), 0) != 0)
			status = last_error();
		else
			unlinkat(fTargetDir, fTemporary.c_str(), 0);
	}
	// The temporary stays open here, so the caller can try again with another name.
	if (status == B_FILE_EXISTS)
		return status;
	if (status != B_OK) {
		Discard();
		return status;
	}
	fTemporary.clear();
	if (fFlush)
		fsync(fTargetDir);
	Close();
	return B_OK;
}

void AtomicFile::Close()
{
	if (fFD >= 0)
		close(fFD);
	if (fTargetDir >= 0)
		close(fTargetDir);
	fFD = -1;
	fTargetDir = -1;
	fUnnamed = false;
}

// Unlinks before Close(), since the name is relative to the open folder. Calling it again does
// nothing.
void AtomicFile::Discard()
{
	if (!fTemporary.empty() && fTargetDir >= 0)
		unlinkat(fTargetDir, fTemporary.c_str(), 0);
	fTemporary.clear();
	Close();
}

} // namespace BPrivate
