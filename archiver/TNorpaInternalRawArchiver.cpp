/*
 * Treats plain files as if they were an archive, listing them as entries and copying them into a
 * folder. SetTo stores one path for GetAllIndividualInfos to describe, while ListFolder walks a
 * whole tree and needs no SetTo. Melt does not use the stored path either: its entry paths are
 * paths on disk, such as ListFolder returns. Perform sets the progress and the overwrite asker
 * before a Melt and afterwards gives out mFailure, which each Melt starts afresh.
 */
#include "TNorpaInternalRawArchiver.h"

#include <errno.h>
#include <fcntl.h>
#include <fts.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include <ErrnoStatus.h>
#include <Path.h>

#include <FileUtils.h>
#include <StringUtils.h>

#include "TNorpaProgress.h"

namespace
{

const translation_format kInputFormat = {NORPA_RAW_TYPE, 0, 0.0f, 0.0f, "application/raw",
                                         "Melted File"};
const translation_format kOutputFormat = {NORPA_RAW_TYPE, 0, 0.0f, 0.0f, "application/raw",
                                          "Melted File"};

// Each time in the zone's offset at that moment, summer or winter, as the user's
// file manager shows it.
int64 to_local_micros(const struct statx_timestamp& stamp)
{
	// tm_gmtoff is the seconds east of UTC: with 32400, a stamp of 0 becomes 32400000000. If the
	// conversion fails the time stays in UTC.
	time_t seconds = (time_t)stamp.tv_sec;
	struct tm local;
	int64 offset = localtime_r(&seconds, &local) != nullptr ? (int64)local.tm_gmtoff : 0;
	return ((int64)stamp.tv_sec + offset) * 1000000;
}

std::atomic<unsigned> sTemporaries{0};

// The name a kept copy gets: "name (n).ext", the number before the last suffix.
std::string numbered_name(const std::string& leaf, unsigned n)
{
	// "a.tar.gz" with 2 gives "a.tar (2).gz". A name with no dot, or only a leading one, has no
	// suffix: ".profile" gives ".profile (2)".
	size_t dot = leaf.find_last_of('.');
	if (dot == std::string::npos || dot == 0)
		dot = leaf.size();
	return leaf.substr(0, dot) + " (" + std::to_string(n) + ")" + leaf.substr(dot);
}

// A rename that fails where the name is taken.
int rename_no_replace(int folder, const std::string& from, const std::string& to)
{
	if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
		return 0;
	// These two errors mean that the file system or the kernel lacks the flag. linkat also fails
	// with EEXIST on a taken name, so the caller can test for the same error either way.
	if (errno != EINVAL && errno != ENOSYS)
		return -1;
	if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
		return -1;
	unlinkat(folder, from.c_str(), 0);
	return 0;
}

// New wants the plain name but goes on to numbered ones if it was taken meanwhile; KeepBoth starts
// at number 2; Replace renames over the file that is there.
enum class Placement { New, Replace, KeepBoth };

// Copies source into the folder as leaf: beside it first, then renamed into place, so the
// user's file is never half replaced; New and KeepBoth never go over anything.
// onBlock, when given, hears of each block copied; false from it cancels (B_CANCELED).
status_t copy_into(const char* source, const std::string& destFolder, int folder,
                   const std::string& leaf, mode_t mode, Placement how,
                   const std::function<bool(size_t)>& onBlock)
{
	// For "a.txt" in process 77 the first name is ".a.txt.partial-77-0". The counter keeps copies
	// in several threads apart, the process number keeps running programs apart, and O_EXCL
	// refuses a leftover file.
	std::string temporary = "." + leaf + ".partial-" + std::to_string(getpid()) + "-" +
	                        std::to_string(sTemporaries.fetch_add(1));
	int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
	                0600);
	if (fd < 0)
		return status_for_errno(errno);
	// The descriptor only served to claim the name, since copy_file works by path. Mode 0600 keeps
	// the unfinished copy private until fchmodat sets the source's permissions.
	close(fd);
	errno = 0;
	std::string path = destFolder + "/" + temporary;
	int copied = onBlock ? korvel::copy_file(source, path.c_str(), onBlock)
	                     : korvel::copy_file(source, path.c_str());
	if (copied != 0 || fchmodat(folder, temporary.c_str(), mode & 0777, 0) != 0) {
		// Worked out before unlinkat, which may change errno. A failure that set no errno is
		// reported as EIO.
		status_t status =
		    errno == ECANCELED ? B_CANCELED : status_for_errno(errno != 0 ? errno : EIO);
		unlinkat(folder, temporary.c_str(), 0);
		return status;
	}
	int placed = -1;
	if (how == Placement::Replace)
		placed = renameat(folder, temporary.c_str(), folder, leaf.c_str());
	else {
		// A name taken since it was looked at is not replaced unasked: both are kept.
		for (unsigned n = how == Placement::KeepBoth ? 2 : 1; placed != 0 && n <= 10000; n++) {
			// With New, the names tried are "a.txt", "a (2).txt", "a (3).txt" and so on. Only a
			// taken name leads to the next try; another error ends the search.
			placed = rename_no_replace(folder, temporary, n == 1 ? leaf : numbered_name(leaf, n));
			if (placed != 0 && errno != EEXIST)
				break;
		}
	}
	if (placed != 0) {
		status_t status = status_for_errno(errno != 0 ? errno : EEXIST);
		unlinkat(folder, temporary.c_str(), 0);
		return status;
	}
	return B_OK;
}

} // namespace

