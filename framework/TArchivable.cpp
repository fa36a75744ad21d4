#include "TArchivable.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <File.h>
#include <Path.h>

namespace korvel
{

namespace
{

bool write_all(int fd, const char* data, size_t size)
{
	while (size > 0) {
		ssize_t written = write(fd, data, size);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		data += written;
		size -= (size_t)written;
	}
	return true;
}

// Writes a new file beside target and renames it over target, so readers see
// either the old file or the whole new one.
bool replace_file(const char* targetPath, const std::vector<char>& data)
{
	std::string target(targetPath);
	struct stat old;
	bool hadOld = lstat(target.c_str(), &old) == 0;
	if (hadOld && S_ISLNK(old.st_mode)) {
		// Keep a linked settings file a link: replace what it points to.
		char resolved[PATH_MAX];
		if (realpath(target.c_str(), resolved) != nullptr)
			target = resolved;
		hadOld = stat(target.c_str(), &old) == 0;
	}

	std::string::size_type slash = target.rfind('/');
	std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
	if (folder.empty())
		folder = "/";

	static unsigned counter = 0;
	std::string temporary;
	int fd = -1;
	for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
		temporary = folder + "/.korvel-save-" + std::to_string(getpid()) + "-" +
		            std::to_string(__atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED));
		fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd < 0 && errno != EEXIST)
			return false;
	}
	if (fd < 0)
		return false;

	bool ok = write_all(fd, data.data(), data.size());
	if (ok && hadOld)
		ok = fchmod(fd, old.st_mode & 07777) == 0;
	if (ok)
		ok = fsync(fd) == 0;
	if (close(fd) != 0)
		ok = false;
	if (ok)
		ok = rename(temporary.c_str(), target.c_str()) == 0;
	if (!ok) {
		unlink(temporary.c_str());
		return false;
	}
	int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folderFd >= 0) {
		fsync(folderFd);
		close(folderFd);
	}
	return true;
}

// Copies into value only on success, whatever the message does on failure.
template <typename T, typename Getter> status_t find_into(T& value, Getter getter)
{
	T found = value;
	status_t status = getter(&found);
	if (status == B_OK)
		value = found;
	return status;
}

} // namespace

TArchivable::TArchivable() = default;

TArchivable::~TArchivable() = default;

bool TArchivable::Archive(BMessage* msg)
{
	return true;
}

bool TArchivable::Unarchive(const BMessage& msg)
{
	return true;
}

bool TArchivable::Load(const BEntry& entry)
{
	BFile file(&entry, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	BMessage message;
	if (message.Unflatten(&file) != B_OK)
		return false;
	return Unarchive(message);
}

bool TArchivable::Save(const BEntry& entry)
{
	BPath path;
	if (entry.GetPath(&path) != B_OK || path.Path() == nullptr)
		return false;
	BMessage message((uint32)0);
	if (!Archive(&message))
		return false;
	ssize_t size = message.FlattenedSize();
	if (size <= 0)
		return false;
	std::vector<char> buffer((size_t)size);
	if (message.Flatten(buffer.data(), size) != B_OK)
		return false;
	return replace_file(path.Path(), buffer);
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, std::string& value) const
{
	return FindString(msg, name, 0, value);
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, int32 index,
                                 std::string& value) const
{
	const char* found = nullptr;
	status_t status = msg.FindString(name, index, &found);
	if (status == B_OK)
		value = found != nullptr ? found : "";
	return status;
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, const char*& value) const
{
	return FindString(msg, name, 0, value);
}

status_t TArchivable::FindString(const BMessage& msg, const char* name, int32 index,
                                 const char*& value) const
{
	return find_into(value, [&](const char** p) { return msg.FindString(name, index, p); });
}

status_t TArchivable::FindRef(const BMessage& msg, const char* name, entry_ref& value) const
{
	return FindRef(msg, name, 0, value);
}

status_t TArchivable::FindRef(const BMessage& msg, const char* name, int32 index,
                              entry_ref& value) const
{
	return find_into(value, [&](entry_ref* p) { return msg.FindRef(name, index, p); });
}

status_t TArchivable::FindRect(const BMessage& msg, const char* name, BRect& value) const
{
	return FindRect(msg, name, 0, value);
}

status_t TArchivable::FindRect(const BMessage& msg, const char* name, int32 index,
                               BRect& value) const
{
	return find_into(value, [&](BRect* p) { return msg.FindRect(name, index, p); });
}

status_t TArchivable::FindMessage(const BMessage& msg, const char* name, BMessage& value) const
{
	return FindMessage(msg, name, 0, value);
}

status_t TArchivable::FindMessage(const BMessage& msg, const char* name, int32 index,
                                  BMessage& value) const
{
	BMessage found;
	status_t status = msg.FindMessage(name, index, &found);
	if (status == B_OK)
		value = found;
	return status;
}

status_t TArchivable::FindInt64(const BMessage& msg, const char* name, int64& value) const
{
	return FindInt64(msg, name, 0, value);
}

status_t TArchivable::FindInt64(const BMessage& msg, const char* name, int32 index,
                                int64& value) const
{
	return find_into(value, [&](int64* p) { return msg.FindInt64(name, index, p); });
}

status_t TArchivable::FindInt32(const BMessage& msg, const char* name, int32& value) const
{
	return FindInt32(msg, name, 0, value);
}

status_t TArchivable::FindInt32(const BMessage& msg, const char* name, int32 index,
                                int32& value) const
{
	return find_into(value, [&](int32* p) { return msg.FindInt32(name, index, p); });
}

status_t TArchivable::FindFloat(const BMessage& msg, const char* name, float& value) const
{
	return FindFloat(msg, name, 0, value);
}

status_t TArchivable::FindFloat(const BMessage& msg, const char* name, int32 index,
                                float& value) const
{
	return find_into(value, [&](float* p) { return msg.FindFloat(name, index, p); });
}

status_t TArchivable::FindDouble(const BMessage& msg, const char* name, double& value) const
{
	return FindDouble(msg, name, 0, value);
}

status_t TArchivable::FindDouble(const BMessage& msg, const char* name, int32 index,
                                 double& value) const
{
	return find_into(value, [&](double* p) { return msg.FindDouble(name, index, p); });
}

status_t TArchivable::FindBool(const BMessage& msg, const char* name, bool& value) const
{
	return FindBool(msg, name, 0, value);
}

status_t TArchivable::FindBool(const BMessage& msg, const char* name, int32 index,
                               bool& value) const
{
	return find_into(value, [&](bool* p) { return msg.FindBool(name, index, p); });
}

} // namespace korvel
