/*
 * Resolves names to entries, copies files with their attributes, and reads a save panel's message.
 * Both copy_file versions begin with start_copy, which opens the source and settles the real
 * target, then run copy_contents and copy_attributes on open descriptors. They differ in how the
 * target is written: one writes it in place, the other fills an AtomicFile and commits it at the
 * end. Failures in the copying are told through errno.
 */
#include "FileUtils.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Directory.h>
#include <FindDirectory.h>
#include <Path.h>

#include <AtomicFile.h>

#include "StringUtils.h"

namespace korvel
{

namespace
{

// The application object may not exist yet (settings load before it), so
// the executable's folder comes from the running image itself.
std::string executable_folder()
{
	char buffer[PATH_MAX];
	// readlink adds no terminator, so one byte is held back for it.
	ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return std::string();
	buffer[length] = '\0';
	// get_entry appends names directly to this result and so relies on it ending in a slash.
	return extract_file_path(buffer);
}

bool set_entry(BEntry* entry, const std::string& path)
{
	return entry->SetTo(path.c_str()) == B_OK && entry->InitCheck() == B_OK;
}

// onBlock hears of each block written (and of none before the first); false stops the copy.
bool copy_contents(int from, int to, const std::function<bool(size_t)>& onBlock = nullptr)
{
	std::vector<char> buffer(64 * 1024);
	// The call with 0 lets a caller cancel before anything is read. ECANCELED tells a stop from a
	// read or write error.
	if (onBlock && !onBlock(0)) {
		errno = ECANCELED;
		return false;
	}
	for (;;) {
		ssize_t got = read(from, buffer.data(), buffer.size());
		if (got < 0) {
			// A signal that interrupts the call is no failure; the read is simply tried again.
			if (errno == EINTR)
				continue;
			return false;
		}
		if (got == 0)
			return true;
		const char* data = buffer.data();
		// Kept apart because got is counted down to 0 by the time onBlock is told the size.
		size_t block = size_t(got);
		// write may take less than it is offered: of 65536 bytes it may accept 40000, and the next
		// round then writes the remaining 25536.
		while (got > 0) {
			ssize_t written = write(to, data, (size_t)got);
			if (written < 0) {
				if (errno == EINTR)
					continue;
				return false;
			}
			data += written;
			got -= written;
		}
		if (onBlock && !onBlock(block)) {
			errno = ECANCELED;
			return false;
		}
	}
}

// Every attribute, whoever wrote it, byte for byte under the same name.
bool copy_attributes(int from, int to)
{
	ssize_t size = flistxattr(from, nullptr, 0);
	// A file system without attributes has none to lose, so ENOTSUP counts as success.
	if (size < 0)
		return errno == ENOTSUP;
	// The extra byte keeps the buffer from being empty: with size 0, flistxattr would only report
	// the needed size again.
	std::vector<char> names((size_t)size + 1);
	size = flistxattr(from, names.data(), names.size());
	if (size < 0)
		return false;

	bool ok = true;
	std::vector<char> value;
	// The list holds names ended by a zero byte. For "user.a" and "user.b" it is 14 bytes long,
	// and the walk visits offsets 0 and 7.
	for (ssize_t at = 0; at < size; at += (ssize_t)strlen(names.data() + at) + 1) {
		const char* name = names.data() + at;
		ssize_t length = fgetxattr(from, name, nullptr, 0);
		// An attribute that cannot be read makes the result false, but the others are still
		// copied.
		if (length < 0) {
			ok = false;
			continue;
		}
		value.resize((size_t)length + 1);
		length = fgetxattr(from, name, value.data(), value.size());
		if (length < 0 || fsetxattr(to, name, value.data(), (size_t)length, 0) != 0) {
			// System namespaces need privileges a user copy does not have.
			if (strncmp(name, "user.", 5) == 0)
				ok = false;
		}
	}
	return ok;
}

} // namespace

// The meaning of folder depends on base: for BASE_DIR_GIVEN it is the base itself and required,
// for the other two an optional subfolder that is created on the way.
bool get_entry(const char* name, BEntry* entry, TBaseDir base, const char* folder)
{
	if (name == nullptr || name[0] == '\0' || entry == nullptr)
		return false;
	// An absolute name stands by itself; base and folder are ignored.
	if (name[0] == '/') {
		entry->SetTo(name);
		return true;
	}

	switch (base) {
	case BASE_DIR_GIVEN: {
		if (folder == nullptr || folder[0] == '\0')
			return false;
		// The last argument asks BPath to normalize, which resolves ".." and links and fails when
		// the parent folder does not exist.
		BPath path(folder, name, true);
		if (path.InitCheck() != B_OK)
			return false;
		return set_entry(entry, path.Path());
	}
	case BASE_DIR_APP: {
		std::string path = executable_folder();
		if (path.empty())
			return false;
		if (folder != nullptr && folder[0] != '\0') {
			path += folder;
			if (create_directory(path.c_str(), 0777) != B_OK)
				return false;
			if (path.back() != '/')
				path += '/';
		}
		return set_entry(entry, path + name);
	}
	case BASE_DIR_SETTINGS: {
		BPath path;
		// The last argument has the settings folder created if it is not there yet.
		if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, true) != B_OK)
			return false;
		path.Append("KORVEL");
		if (folder != nullptr && folder[0] != '\0')
			path.Append(folder);
		create_directory(path.Path(), 0777);
		path.Append(name);
		entry->SetTo(path.Path());
		return true;
	}
	}
	return true;
}