TNorpaInternalRawArchiver::TNorpaInternalRawArchiver() : mFileSet(false), mAsker(nullptr)
{
	memset(mFilePath, 0, sizeof(mFilePath));
}

TNorpaInternalRawArchiver::~TNorpaInternalRawArchiver() = default;

const char* TNorpaInternalRawArchiver::TranslatorName() const
{
	return "Internal Norpa Archiver";
}

const char* TNorpaInternalRawArchiver::TranslatorInfo() const
{
	return "ヴィントロアーカイバ　内部使用";
}

int32 TNorpaInternalRawArchiver::TranslatorVersion() const
{
	return 100;
}

const translation_format* TNorpaInternalRawArchiver::InputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = 1;
	return &kInputFormat;
}

const translation_format* TNorpaInternalRawArchiver::OutputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = 1;
	return &kOutputFormat;
}

status_t TNorpaInternalRawArchiver::Identify(BPositionIO* source, const translation_format* hint,
                                             BMessage* ioExtension, translator_info* outInfo,
                                             uint32 outType)
{
	// The source is not read, so any input is accepted, at quality and capability 0.
	if (outInfo != nullptr) {
		outInfo->type = NORPA_RAW_TYPE;
		outInfo->group = NORPA_RAW_TYPE;
		outInfo->quality = 0.0f;
		outInfo->capability = 0.0f;
		strcpy(outInfo->name, "Melted File");
		strcpy(outInfo->MIME, "application/raw");
	}
	return B_OK;
}

status_t TNorpaInternalRawArchiver::Translate(BPositionIO* source, const translator_info* info,
                                              BMessage* ioExtension, uint32 outType,
                                              BPositionIO* destination)
{
	return B_NO_TRANSLATOR;
}

status_t TNorpaInternalRawArchiver::MakeConfigurationView(BMessage* extension, BView** outView,
                                                          BRect* outExtent)
{
	if (outView != nullptr)
		*outView = nullptr;
	return B_OK;
}

int32 TNorpaInternalRawArchiver::SubClassCompatiIdent() const
{
	return 1;
}

