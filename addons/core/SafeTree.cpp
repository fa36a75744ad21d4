#include "SafeTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

#include "AtomicFile.h"
#include "ErrnoStatus.h"
#include "Names.h"
#include "Progress.h"

namespace norpa
{

// A link met where none may be followed is refused, not a loop.
static status_t FromErrno(int err)
{
	return err == ELOOP ? B_NOT_ALLOWED : status_for_errno(err);
}

static std::string Join(const std::vector<std::string>& parts, size_t count)
{
	std::string s;
	for (size_t i = 0; i < count; i++) {
		if (i > 0)
			s.push_back('/');
		s += parts[i];
	}
	return s;
}

// The most copies "name (n).ext" of one name that are looked for.
static const unsigned kMaxNumbered = 10000;
// Threads that put a long stream's held files in place at its end.
static const size_t kCommitThreads = 8;

std::string NumberedName(const std::string& leaf, unsigned n)
{
	// A leading dot starts a hidden name, not a suffix.
	size_t dot = leaf.find_last_of('.');
	if (dot == std::string::npos || dot == 0)
		dot = leaf.size();
	return leaf.substr(0, dot) + " (" + std::to_string(n) + ")" + leaf.substr(dot);
}

// A rename that fails where the name is taken.
static int RenameNoReplace(int dirFd, const std::string& from, const std::string& to)
{
	if (renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS)
		return -1;
	if (linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0)
		return -1;
	unlinkat(dirFd, from.c_str(), 0);
	return 0;
}

SafeTree::Cursor::~Cursor()
{
	if (fd >= 0)
		close(fd);
}

SafeTree::SafeTree()
    : fRoot(-1), fJunk(false), fBudget(0), fMaxEntries(0), fWritten(0), fEntries(0),
      fTempCounter(0), fStop(false), fPlaced(0), fStatus(B_OK), fReason(Reason::Unknown),
      fDefer(false)
{
}

SafeTree::~SafeTree()
{
	if (fRoot >= 0)
		close(fRoot);
}

status_t OpenDestination(const char* dest, int* outFd)
{
	*outFd = -1;
	if (dest == nullptr || dest[0] == '\0')
		return B_BAD_VALUE;
	// The destination itself is the user's choice, so links in its own path are followed.
	std::string path = dest;
	for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
		mkdir(path.substr(0, at).c_str(), 0777);
	if (mkdir(dest, 0777) != 0 && errno != EEXIST)
		return FromErrno(errno);
	*outFd = open(dest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	return *outFd >= 0 ? B_OK : FromErrno(errno);
}

status_t SafeTree::Open(const char* dest, uint64_t archiveSize, const Limits& limits)
{
	int fd;
	status_t status = OpenDestination(dest, &fd);
	return status == B_OK ? OpenAt(fd, archiveSize, limits) : status;
}

status_t SafeTree::OpenAt(int destFd, uint64_t archiveSize, const Limits& limits)
{
	if (destFd < 0)
		return B_BAD_VALUE;
	if (fRoot >= 0)
		close(fRoot);
	fRoot = destFd;
	uint64_t budget = archiveSize > limits.ceiling / std::max<uint64_t>(limits.ratio, 1)
	                      ? limits.ceiling
	                      : archiveSize * limits.ratio;
	fBudget = std::min(std::max(budget, limits.floor), limits.ceiling);
	fMaxEntries = limits.maxEntries;
	return B_OK;
}

status_t SafeTree::Fail(const std::string& name, const std::string& reason, status_t status,
                        Reason why)
{
	if (why == Reason::Unknown && status == B_BAD_DATA)
		why = Reason::Damaged;
	if (fDiscard && status == B_NOT_ALLOWED && why == Reason::Unknown)
		return B_OK; // nothing would be created; its data is no damage
	if (!name.empty())
		NoteEntryDone();
	std::lock_guard<std::mutex> lock(fLock);
	if (fDiscard && why == Reason::Damaged) {
		// A damaged entry was read as far as it goes; the archive's own damage is no entry.
		if (!name.empty())
			fRead++;
		fDamageCount++;
		if (fDamage.size() < kMaxDamage)
			fDamage.push_back({name, reason});
	}
	if (fStatus == B_OK)
		fStatus = status;
	// A bomb explains the damage its cut-off stream shows first.
	if ((fReason == Reason::Unknown && why != Reason::Unknown) ||
	    (fReason == Reason::Damaged && why == Reason::Bomb)) {
		fReason = why;
		fReasonEntry = name;
	} else if (fReason == why && fReasonEntry.empty())
		fReasonEntry = name;
	if (fError.size() < 8192) {
		if (!name.empty()) {
			fError.push_back('"');
			fError.append(ShowControls(name));
			fError.append("\": ");
		}
		fError.append(reason);
		fError.push_back('\n');
	}
	return status;
}

status_t SafeTree::Refuse(const std::string& name, const std::string& reason, status_t status,
                          Reason why)
{
	return Fail(name, reason, status, why);
}

Failure SafeTree::Why() const
{
	std::lock_guard<std::mutex> lock(fLock);
	Failure failure;
	failure.reason = fReason;
	failure.entry = fReasonEntry;
	failure.entriesWritten = fPlaced.load();
	return failure;
}

// An entry put in place whole.
static void Placed(std::atomic<uint64_t>* placed)
{
	placed->fetch_add(1, std::memory_order_relaxed);
	NoteEntryWritten();
	NoteEntryDone();
}

std::string SafeTree::ErrorText() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fError;
}

status_t SafeTree::Status() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fStatus;
}