namespace
{

// What a copy goes from and to. opened: the source is open and the copy has work to do;
// done: the target is the source itself (truncating it would lose it), so nothing to do.
enum class CopyStart { failed, done, opened };

// The descriptor in from belongs to the caller only when the answer is opened; otherwise it was
// never opened or has been closed here.
CopyStart start_copy(const char* source, const char* destination, int* from,
                     struct stat* sourceStat, std::string* target)
{
	if (source == nullptr || destination == nullptr || destination[0] == '\0')
		return CopyStart::failed;
	*from = open(source, O_RDONLY | O_CLOEXEC);
	if (*from < 0)
		return CopyStart::failed;
	if (fstat(*from, sourceStat) != 0 || !S_ISREG(sourceStat->st_mode)) {
		close(*from);
		// Set after close, which could change errno itself.
		errno = EINVAL;
		return CopyStart::failed;
	}
	*target = destination;
	struct stat destinationStat;
	// A folder as destination receives the file under its own name: "/a/x.txt" copied to "/b" goes
	// to "/b/x.txt".
	if (stat(destination, &destinationStat) == 0 && S_ISDIR(destinationStat.st_mode)) {
		if (target->back() != '/')
			*target += '/';
		*target += extract_file_name(source);
	}
	struct stat targetStat;
	// Device and inode are compared instead of paths, so hard links and symlinks to the source are
	// recognized too.
	if (stat(target->c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat->st_dev &&
	    targetStat.st_ino == sourceStat->st_ino) {
		close(*from);
		return CopyStart::done;
	}
	return CopyStart::opened;
}

} // namespace

// Truncates the target and writes into it, so an existing file keeps its inode and its own
// permission bits.
int copy_file(const char* source, const char* destination)
{
	int from = -1;
	struct stat sourceStat;
	std::string target;
	CopyStart start = start_copy(source, destination, &from, &sourceStat, &target);
	if (start != CopyStart::opened)
		return start == CopyStart::done ? 0 : -1;

	// A new target gets the source's rwx bits, never set-id or sticky bits.
	int to =
	    open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, sourceStat.st_mode & 0777);
	if (to < 0) {
		close(from);
		return -1;
	}
	bool ok = copy_contents(from, to);
	// The call stands first so that attributes are copied even when the contents failed.
	ok = copy_attributes(from, to) && ok;
	// Some file systems report a failed write only on close, so its result counts.
	if (close(to) != 0)
		ok = false;
	close(from);
	return ok ? 0 : -1;
}

int copy_file(const char* source, const char* destination,
              const std::function<bool(size_t bytes)>& onBlock)
{
	int from = -1;
	struct stat sourceStat;
	std::string target;
	CopyStart start = start_copy(source, destination, &from, &sourceStat, &target);
	if (start != CopyStart::opened)
		return start == CopyStart::done ? 0 : -1;
	BPrivate::AtomicFile to;
	status_t status = to.SetTo(AT_FDCWD, target.c_str(), BPrivate::AtomicFile::B_WRITE_THROUGH_LINKS,
	                           sourceStat.st_mode & 0777);
	if (status != B_OK) {
		// close may overwrite errno, so the reason for the failure is kept across it.
		int err = errno;
		close(from);
		errno = err;
		return -1;
	}
	// fchmod is not subject to the umask, unlike the mode given when a file is created.
	fchmod(to.FD(), sourceStat.st_mode & 0777);
	bool ok = copy_contents(from, to.FD(), onBlock);
	// Taken at once, so the ECANCELED of a stopped copy survives the calls that follow.
	int err = errno;
	ok = ok && copy_attributes(from, to.FD());
	close(from);
	// Commit comes last, when contents and attributes are complete; until then the target is
	// untouched.
	if (ok && to.Commit() != B_OK) {
		err = errno;
		ok = false;
	}
	if (!ok) {
		to.Discard();
		errno = err;
		return -1;
	}
	return 0;
}

bool get_save_ref(const BMessage* message, entry_ref* ref)
{
	if (message == nullptr || ref == nullptr)
		return true;
	entry_ref folder;
	const char* name = nullptr;
	if (message->FindRef("directory", &folder) != B_OK ||
	    message->FindString("name", &name) != B_OK || name == nullptr)
		return true;
	// A "directory" of /docs with the "name" a.txt gives a ref to /docs/a.txt.
	BPath path(&folder);
	if (path.InitCheck() != B_OK || path.Append(name) != B_OK)
		return true;
	get_ref_for_path(path.Path(), ref);
	return true;
}

} // namespace korvel