status_t TNorpaInternalRawArchiver::GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos)
{
	if (outInfos == nullptr)
		return B_BAD_VALUE;
	if (!mFileSet)
		return B_NO_INIT;

	TIndividualInfo info;
	// Keeps the last folder and the file name: "/home/u/docs/a.txt" is listed as "docs/a.txt". For
	// "/a.txt" there is no earlier slash, and the file name stands alone.
	const char* last = strrchr(mFilePath, '/');
	const char* begin = mFilePath;
	if (last != nullptr) {
		begin = last + 1;
		for (const char* p = last; p > mFilePath;) {
			if (*--p == '/') {
				begin = p + 1;
				break;
			}
		}
	}
	strcpy(info.mPath, begin);

	struct statx status;
	// Describes a link itself, not its target. A field the file system did not supply keeps the
	// constructor's 0 or -1, and a failed statx still yields a record with the name.
	if (statx(AT_FDCWD, mFilePath, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_BASIC_STATS, &status) ==
	    0) {
		if ((status.stx_mask & STATX_BTIME) != 0)
			info.mCreationTime = to_local_micros(status.stx_btime);
		if ((status.stx_mask & STATX_MTIME) != 0)
			info.mModificationTime = to_local_micros(status.stx_mtime);
		if ((status.stx_mask & STATX_ATIME) != 0)
			info.mAccessTime = to_local_micros(status.stx_atime);
		if ((status.stx_mask & STATX_SIZE) != 0)
			info.mSize = (int64)status.stx_size;
	}
	outInfos->push_back(info);
	return B_OK;
}