bool SafeTree::CountEntry()
{
	if (fStop.load())
		return false;
	if (fEntries.fetch_add(1) + 1 > fMaxEntries) {
		fStop = true;
		Fail("", "too many entries; extraction stopped", B_NOT_ALLOWED, Reason::Bomb);
		return false;
	}
	return true;
}

std::string SafeTree::TempPrefix(pid_t pid)
{
	return ".norpa-part-" + std::to_string(pid) + "-";
}

std::string SafeTree::TempName()
{
	return TempPrefix(getpid()) + std::to_string(fTempCounter++);
}

status_t SafeTree::Split(const std::string& name, std::vector<std::string>* parts, bool forLink)
{
	parts->clear();
	if (name.empty())
		return Fail(name, "empty name refused", B_NOT_ALLOWED);
	if (name[0] == '/' || name[0] == '\\')
		return Fail(name, "absolute path refused", B_NOT_ALLOWED);
	// "C:" starts a path on a Windows drive, whichever separator follows.
	if (name.size() >= 2 && name[1] == ':' && isalpha((unsigned char)name[0]) &&
	    (name.size() == 2 || name[2] == '/' || name[2] == '\\'))
		return Fail(name, "path on a drive letter refused", B_NOT_ALLOWED);
	size_t start = 0;
	while (start <= name.size()) {
		size_t end = name.find_first_of("/\\", start);
		if (end == std::string::npos)
			end = name.size();
		std::string part = name.substr(start, end - start);
		if (part == "..")
			return Fail(name, "path climbing out with \"..\" refused", B_NOT_ALLOWED);
		if (!part.empty() && part != ".")
			parts->push_back(part);
		start = end + 1;
	}
	if (parts->empty())
		return Fail(name, "empty name refused", B_NOT_ALLOWED);
	// Every component costs a walk; no real tree is this deep.
	if (parts->size() > 1024)
		return Fail(name, "path nested too deeply refused", B_NOT_ALLOWED);
	if (fJunk && parts->size() > 1) {
		std::string last = parts->back();
		parts->assign(1, last);
	}
	return B_OK;
}

