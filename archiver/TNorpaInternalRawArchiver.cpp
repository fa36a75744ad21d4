#include "TNorpaInternalRawArchiver.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <Path.h>

#include <FileUtils.h>

namespace
{

const translation_format kInputFormat = {NORPA_RAW_TYPE, 0, 0.0f, 0.0f, "application/raw",
                                         "Melted File"};
const translation_format kOutputFormat = {NORPA_RAW_TYPE, 0, 0.0f, 0.0f, "application/raw",
                                          "Melted File"};

// Local standard time's offset from UTC at the epoch, positive east.
int64 zone_offset()
{
	struct tm epoch = {};
	epoch.tm_year = 70;
	epoch.tm_mday = 1;
	epoch.tm_isdst = 0;
	struct tm copy = epoch;
	time_t local = mktime(&copy);
	copy = epoch;
	return (int64)timegm(&copy) - (int64)local;
}

int64 to_local_micros(const struct statx_timestamp& stamp, int64 offset)
{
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

	int64 offset = zone_offset();
	struct statx status;
	if (statx(AT_FDCWD, mFilePath, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_BASIC_STATS, &status) ==
	    0) {
		if ((status.stx_mask & STATX_BTIME) != 0)
			info.mCreationTime = to_local_micros(status.stx_btime, offset);
		if ((status.stx_mask & STATX_MTIME) != 0)
			info.mModificationTime = to_local_micros(status.stx_mtime, offset);
		if ((status.stx_mask & STATX_ATIME) != 0)
			info.mAccessTime = to_local_micros(status.stx_atime, offset);
		if ((status.stx_mask & STATX_SIZE) != 0)
			info.mSize = (int64)status.stx_size;
	}
	outInfos->push_back(info);
	return B_OK;
}

status_t TNorpaInternalRawArchiver::Melt(const std::vector<const char*>& entryPaths,
                                         const char* destFolder)
{
	if (destFolder == nullptr)
		return B_BAD_VALUE;
	for (const char* path : entryPaths) {
		if (path != nullptr)
			korvel::copy_file(path, destFolder);
	}
	return B_OK;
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

void TNorpaInternalRawArchiver::Unset()
{
	TNorpaArchiver::Unset();
	memset(mFilePath, 0, sizeof(mFilePath));
	mFileSet = false;
}