// Each entry lands directly in destFolder under its last name, so "/x/docs/a.txt" becomes "a.txt"
// there. One bad entry does not stop the rest; a cancel does, and files already copied then stay.
status_t TNorpaInternalRawArchiver::Melt(const std::vector<const char*>& entryPaths,
                                         const char* destFolder)
{
	mFailure = norpa_failure();
	if (destFolder == nullptr)
		return B_BAD_VALUE;
	int folder = open(destFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder < 0) {
		status_t status = status_for_errno(errno);
		if (errno == EACCES || errno == EPERM)
			mFailure.reason = NORPA_REASON_NO_PERMISSION;
		return status;
	}
	uint64 entries = 0, bytes = 0;
	if (mProgress != nullptr) {
		for (const char* path : entryPaths) {
			struct stat st;
			if (path != nullptr && stat(path, &st) == 0) {
				entries++;
				bytes += uint64(st.st_size);
			}
		}
		mProgress->SetTotals(entries, bytes);
	}
	// Every file that can be copied is; the first failure is reported. Followed, each
	// copy is counted by the block and a cancel stops it at the next.
	status_t result = B_OK;
	// An entry already in place counts as done; one the user skips counts as neither done nor
	// failed.
	uint64 done = 0, copied = 0, failed = 0;
	for (const char* path : entryPaths) {
		if (path == nullptr)
			continue;
		if (mProgress != nullptr && mProgress->IsCanceled()) {
			result = B_CANCELED;
			break;
		}
		struct stat source, there;
		// An empty folder of a dropped tree: made, or taken as it is when it is there.
		if (stat(path, &source) == 0 && S_ISDIR(source.st_mode)) {
			// Only the folder itself is made; files in it must be listed on their own. A link to a
			// folder serves as well as a folder, since fstatat follows links here.
			std::string leaf = extract_file_name(path);
			if (mkdirat(folder, leaf.c_str(), 0755) == 0 ||
			    (errno == EEXIST && fstatat(folder, leaf.c_str(), &there, 0) == 0 &&
			     S_ISDIR(there.st_mode))) {
				done++;
				continue;
			}
			failed++;
			if (result == B_OK)
				result = status_for_errno(errno);
			continue;
		}
		// stat follows links, so a link to a file is copied as that file; pipes, sockets and
		// devices are refused.
		if (stat(path, &source) != 0 || !S_ISREG(source.st_mode)) {
			failed++;
			if (result == B_OK)
				result = status_for_errno(errno != 0 ? errno : EINVAL);
			continue;
		}
		std::string leaf = extract_file_name(path);
		Placement how = Placement::New;
		if (fstatat(folder, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
			// The file itself, dropped from the destination: already where it goes.
			if (there.st_dev == source.st_dev && there.st_ino == source.st_ino) {
				done++;
				continue;
			}
			// A folder in the way is never replaced, and the asker is not asked about it.
			if (S_ISDIR(there.st_mode) || mAsker == nullptr) {
				failed++;
				if (result == B_OK) {
					result = B_FILE_EXISTS;
					mFailure.reason = NORPA_REASON_EXISTS;
					strncpy(mFailure.entry, leaf.c_str(), sizeof(mFailure.entry) - 1);
				}
				continue;
			}
			norpa_overwrite_question question;
			question.entryPath = leaf.c_str();
			question.targetPath = leaf.c_str();
			question.entrySize = (int64)source.st_size;
			struct statx_timestamp stamp = {};
			stamp.tv_sec = source.st_mtim.tv_sec;
			question.entryTime = to_local_micros(stamp);
			question.fileSize = (int64)there.st_size;
			question.fileTime = (int64)there.st_mtim.tv_sec * 1000000 + there.st_mtim.tv_nsec / 1000;
			norpa_overwrite_answer answer = mAsker->Ask(question);
			if (answer == NORPA_OVERWRITE_CANCEL) {
				result = B_CANCELED;
				break;
			}
			if (answer == NORPA_OVERWRITE_SKIP)
				continue;
			// An answer other than an explicit replace keeps both files.
			how = answer == NORPA_OVERWRITE_REPLACE ? Placement::Replace : Placement::KeepBoth;
		}
		std::function<bool(size_t)> onBlock;
		if (mProgress != nullptr) {
			mProgress->SetEntry(path);
			// done leaves out the file in progress, while copied grows with each block. Without
			// progress onBlock stays empty, and copy_into uses the plain copy.
			onBlock = [this, &done, &copied](size_t n) {
				copied += n;
				mProgress->SetDone(done, copied);
				return !mProgress->IsCanceled();
			};
		}
		status_t status = copy_into(path, destFolder, folder, leaf, source.st_mode, how, onBlock);
		if (status == B_CANCELED) {
			result = B_CANCELED;
			break;
		}
		if (status == B_OK)
			done++;
		else
			failed++;
		if (mProgress != nullptr)
			mProgress->SetDone(done, copied);
		// A copy error takes over from B_FILE_EXISTS, but another earlier failure stays.
		if (status != B_OK && (result == B_OK || result == B_FILE_EXISTS)) {
			result = status;
			if (status == B_PERMISSION_DENIED || status == B_READ_ONLY_DEVICE)
				mFailure.reason = NORPA_REASON_NO_PERMISSION;
			else if (status == B_DEVICE_FULL)
				mFailure.reason = NORPA_REASON_DISK_FULL;
		}
	}
	close(folder);
	if (result == B_CANCELED)
		mFailure.reason = NORPA_REASON_CANCELED;
	mFailure.entriesWritten = done;
	if (result != B_OK)
		mFailure.entriesNotWritten = failed;
	return result;
}

status_t TNorpaInternalRawArchiver::MeltAll(const char* destFolder)
{
	return B_UNSUPPORTED;
}

status_t TNorpaInternalRawArchiver::SetTo(const entry_ref* ref, uint32 openMode)
{
	if (ref == nullptr) {
		mFileSet = false;
		return B_BAD_VALUE;
	}
	// The path is checked first, so a refused name is never created.
	BPath path(ref);
	status_t status = path.InitCheck();
	// Path() is read only after InitCheck succeeded, as it is null otherwise. The >= leaves room
	// for the ending zero.
	if (status == B_OK && strlen(path.Path()) >= sizeof(mFilePath))
		status = B_NAME_TOO_LONG;
	if (status == B_OK)
		status = TNorpaArchiver::SetTo(ref, openMode);
	if (status != B_OK) {
		// mFileSet alone tells whether a path is set; mFilePath may still hold the previous one.
		mFileSet = false;
		return status;
	}
	strcpy(mFilePath, path.Path());
	mFileSet = true;
	return B_OK;
}

status_t TNorpaInternalRawArchiver::Perform(perform_code code, void* arg)
{
	// Progress and asker are borrowed: they are not freed here and stay in use until replaced or
	// set to null, even across Unset.
	if (code == NORPA_PERFORM_SET_PROGRESS) {
		mProgress = static_cast<TNorpaProgress*>(arg);
		return B_OK;
	}
	if (code == NORPA_PERFORM_SET_OVERWRITE_ASKER) {
		mAsker = static_cast<TNorpaOverwriteAsker*>(arg);
		return B_OK;
	}
	if (code == NORPA_PERFORM_FAILURE && arg != nullptr) {
		*static_cast<norpa_failure*>(arg) = mFailure;
		return B_OK;
	}
	return TNorpaArchiver::Perform(code, arg);
}

namespace
{
// Sorts the entries within a folder by bytes, so "B" comes before "a".
int by_name(const FTSENT** a, const FTSENT** b)
{
	return strcmp((*a)->fts_name, (*b)->fts_name);
}

int64 local_micros(const struct timespec& at)
{
	struct statx_timestamp stamp = {};
	stamp.tv_sec = at.tv_sec;
	return to_local_micros(stamp);
}
} // namespace

status_t TNorpaInternalRawArchiver::ListFolder(const char* folder,
                                               std::vector<TIndividualInfo>* outInfos,
                                               std::vector<std::string>* outPaths,
                                               FolderTrouble* trouble)
{
	if (folder == nullptr || outInfos == nullptr || outPaths == nullptr || trouble == nullptr)
		return B_BAD_VALUE;
	std::string root(folder);
	// "/home/u/docs//" becomes "/home/u/docs" with nameStart 8, so a file in it is listed as
	// "docs/a.txt". For a bare "docs", npos + 1 wraps to 0 and the whole path is the name.
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	// Stored names start at the folder's own name: its parent's path is left off.
	size_t nameStart = root.find_last_of('/') + 1;
	if (root == "/" || nameStart >= root.size())
		return B_BAD_VALUE;
	// fts_open wants a list ended by null. FTS_NOCHDIR leaves the working directory alone, which
	// all threads of the process share.
	char* roots[] = {const_cast<char*>(root.c_str()), nullptr};
	// Physical: a link is listed as itself and never followed out of the tree.
	FTS* walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, by_name);
	if (walk == nullptr)
		return status_for_errno(errno);
	status_t status = B_OK;
	auto add = [&](FTSENT* node, bool folderEntry) {
		std::string name = std::string(node->fts_path).substr(nameStart);
		if (folderEntry)
			name += "/";
		TIndividualInfo info;
		// At most 255 bytes fit before the ending zero; a longer name is counted and left out, not
		// cut short.
		if (name.size() >= sizeof(info.mPath)) {
			trouble->tooLong++;
			return;
		}
		memcpy(info.mPath, name.c_str(), name.size() + 1);
		const struct stat* st = node->fts_statp;
		info.mModificationTime = local_micros(st->st_mtim);
		info.mAccessTime = local_micros(st->st_atim);
		info.mSize = folderEntry ? 0 : (int64)st->st_size;
		// Both vectors grow together, so a record and its disk path share an index if the vectors
		// started at equal length.
		outInfos->push_back(info);
		outPaths->emplace_back(node->fts_path);
	};
	// fts_number of a folder: whether anything was found in it.
	while (FTSENT* node = fts_read(walk)) {
		// fts gives a readable folder twice, before its contents (FTS_D) and after them (FTS_DP).
		// Take "d" holding only an empty "e": "d" starts at 0, then "e" sets it to 1 and itself to
		// 0, so only "d/e/" is listed. Entries left out below count as contents too.
		if (node->fts_parent != nullptr && node->fts_level > 0)
			node->fts_parent->fts_number = 1;
		switch (node->fts_info) {
		case FTS_D:
			node->fts_number = 0;
			break;
		case FTS_DP:
			if (node->fts_number == 0)
				add(node, true);
			break;
		case FTS_F:
		case FTS_SL:
		case FTS_SLNONE:
			add(node, false);
			break;
		case FTS_DNR:
		case FTS_ERR:
		case FTS_NS:
			// Without the starting folder there is nothing to list, so the call fails. Trouble
			// deeper down is only counted, with the first path kept, and the walk goes on.
			if (node->fts_level == 0) {
				status = status_for_errno(node->fts_errno != 0 ? node->fts_errno : EACCES);
				break;
			}
			if (trouble->unreadable.empty())
				trouble->unreadable = node->fts_path;
			trouble->unreadableCount++;
			break;
		case FTS_DC:
			break;
		default:
			trouble->special++;
			break;
		}
		// The breaks above leave only the switch; this one ends the walk.
		if (status != B_OK)
			break;
	}
	fts_close(walk);
	return status;
}

void TNorpaInternalRawArchiver::Unset()
{
	TNorpaArchiver::Unset();
	memset(mFilePath, 0, sizeof(mFilePath));
	mFileSet = false;
}
