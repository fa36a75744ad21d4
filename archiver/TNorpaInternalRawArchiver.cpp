#include "TNorpaInternalRawArchiver.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <ErrnoStatus.h>
#include <Path.h>

#include <FileUtils.h>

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
	time_t seconds = (time_t)stamp.tv_sec;
	struct tm local;
	int64 offset = localtime_r(&seconds, &local) != nullptr ? (int64)local.tm_gmtoff : 0;
	return ((int64)stamp.tv_sec + offset) * 1000000;
}

} // namespace

TNorpaInternalRawArchiver::TNorpaInternalRawArchiver() : mFileSet(false)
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

status_t TNorpaInternalRawArchiver::Melt(const std::vector<const char*>& entryPaths,
                                         const char* destFolder)
{
	mFailure = norpa_failure();
	if (destFolder == nullptr)
		return B_BAD_VALUE;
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
	uint64 done = 0, copied = 0, failed = 0;
	for (const char* path : entryPaths) {
		if (path == nullptr)
			continue;
		errno = 0;
		int r;
		if (mProgress != nullptr) {
			if (mProgress->IsCanceled()) {
				result = B_CANCELED;
				break;
			}
			mProgress->SetEntry(path);
			r = korvel::copy_file(path, destFolder, [this, &done, &copied](size_t n) {
				copied += n;
				mProgress->SetDone(done, copied);
				return !mProgress->IsCanceled();
			});
		} else
			r = korvel::copy_file(path, destFolder);
		if (r != 0 && errno == ECANCELED) {
			result = B_CANCELED;
			break;
		}
		if (r == 0)
			done++;
		else
			failed++;
		if (mProgress != nullptr)
			mProgress->SetDone(done, copied);
		if (r != 0 && result == B_OK) {
			result = status_for_errno(errno);
			if (errno == EACCES || errno == EPERM || errno == EROFS)
				mFailure.reason = NORPA_REASON_NO_PERMISSION;
			else if (errno == ENOSPC || errno == EDQUOT)
				mFailure.reason = NORPA_REASON_DISK_FULL;
		}
	}
	if (result == B_CANCELED)
		mFailure.reason = NORPA_REASON_CANCELED;
	mFailure.entriesWritten = done;
	if (result != B_OK)
		mFailure.entriesNotWritten = entryPaths.size() - done;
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
	if (status == B_OK && strlen(path.Path()) >= sizeof(mFilePath))
		status = B_NAME_TOO_LONG;
	if (status == B_OK)
		status = TNorpaArchiver::SetTo(ref, openMode);
	if (status != B_OK) {
		mFileSet = false;
		return status;
	}
	strcpy(mFilePath, path.Path());
	mFileSet = true;
	return B_OK;
}

status_t TNorpaInternalRawArchiver::Perform(perform_code code, void* arg)
{
	if (code == NORPA_PERFORM_SET_PROGRESS) {
		mProgress = static_cast<TNorpaProgress*>(arg);
		return B_OK;
	}
	if (code == NORPA_PERFORM_FAILURE && arg != nullptr) {
		*static_cast<norpa_failure*>(arg) = mFailure;
		return B_OK;
	}
	return TNorpaArchiver::Perform(code, arg);
}

void TNorpaInternalRawArchiver::Unset()
{
	TNorpaArchiver::Unset();
	memset(mFilePath, 0, sizeof(mFilePath));
	mFileSet = false;
}