int SafeTree::OpenDirChain(const std::vector<std::string>& parts, size_t count, bool create)
{
	int cur = dup(fRoot);
	for (size_t i = 0; i < count && cur >= 0; i++) {
		if (create && mkdirat(cur, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
			int err = errno;
			close(cur);
			errno = err;
			return -1;
		}
		int next = openat(cur, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		int err = errno;
		close(cur);
		errno = err;
		cur = next;
	}
	return cur;
}

status_t SafeTree::OpenParent(Cursor& c, const std::vector<std::string>& parts, bool create)
{
	std::string key = Join(parts, parts.size() - 1);
	if (c.fd >= 0 && c.path == key)
		return B_OK;
	if (c.fd >= 0)
		close(c.fd);
	c.path.clear();
	c.fd = OpenDirChain(parts, parts.size() - 1, create);
	if (c.fd < 0) {
		int err = errno;
		if (err == ELOOP || err == ENOTDIR)
			return Fail(Join(parts, parts.size()),
			            "refused: its folder is a link or a file, not a folder", B_NOT_ALLOWED);
		return Fail(Join(parts, parts.size()), strerror(err), FromErrno(err), ReasonOfErrno(err));
	}
	c.path = key;
	return B_OK;
}

SafeTree::Placement SafeTree::Decide(int dirFd, const std::vector<std::string>& parts,
                                     const std::string& name, int64_t size, int64_t mtime,
                                     bool hasTime)
{
	std::string key = Join(parts, parts.size());
	{
		// An earlier entry of the same name: the later one wins, as it always did.
		std::lock_guard<std::mutex> lock(fLock);
		if (fFiles.count(key) != 0)
			return Placement::Replace;
	}
	struct stat st;
	if (fstatat(dirFd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return Placement::New;
	if (S_ISDIR(st.st_mode)) {
		Fail(name, "a folder of this name is in the destination; the entry is not written",
		     B_FILE_EXISTS, Reason::Exists);
		return Placement::Skip;
	}
	if (!fAsk) {
		Fail(name, "a file of this name is in the destination and was left as it was",
		     B_FILE_EXISTS, Reason::Exists);
		return Placement::Skip;
	}
	OverwriteQuestion question;
	question.entry = name;
	question.target = key;
	question.entrySize = size;
	question.hasEntryTime = hasTime;
	question.entryTime = mtime;
	question.fileSize = st.st_size;
	question.fileTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
	OverwriteAnswer answer;
	{
		std::lock_guard<std::mutex> lock(fAskLock);
		if (fCanceled.load())
			return Placement::Skip;
		answer = fAsk(question);
		// Before another writer may ask: after a cancel nobody does.
		if (answer != OverwriteAnswer::Replace && answer != OverwriteAnswer::KeepBoth &&
		    answer != OverwriteAnswer::Skip)
			Cancel();
	}
	switch (answer) {
	case OverwriteAnswer::Replace:
		return Placement::Replace;
	case OverwriteAnswer::KeepBoth:
		return Placement::KeepBoth;
	default:
		if (answer == OverwriteAnswer::Skip)
			NoteEntryDone(); // left out by the user's wish, but done with
		return Placement::Skip;
	}
}

void SafeTree::Cancel()
{
	fStop = true;
	fCanceled = true;
	std::lock_guard<std::mutex> lock(fLock);
	fStatus = B_CANCELED;
	// The user's answer outweighs whatever failed before it.
	fReason = Reason::Canceled;
	fReasonEntry.clear();
	fError.append("extraction canceled\n");
}

status_t SafeTree::Place(int dirFd, const std::string& tmp, std::vector<std::string>* parts,
                         Placement how)
{
	if (how == Placement::Replace)
		return renameat(dirFd, tmp.c_str(), dirFd, parts->back().c_str()) == 0 ? B_OK
		                                                                        : FromErrno(errno);
	// A name taken since it was looked at is not replaced unasked: both are kept.
	std::string leaf = parts->back();
	for (unsigned n = how == Placement::KeepBoth ? 2 : 1; n <= kMaxNumbered; n++) {
		std::string name = n == 1 ? leaf : NumberedName(leaf, n);
		if (RenameNoReplace(dirFd, tmp, name) == 0) {
			parts->back() = name;
			return B_OK;
		}
		if (errno != EEXIST)
			return FromErrno(errno);
	}
	return B_FILE_EXISTS;
}

status_t SafeTree::WriteFile(Cursor& c, const std::string& name, mode_t mode, int64_t mtime,
                             bool hasTime, const DataSource& data, int64_t expectedSize)
{
	if (fStop.load())
		return B_CANCELED;
	if (fDiscard)
		return Discard(name, data, expectedSize);
	std::vector<std::string> parts;
	status_t status = Split(name, &parts, false);
	if (status != B_OK)
		return status;
	status = OpenParent(c, parts, true);
	if (status != B_OK)
		return status;
	Placement how = Decide(c.fd, parts, name, expectedSize, mtime, hasTime);
	if (how == Placement::Skip)
		return fCanceled.load() ? B_CANCELED : B_OK;
	// Named for the host from here until the file is in place or gone.
	EntryAtHand atHand(Join(parts, parts.size()));
	// Unnamed until complete where the file system allows, so a crash leaves no part file.
	// Nothing at the name is followed; a flush per file would only slow extraction.
	BPrivate::AtomicFile file;
	status = file.SetTo(c.fd, parts.back().c_str(), BPrivate::AtomicFile::B_NO_FLUSH, 0600);
	if (status != B_OK) {
		int err = errno;
		return Fail(name, strerror(err), status, ReasonOfErrno(err));
	}
	int fd = file.FD();
	static thread_local std::vector<char> buffer(256 * 1024);
	status = B_OK;
	std::string reason;
	Reason why = Reason::Unknown;
	int64_t written = 0;
	for (;;) {
		ssize_t n = data(buffer.data(), buffer.size());
		if (n == 0)
			break;
		if (n < 0) {
			status = B_BAD_DATA;
			reason = "damaged or truncated data";
			break;
		}
		// An entry never grows past the size its header declares: a bomb that lies about
		// its size stops here, not at its end.
		if (expectedSize >= 0 && uint64_t(n) > uint64_t(expectedSize - written)) {
			status = B_BAD_DATA;
			reason = "damaged data: more than the " + std::to_string(expectedSize) +
			         " bytes its header declares";
			break;
		}
		if (fWritten.fetch_add(n) + n > fBudget) {
			fStop = true;
			status = B_NOT_ALLOWED;
			reason = "output exceeds the size allowed for this archive; extraction stopped";
			why = Reason::Bomb;
			break;
		}
		written += n;
		const char* p = buffer.data();
		while (n > 0) {
			ssize_t w = write(fd, p, n);
			if (w < 0) {
				if (errno == EINTR)
					continue;
				status = FromErrno(errno);
				reason = strerror(errno);
				why = ReasonOfErrno(errno);
				break;
			}
			p += w;
			n -= w;
			NoteBytesWritten(uint64_t(w));
		}
		if (status != B_OK)
			break;
	}
	// Fewer bytes than the header promised: the archive was cut short.
	if (status == B_OK && expectedSize >= 0 && written != expectedSize) {
		status = B_BAD_DATA;
		reason = "truncated data";
	}
	if (status == B_OK) {
		fchmod(fd, mode == 0 ? 0644 : (mode & 0777));
		if (hasTime) {
			struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
			futimens(fd, times);
		}
	}
	if (status == B_OK && fDefer) {
		std::string tmp = TempName();
		// Counted first: the host looks for parked files should the reader be ended now.
		NoteParked(1);
		status = file.Park(tmp);
		if (status != B_OK) {
			int err = errno;
			NoteParked(-1);
			return Fail(name, std::string("cannot keep the file: ") + strerror(err), status,
			            ReasonOfErrno(err));
		}
		NoteEntryDone();
		std::lock_guard<std::mutex> lock(fLock);
		fPending.push_back({parts, tmp, how});
		// A kept copy's name is known only once it is put in place.
		if (how != Placement::KeepBoth)
			Took(Join(parts, parts.size()));
		return B_OK;
	}
	if (status == B_OK && how == Placement::Replace) {
		status = file.Commit();
		if (status != B_OK) {
			reason = std::string("cannot put the file in place: ") + strerror(errno);
			why = ReasonOfErrno(errno);
		}
	} else if (status == B_OK) {
		// Where nothing is (or a kept copy): the first free name, never over anything.
		std::string leaf = parts.back();
		status = B_FILE_EXISTS;
		for (unsigned n = how == Placement::KeepBoth ? 2 : 1;
		     status == B_FILE_EXISTS && n <= kMaxNumbered; n++) {
			parts.back() = n == 1 ? leaf : NumberedName(leaf, n);
			status = file.CommitNew(parts.back());
		}
		if (status != B_OK) {
			reason = std::string("cannot put the file in place: ") + strerror(errno);
			why = ReasonOfErrno(errno);
		}
	}
	if (status != B_OK)
		return Fail(name, reason, status, why);
	Placed(&fPlaced);
	std::lock_guard<std::mutex> lock(fLock);
	Took(Join(parts, parts.size()));
	return B_OK;
}

void SafeTree::Took(const std::string& key)
{
	fFiles.insert(key);
	// A link of the same name came earlier in the archive: the later entry wins, as the link
	// would otherwise be put over it at Finish.
	fLinks.erase(std::remove_if(fLinks.begin(), fLinks.end(),
	                            [&key](const Link& link) { return link.name == key; }),
	             fLinks.end());
}

void SafeTree::Commit()
{
	std::vector<Pending> pending;
	std::vector<Link> hardlinks;
	{
		std::lock_guard<std::mutex> lock(fLock);
		pending.swap(fPending);
		hardlinks.swap(fPendingHardlinks);
		fDefer = false;
	}
	// The files of one folder in the order they were written (a later one of a name lands
	// after the earlier); the folders side by side, as renames in different folders wait
	// for each other in no file system. After a long stream this is what is left to do.
	std::vector<std::vector<const Pending*>> folders;
	{
		std::map<std::string, size_t> index;
		for (const Pending& p : pending) {
			auto [at, added] = index.emplace(Join(p.parts, p.parts.size() - 1), folders.size());
			if (added)
				folders.emplace_back();
			folders[at->second].push_back(&p);
		}
	}
	std::atomic<size_t> next{0};
	auto work = [&] {
		Cursor c;
		for (size_t f; (f = next.fetch_add(1)) < folders.size();)
			for (const Pending* p : folders[f]) {
				// Same walk as when the file was written, so a folder swapped since is not
				// followed.
				if (OpenParent(c, p->parts, false) != B_OK)
					continue;
				std::vector<std::string> parts = p->parts;
				status_t placed = Place(c.fd, p->tmp, &parts, p->how);
				if (placed != B_OK) {
					int err = errno;
					Fail(Join(p->parts, p->parts.size()),
					     std::string("cannot put the file in place: ") + strerror(err), placed,
					     ReasonOfErrno(err));
					unlinkat(c.fd, p->tmp.c_str(), 0);
				} else {
					fPlaced.fetch_add(1, std::memory_order_relaxed);
					NoteEntryWritten();
					if (p->how == Placement::KeepBoth) {
						std::lock_guard<std::mutex> lock(fLock);
						Took(Join(parts, parts.size()));
					}
				}
				NoteParked(-1);
			}
	};
	std::vector<std::thread> helpers;
	size_t wanted = std::min<size_t>(folders.size() / 4, kCommitThreads - 1);
	try {
		for (size_t i = 0; i < wanted; i++)
			helpers.emplace_back(work);
	} catch (const std::system_error&) {
	}
	work();
	for (std::thread& t : helpers)
		t.join();
	Cursor c;
	for (const Link& link : hardlinks)
		MakeHardlink(c, link.name, link.target);
}

void SafeTree::Abort()
{
	std::vector<Pending> pending;
	{
		std::lock_guard<std::mutex> lock(fLock);
		pending.swap(fPending);
		fPendingHardlinks.clear();
		fDefer = false;
	}
	for (const Pending& p : pending) {
		int fd = OpenDirChain(p.parts, p.parts.size() - 1, false);
		if (fd >= 0) {
			unlinkat(fd, p.tmp.c_str(), 0);
			close(fd);
		}
		NoteParked(-1);
	}
}

status_t SafeTree::MakeDir(Cursor& c, const std::string& name, mode_t mode, int64_t mtime,
                           bool hasTime)
{
	if (fStop.load())
		return B_CANCELED;
	if (fDiscard) {
		fRead++;
		NoteEntryWritten();
		NoteEntryDone();
		return B_OK;
	}
	if (fJunk)
		return B_OK;
	std::vector<std::string> parts;
	status_t status = Split(name, &parts, false);
	if (status != B_OK)
		return status;
	int fd = OpenDirChain(parts, parts.size(), true);
	if (fd < 0) {
		int err = errno;
		if (err == ELOOP || err == ENOTDIR)
			return Fail(name, "refused: a link or a file stands where the folder goes",
			            B_NOT_ALLOWED);
		return Fail(name, strerror(err), FromErrno(err), ReasonOfErrno(err));
	}
	close(fd);
	Placed(&fPlaced);
	std::lock_guard<std::mutex> lock(fLock);
	fDirs.push_back({parts, mode == 0 ? mode_t(0755) : mode_t(mode & 0777), mtime, hasTime});
	return B_OK;
}

bool SafeTree::StaysInside(std::vector<std::string> cur, const std::string& target)
{
	if (target.empty() || target[0] == '/')
		return false;
	std::vector<std::string> todo;
	auto push = [&todo](const std::string& t) {
		std::vector<std::string> parts;
		size_t start = 0;
		while (start <= t.size()) {
			size_t end = t.find('/', start);
			if (end == std::string::npos)
				end = t.size();
			parts.push_back(t.substr(start, end - start));
			start = end + 1;
		}
		todo.insert(todo.begin(), parts.begin(), parts.end());
	};
	push(target);
	bool onDisk = true;
	int hops = 0;
	while (!todo.empty()) {
		std::string part = todo.front();
		todo.erase(todo.begin());
		if (part.empty() || part == ".")
			continue;
		if (part == "..") {
			if (cur.empty())
				return false;
			cur.pop_back();
			continue;
		}
		if (onDisk) {
			int fd = OpenDirChain(cur, cur.size(), false);
			if (fd < 0)
				onDisk = false;
			else {
				struct stat st;
				char buf[4096];
				ssize_t n = -1;
				if (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
					onDisk = false;
				else if (S_ISLNK(st.st_mode))
					n = readlinkat(fd, part.c_str(), buf, sizeof(buf) - 1);
				close(fd);
				if (n >= 0) {
					buf[n] = '\0';
					if (++hops > 40 || buf[0] == '/' || buf[0] == '\0')
						return false;
					push(buf);
					continue;
				}
			}
		}
		cur.push_back(part);
	}
	return true;
}

status_t SafeTree::AddSymlink(const std::string& name, const std::string& target)
{
	if (fStop.load())
		return B_CANCELED;
	if (fDiscard) {
		fRead++;
		NoteEntryWritten();
		NoteEntryDone();
		return B_OK;
	}
	std::vector<std::string> parts;
	status_t status = Split(name, &parts, true);
	if (status != B_OK)
		return status;
	if (target.empty() || target[0] == '/' || target[0] == '\\')
		return Fail(name, "link to an absolute path refused", B_NOT_ALLOWED);
	std::vector<std::string> dir(parts.begin(), parts.end() - 1);
	// A lexical look first; Finish checks again once every link exists.
	std::vector<std::string> lexical = dir;
	std::vector<std::string> tparts;
	size_t start = 0;
	while (start <= target.size()) {
		size_t end = target.find('/', start);
		if (end == std::string::npos)
			end = target.size();
		std::string p = target.substr(start, end - start);
		start = end + 1;
		if (p.empty() || p == ".")
			continue;
		if (p == "..") {
			if (lexical.empty())
				return Fail(name, "link leading outside the destination refused", B_NOT_ALLOWED);
			lexical.pop_back();
		} else
			lexical.push_back(p);
	}
	std::lock_guard<std::mutex> lock(fLock);
	fLinks.push_back({Join(parts, parts.size()), target});
	return B_OK;
}

status_t SafeTree::MakeHardlink(Cursor& c, const std::string& name, const std::string& target)
{
	if (fStop.load())
		return B_CANCELED;
	if (fDiscard) {
		fRead++;
		NoteEntryWritten();
		NoteEntryDone();
		return B_OK;
	}
	std::vector<std::string> parts, tparts;
	status_t status = Split(name, &parts, false);
	if (status != B_OK)
		return status;
	status = Split(target, &tparts, false);
	if (status != B_OK)
		return Fail(name, "hard link to a path outside the destination refused", B_NOT_ALLOWED);
	std::string tkey = Join(tparts, tparts.size());
	bool known;
	{
		std::lock_guard<std::mutex> lock(fLock);
		known = fFiles.count(tkey) != 0;
	}
	if (!known)
		return Fail(name, "hard link to a file this archive did not write refused", B_NOT_ALLOWED);
	if (fDefer) {
		std::lock_guard<std::mutex> lock(fLock);
		fPendingHardlinks.push_back({name, target});
		Took(Join(parts, parts.size()));
		return B_OK;
	}
	int tfd = OpenDirChain(tparts, tparts.size() - 1, false);
	if (tfd < 0)
		return Fail(name, "hard link target's folder cannot be reached", B_NOT_ALLOWED);
	struct stat st;
	if (fstatat(tfd, tparts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
	    !S_ISREG(st.st_mode)) {
		close(tfd);
		return Fail(name, "hard link target is not a plain file", B_NOT_ALLOWED);
	}
	status = OpenParent(c, parts, true);
	if (status != B_OK) {
		close(tfd);
		return status;
	}
	Placement how = Decide(c.fd, parts, name, -1, 0, false);
	if (how == Placement::Skip) {
		close(tfd);
		return fCanceled.load() ? B_CANCELED : B_OK;
	}
	std::string tmp = TempName();
	int r = linkat(tfd, tparts.back().c_str(), c.fd, tmp.c_str(), 0);
	int err = errno;
	// Where the file system refuses the link (another mount, no links at all, too many of
	// them; Landlock without its refer right), the file is copied.
	if (r != 0 && (err == EXDEV || err == EPERM || err == EMLINK)) {
		int from = openat(tfd, tparts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
		close(tfd);
		if (from < 0 || fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
			if (from >= 0)
				close(from);
			return Fail(name, "hard link target is not a plain file", B_NOT_ALLOWED);
		}
		auto read = [from](void* buffer, size_t size) {
			ssize_t n;
			do
				n = ::read(from, buffer, size);
			while (n < 0 && errno == EINTR);
			return n;
		};
		status = WriteFile(c, name, st.st_mode & 0777, st.st_mtim.tv_sec, true, read, st.st_size);
		close(from);
		return status;
	}
	close(tfd);
	if (r != 0)
		return Fail(name, strerror(err), FromErrno(err));
	status = Place(c.fd, tmp, &parts, how);
	if (status != B_OK) {
		err = errno;
		unlinkat(c.fd, tmp.c_str(), 0);
		return Fail(name, strerror(err), status);
	}
	// A rename onto the same file (a link to itself, or to a name already linked) does
	// nothing and leaves the temporary name.
	unlinkat(c.fd, tmp.c_str(), 0);
	Placed(&fPlaced);
	std::lock_guard<std::mutex> lock(fLock);
	Took(Join(parts, parts.size()));
	return B_OK;
}

status_t SafeTree::Finish()
{
	if (fDiscard) {
		std::lock_guard<std::mutex> lock(fLock);
		fPending.clear();
		fDefer = false;
		return fStatus;
	}
	if (fRoot < 0)
		return B_NO_INIT;
	if (fDefer)
		Abort();
	std::vector<Link> links;
	std::vector<DirFix> dirs;
	{
		std::lock_guard<std::mutex> lock(fLock);
		links.swap(fLinks);
		dirs.swap(fDirs);
	}
	std::vector<std::pair<std::vector<std::string>, std::string>> made;
	Cursor c;
	for (const Link& link : links) {
		std::vector<std::string> parts;
		if (fCanceled.load())
			break;
		if (Split(link.name, &parts, true) != B_OK || OpenParent(c, parts, true) != B_OK)
			continue;
		Placement how = Decide(c.fd, parts, link.name, int64_t(link.target.size()), 0, false);
		if (how == Placement::Skip)
			continue;
		std::string tmp = TempName();
		if (symlinkat(link.target.c_str(), c.fd, tmp.c_str()) != 0) {
			Fail(link.name, strerror(errno), FromErrno(errno));
			continue;
		}
		status_t placed = Place(c.fd, tmp, &parts, how);
		if (placed != B_OK) {
			Fail(link.name, std::string("cannot put the link in place: ") + strerror(errno),
			     placed);
			unlinkat(c.fd, tmp.c_str(), 0);
			continue;
		}
		{
			// A later link of the same name replaces this one unasked.
			std::lock_guard<std::mutex> lock(fLock);
			fFiles.insert(Join(parts, parts.size()));
		}
		made.emplace_back(parts, link.target);
		Placed(&fPlaced);
	}
	// Links are judged together: one may lead out only through another.
	std::vector<bool> outside(made.size());
	for (size_t i = 0; i < made.size(); i++) {
		std::vector<std::string> dir(made[i].first.begin(), made[i].first.end() - 1);
		outside[i] = !StaysInside(dir, made[i].second);
	}
	for (size_t i = 0; i < made.size(); i++) {
		if (!outside[i])
			continue;
		const std::vector<std::string>& parts = made[i].first;
		int fd = OpenDirChain(parts, parts.size() - 1, false);
		if (fd >= 0) {
			unlinkat(fd, parts.back().c_str(), 0);
			close(fd);
		}
		Fail(Join(parts, parts.size()), "link leading outside the destination removed",
		     B_NOT_ALLOWED);
		fPlaced.fetch_sub(1, std::memory_order_relaxed);
	}
	// Deepest first, so a parent's time is set after its children change it.
	std::stable_sort(dirs.begin(), dirs.end(), [](const DirFix& a, const DirFix& b) {
		return a.parts.size() > b.parts.size();
	});
	for (const DirFix& d : dirs) {
		int fd = OpenDirChain(d.parts, d.parts.size(), false);
		if (fd < 0) {
			Fail(Join(d.parts, d.parts.size()), "folder replaced; its mode and time are not set",
			     B_NOT_ALLOWED);
			continue;
		}
		fchmod(fd, d.mode);
		if (d.hasTime) {
			struct timespec times[2] = {{d.mtime, 0}, {d.mtime, 0}};
			futimens(fd, times);
		}
		close(fd);
	}
	return Status();
}

status_t SafeTree::OpenDiscarding(uint64_t archiveSize, const Limits& limits)
{
	// No folder at all; the budget and the entry bound work as for an extraction.
	uint64_t budget = archiveSize > limits.ceiling / std::max<uint64_t>(limits.ratio, 1)
	                      ? limits.ceiling
	                      : archiveSize * limits.ratio;
	fBudget = std::min(std::max(budget, limits.floor), limits.ceiling);
	fMaxEntries = limits.maxEntries;
	fDiscard = true;
	return B_OK;
}

status_t SafeTree::Discard(const std::string& name, const DataSource& data, int64_t expectedSize)
{
	EntryAtHand atHand(name);
	static thread_local std::vector<char> buffer(256 * 1024);
	int64_t read = 0;
	status_t status = B_OK;
	std::string reason;
	Reason why = Reason::Unknown;
	for (;;) {
		ssize_t n = data(buffer.data(), buffer.size());
		if (n == 0)
			break;
		if (n < 0) {
			status = B_BAD_DATA;
			reason = "damaged or truncated data";
			break;
		}
		if (expectedSize >= 0 && uint64_t(n) > uint64_t(expectedSize - read)) {
			status = B_BAD_DATA;
			reason = "damaged data: more than the " + std::to_string(expectedSize) +
			         " bytes its header declares";
			break;
		}
		// The same bound as an extraction: a bomb costs a test no more time than it would.
		if (fWritten.fetch_add(n) + n > fBudget) {
			fStop = true;
			status = B_NOT_ALLOWED;
			reason = "output exceeds the size allowed for this archive; test stopped";
			why = Reason::Bomb;
			break;
		}
		read += n;
		NoteBytesWritten(uint64_t(n));
	}
	if (status == B_OK && expectedSize >= 0 && read != expectedSize) {
		status = B_BAD_DATA;
		reason = "truncated data";
	}
	if (status != B_OK)
		return Fail(name, reason, status, why);
	fRead++;
	// Counted as written: a test ended early still tells how many entries it found sound.
	NoteEntryWritten();
	NoteEntryDone();
	return B_OK;
}

std::vector<SafeTree::Damage> SafeTree::Damaged() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDamage;
}

uint64_t SafeTree::DamagedCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDamageCount;
}

} // namespace norpa
