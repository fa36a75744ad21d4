/*
 * Prepares scratch space for a save, keeps the old file reachable and puts the new one in place in
 * one step. The new archive is written into the file that make_sibling_file creates and then goes
 * to commit_sibling. That file sits in the target's own folder because rename works only within
 * one file system. Calls share nothing but a random generator per thread.
 */
#include "SaveSupport.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ErrnoStatus.h>

#include "FileUtils.h"

namespace save_support
{
namespace
{
const char kTmpPrefix[] = "VintoroArchiverTmp_";
const int kAttempts = 100;

std::string random_letters(int count)
{
	// Per thread: windows save on their own threads.
	thread_local std::mt19937 generator{std::random_device{}()};
	std::uniform_int_distribution<int> letter(0, 25);
	std::string letters;
	for (int i = 0; i < count; i++)
		letters += char('a' + letter(generator));
	return letters;
}

std::string folder_of(const std::string& path)
{
	// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result is never empty.
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sync_folder(const std::string& folder)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	// Some file systems cannot flush a folder and answer EINVAL; that counts as done.
	bool ok = fsync(fd) == 0 || errno == EINVAL;
	close(fd);
	return ok;
}
} // namespace

std::string temp_root()
{
	const char* value = getenv("TMPDIR");
	struct stat st;
	if (value != nullptr && value[0] == '/' && stat(value, &st) == 0 && S_ISDIR(st.st_mode)) {
		std::string root(value);
		while (root.size() > 1 && root.back() == '/')
			root.pop_back();
		return root;
	}
	return "/tmp";
}

std::string tmp_folder_name()
{
	return temp_root() + "/" + kTmpPrefix + random_letters(6);
}

status_t make_tmp_folder(std::string* folder)
{
	for (int i = 0; i < kAttempts; i++) {
		std::string name = tmp_folder_name();
		// mkdir itself tests whether the name is free, so nobody can take it in between. Only a
		// taken name is worth another try.
		if (mkdir(name.c_str(), 0700) == 0) {
			*folder = name;
			return B_OK;
		}
		if (errno != EEXIST)
			return status_for_errno(errno);
	}
	return B_FILE_EXISTS;
}

void remove_tree(const std::string& path)
{
	if (path.empty())
		return;
	std::error_code ignored;
	std::filesystem::remove_all(path, ignored);
}

status_t shelter_file(const std::string& path, std::string* sheltered)
{
	std::string folder;
	status_t status = make_tmp_folder(&folder);
	if (status != B_OK)
		return status;
	std::string copy = folder + "/" + leaf_of(path);
	// A hard link keeps the old contents after commit_sibling renames a new file over path, since
	// the rename changes only what the name points to.
	if (link(path.c_str(), copy.c_str()) == 0 ||
	    korvel::copy_file(path.c_str(), copy.c_str()) == 0) {
		if (sheltered != nullptr)
			*sheltered = copy;
		return B_OK;
	}
	status = status_for_errno(errno);
	unlink(copy.c_str());
	rmdir(folder.c_str());
	return status;
}

status_t make_sibling_file(const std::string& target, std::string* sibling)
{
	std::string prefix = folder_of(target) + "/." + kTmpPrefix;
	for (int i = 0; i < kAttempts; i++) {
		std::string name = prefix + random_letters(6);
		int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd >= 0) {
			close(fd);
			*sibling = name;
			return B_OK;
		}
		if (errno != EEXIST)
			return status_for_errno(errno);
	}
	return B_FILE_EXISTS;
}

status_t commit_sibling(const std::string& sibling, const std::string& target)
{
	mode_t mode;
	struct stat old;
	if (stat(target.c_str(), &old) == 0)
		mode = old.st_mode & 0777;
	else {
		// The mask can be read only by setting it, so it is put back at once; 022 turns 0666 into
		// 0644.
		mode_t mask = umask(0);
		umask(mask);
		mode = 0666 & ~mask;
	}
	int fd = open(sibling.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return status_for_errno(errno);
	// Flushed before the rename, so that the target's name does not come to stand for data not yet
	// on disk.
	status_t status = fchmod(fd, mode) == 0 && fsync(fd) == 0 ? B_OK : status_for_errno(errno);
	close(fd);
	if (status == B_OK && rename(sibling.c_str(), target.c_str()) != 0)
		status = status_for_errno(errno);
	if (status != B_OK)
		return status;
	sync_folder(folder_of(target));
	return B_OK;
}
} // namespace save_support
