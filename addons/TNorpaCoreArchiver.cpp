/*
 * Presents the archive core to the Translation Kit as one translator, fixed at construction to a
 * single format or to the read-only catch-all. Identify sniffs a stream and bids a capability;
 * SetTo gives the core a path, on which listing, melting, freezing and testing then work through
 * fArchive. The core's entries, failures and questions are turned here into the host's records,
 * with text cut to fixed buffers and times given in microseconds. A host that knows only the base
 * class reaches the askers, progress, charsets, test and failure details through Perform. Askers
 * and progress records must be set before the call they serve and outlive it.
 */
#include "TNorpaCoreArchiver.h"

#include <DataIO.h>
#include <Path.h>
#include <TNorpaPasswordAsker.h>

#include <string.h>

#include <algorithm>
#include <new>

#include "NameCharset.h"
#include "Names.h"
#include "Times.h"

namespace
{

const uint32 kArchiveGroup = 'arcv';
// A specific add-on wins over the catch-all; both win over the built-in raw archiver (0).
const float kSpecificCapability = 0.6f;
const float kCatchAllCapability = 0.3f;
// Lies below the catch-all's 0.3, so a specific add-on that can only guess at the content loses to
// it.
const float kUnsureCapability = 0.2f;

void Fill(translation_format* f, const norpa::FormatRow& info)
{
	// This is what ends both strings: strncpy adds no terminator when the source fills the size -
	// 1 bytes it may copy, so the last byte stays the zero written here.
	memset(f, 0, sizeof(*f));
	f->type = info.type;
	f->group = kArchiveGroup;
	f->quality = 0.5f;
	f->capability = info.format == norpa::Format::Any ? kCatchAllCapability : kSpecificCapability;
	strncpy(f->MIME, info.mime, sizeof(f->MIME) - 1);
	strncpy(f->name, info.name, sizeof(f->name) - 1);
}

// size must be at least 1: one byte is kept for the terminator, and a size of 0 would wrap size -
// 1 to the largest size_t and lift the limit.
void Copy(char* dst, size_t size, const std::string& s)
{
	std::string cut = norpa::CutUtf8(s, size - 1);
	memcpy(dst, cut.data(), cut.size());
	dst[cut.size()] = '\0';
}

// Times flagged as local are wall clock readings already and must not be shifted a second time;
// the others go through WallClockOf first.
int64 Micros(int64_t seconds, bool local)
{
	return norpa::ClampedMicros(local ? seconds : norpa::WallClockOf(seconds));
}

} // namespace

// A specific format offers one input, its own row, which is also its output; the catch-all offers
// the whole kReaderInputs table. fInputs is not resized after this, so the pointer InputFormats
// hands out holds for the life of the object.
TNorpaCoreArchiver::TNorpaCoreArchiver(norpa::Format format)
    : fFormat(format), fArchive(format), fName(norpa::RowOf(format).archiver)
{
	Fill(&fOutput, norpa::RowOf(format));
	Fill(&fInput, norpa::RowOf(format));
	if (format != norpa::Format::Any) {
		fInputs.resize(1);
		Fill(&fInputs[0], norpa::RowOf(format));
		return;
	}
	fInputs.resize(norpa::kReaderInputCount);
	for (size_t i = 0; i < fInputs.size(); i++)
		Fill(&fInputs[i], norpa::kReaderInputs[i]);
}

TNorpaCoreArchiver::~TNorpaCoreArchiver() {}

const char* TNorpaCoreArchiver::TranslatorName() const
{
	return fName.c_str();
}

const char* TNorpaCoreArchiver::TranslatorInfo() const
{
	return fFormat == norpa::Format::Any ? "Reads rar, lzh, cab, iso9660, cpio, xar, ar, tar, zip, "
	                                       "7z and single compressed files"
	                                     : "Reads and writes one archive format";
}

int32 TNorpaCoreArchiver::TranslatorVersion() const
{
	return 100;
}

const translation_format* TNorpaCoreArchiver::InputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = int32(fInputs.size());
	return fInputs.data();
}

// The catch-all reports no outputs, in step with Freeze, which refuses it.
const translation_format* TNorpaCoreArchiver::OutputFormats(int32* outCount) const
{
	if (fFormat == norpa::Format::Any) {
		if (outCount != nullptr)
			*outCount = 0;
		return nullptr;
	}
	if (outCount != nullptr)
		*outCount = 1;
	return &fOutput;
}

status_t TNorpaCoreArchiver::Identify(BPositionIO* source, const translation_format* hint,
                                      BMessage* ioExtension, translator_info* outInfo,
                                      uint32 outType)
{
	if (source == nullptr || (outType != 0 && outType != NORPA_RAW_TYPE))
		return B_NO_TRANSLATOR;
	// A source that cannot tell its size is still sniffed, with -1 for an unknown size.
	off_t size = -1;
	if (source->GetSize(&size) != B_OK)
		size = -1;
	norpa::SniffResult sniff = norpa::Sniff(
	    [source](off_t at, void* buffer, size_t size) { return source->ReadAt(at, buffer, size); },
	    size);
	if (!norpa::Archive::Recognises(fFormat, sniff))
		return B_NO_TRANSLATOR;
	// Example: a bzip2 file offered without a hint to the add-on for bzip2 tars bids 0.2 and loses
	// to the catch-all's 0.3; with a hint whose MIME is the add-on's own the bid stays 0.6 and
	// wins.
	float capability = fInput.capability;
	// A bzip2 head shows nothing of its content; only the file's type can say it is a tar.
	if (norpa::IsCompressor(sniff.outer) && !sniff.innerKnown && fFormat != norpa::Format::Any &&
	    (hint == nullptr || strcmp(hint->MIME, fInput.MIME) != 0))
		capability = kUnsureCapability;
	if (outInfo != nullptr) {
		outInfo->type = fInput.type;
		outInfo->group = fInput.group;
		outInfo->quality = fInput.quality;
		outInfo->capability = capability;
		// outInfo is the caller's memory and need not be zeroed, so unlike in Fill the terminator
		// is written by hand.
		strncpy(outInfo->name, fInput.name, sizeof(outInfo->name) - 1);
		outInfo->name[sizeof(outInfo->name) - 1] = '\0';
		strncpy(outInfo->MIME, fInput.MIME, sizeof(outInfo->MIME) - 1);
		outInfo->MIME[sizeof(outInfo->MIME) - 1] = '\0';
	}
	return B_OK;
}

int32 TNorpaCoreArchiver::SubClassCompatiIdent() const
{
	return 1;
}

status_t TNorpaCoreArchiver::Freeze(const std::vector<const char*>& paths, const char* baseFolder)
{
	if (fFormat == norpa::Format::Any)
		return B_UNSUPPORTED;
	return fArchive.Freeze(paths, baseFolder, mJunkPathsInFreezing);
}

// Appends to outInfos and leaves the records already there alone; first marks where this listing
// begins. A damaged archive gives NORPA_LISTING_DAMAGED, and the records that did arrive are not
// dropped for it here.
status_t TNorpaCoreArchiver::GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos)
{
	if (outInfos == nullptr)
		return B_BAD_VALUE;
	// Each entry becomes its record as it arrives: the listing is never held twice.
	const size_t first = outInfos->size();
	norpa::EntrySink sink;
	sink.expect = [outInfos, first](uint64_t count) {
		// Room for them at once rather than by doubling; the count (of the whole listing,
		// told first and again at its end) is the reader's word, bounded by the host, and
		// only pages that are filled are paid for.
		if (first + count > outInfos->capacity()) {
			// With 10 records already there and a count of 500, room for 510 is asked for. A
			// refusal is swallowed, since reserving only saves copying and emplace_back can still
			// grow the vector.
			try {
				outInfos->reserve(first + size_t(count));
			} catch (const std::bad_alloc&) {
			}
		}
	};
	sink.take = [outInfos](norpa::Entry&& e) {
		outInfos->emplace_back();
		TIndividualInfo& info = outInfos->back();
		Copy(info.mPath, sizeof(info.mPath), e.key);
		Copy(info.mMethod, sizeof(info.mMethod), e.method);
		info.mExtra1 = int32(e.index);
		// A time the entry does not have leaves the new record's own default in place.
		if (e.hasAtime)
			info.mAccessTime = Micros(e.atime, e.localTimes);
		if (e.hasCtime)
			info.mCreationTime = Micros(e.ctime, e.localTimes);
		if (e.hasMtime)
			info.mModificationTime = Micros(e.mtime, e.localTimes);
		info.mCompressedSize = e.compressedSize;
		info.mSize = e.size;
	};
	// Takes back only this listing's records. resize keeps the capacity, so when nothing came
	// before them the swap with an empty vector gives the memory back too.
	auto drop = [outInfos, first] {
		outInfos->resize(first);
		if (first == 0)
			std::vector<TIndividualInfo>().swap(*outInfos);
	};
	sink.discard = drop;
	status_t status = fArchive.List(sink);
	// Taken whatever the status, so NameCharsets speaks of the latest listing and not of an
	// earlier one.
	fListedCharset = fArchive.NameCharset();
	if (status == norpa::worker::kListingTooLarge) {
		// Refused whole: nothing of it stays to fill the memory.
		drop();
		return NORPA_LISTING_TOO_LARGE;
	}
	return status == B_BAD_DATA ? NORPA_LISTING_DAMAGED : status;
}

status_t TNorpaCoreArchiver::Melt(const std::vector<const char*>& entryPaths,
                                  const char* destFolder)
{
	return fArchive.Extract(entryPaths, destFolder, mJunkPathsInMelting);
}

status_t TNorpaCoreArchiver::MeltAll(const char* destFolder)
{
	return fArchive.ExtractAll(destFolder, mJunkPathsInMelting);
}

// Tries the asked mode first, then read-only. The result stays that of the first try: a host that
// wants to write to a read-only archive gets the error, yet can list and melt it. A ref turned
// null is the sign that no open worked.
status_t TNorpaCoreArchiver::SetTo(const entry_ref* ref, uint32 openMode)
{
	status_t status = TNorpaArchiver::SetTo(ref, openMode);
	// A read-only archive can still be listed and melted.
	if (status != B_OK && openMode != B_READ_ONLY)
		if (TNorpaArchiver::SetTo(ref, B_READ_ONLY) != B_OK)
			ref = nullptr;
	if (status != B_OK && openMode == B_READ_ONLY)
		ref = nullptr;
	BPath path;
	if (ref == nullptr || path.SetTo(ref) != B_OK) {
		// Nothing stale: a failed SetTo leaves no archive to list.
		fArchive.SetPath("");
		return status != B_OK ? status : B_ENTRY_NOT_FOUND;
	}
	fArchive.SetPath(path.Path());
	return status;
}

void TNorpaCoreArchiver::Unset()
{
	TNorpaArchiver::Unset();
	// The empty path also makes the core wipe its passwords and forget its listing.
	fArchive.SetPath("");
}

// The pointer leads into the core's own string, which later calls change; a host that wants to
// keep the text must copy it.
const char* TNorpaCoreArchiver::ErrorText() const
{
	return fArchive.LastError().c_str();
}

// The core's reasons are numbered as the archiver's.
static_assert(int32(norpa::Reason::Canceled) == NORPA_REASON_CANCELED);
static_assert(int32(norpa::Reason::Damaged) == NORPA_REASON_DAMAGED);
static_assert(int32(norpa::Reason::Bomb) == NORPA_REASON_BOMB);
static_assert(int32(norpa::Reason::NoPermission) == NORPA_REASON_NO_PERMISSION);
static_assert(int32(norpa::Reason::DiskFull) == NORPA_REASON_DISK_FULL);
static_assert(int32(norpa::Reason::ReaderCrashed) == NORPA_REASON_READER_CRASHED);
static_assert(int32(norpa::Reason::ReaderStalled) == NORPA_REASON_READER_STALLED);
static_assert(int32(norpa::Reason::Exists) == NORPA_REASON_EXISTS);
static_assert(int32(norpa::Reason::TooLarge) == NORPA_REASON_TOO_LARGE);

// Askers and the progress record are borrowed, not owned: a null arg takes them off again, which
// the host must do before deleting them. A null arg with the error text, failure or test code
// falls through to the base class.
status_t TNorpaCoreArchiver::Perform(perform_code code, void* arg)
{
	if (code == NORPA_PERFORM_ERROR_TEXT && arg != nullptr) {
		*static_cast<const char**>(arg) = ErrorText();
		return B_OK;
	}
	if (code == NORPA_PERFORM_SET_PASSWORD_ASKER) {
		SetPasswordAsker(static_cast<TNorpaPasswordAsker*>(arg));
		return B_OK;
	}
	// Password trouble is looked at first because it names a more exact reason than the core's
	// failure record. When there is none, the general branch further down answers the same code.
	if (code == NORPA_PERFORM_FAILURE && arg != nullptr && PasswordFailure(
	        static_cast<norpa_failure*>(arg)))
		return B_OK;
	if (code == NORPA_PERFORM_SET_OVERWRITE_ASKER) {
		fAsker = static_cast<TNorpaOverwriteAsker*>(arg);
		if (fAsker == nullptr) {
			fArchive.SetAsker(nullptr);
			return B_OK;
		}
		// The question's strings are borrowed from q and hold only while Ask runs.
		fArchive.SetAsker([this](const norpa::OverwriteQuestion& q) {
			norpa_overwrite_question question;
			question.entryPath = q.entry.c_str();
			question.targetPath = q.target.c_str();
			question.entrySize = q.entrySize;
			// As the listing shows it: the wall clock in microseconds.
			question.entryTime = q.hasEntryTime ? Micros(q.entryTime, false) : -1;
			question.fileSize = q.fileSize;
			question.fileTime = q.fileTimeNs / 1000;
			switch (fAsker->Ask(question)) {
			case NORPA_OVERWRITE_REPLACE:
				return norpa::OverwriteAnswer::Replace;
			case NORPA_OVERWRITE_SKIP:
				return norpa::OverwriteAnswer::Skip;
			case NORPA_OVERWRITE_KEEP_BOTH:
				return norpa::OverwriteAnswer::KeepBoth;
			// An answer outside the known values cancels, so a file is replaced only when the
			// asker plainly said so.
			default:
				return norpa::OverwriteAnswer::Cancel;
			}
		});
		return B_OK;
	}
	if (code == NORPA_PERFORM_SET_PROGRESS) {
		fReport.progress = static_cast<TNorpaProgress*>(arg);
		// Detached when arg is null, since Report's methods use progress without checking it.
		fArchive.SetReport(arg != nullptr ? &fReport : nullptr);
		return B_OK;
	}
	if (code == NORPA_PERFORM_FAILURE && arg != nullptr) {
		const norpa::Failure& why = fArchive.LastFailure();
		norpa_failure* failure = static_cast<norpa_failure*>(arg);
		*failure = norpa_failure();
		// A plain cast is enough because the static_asserts above pin the two numberings together.
		failure->reason = int32(why.reason);
		Copy(failure->entry, sizeof(failure->entry), why.entry);
		failure->entriesWritten = why.entriesWritten;
		failure->entriesNotWritten = why.entriesNotWritten;
		return B_OK;
	}
	if (code == NORPA_PERFORM_NAME_CHARSETS)
		return arg != nullptr ? NameCharsets(static_cast<norpa_name_charsets*>(arg)) : B_BAD_VALUE;
	if (code == NORPA_PERFORM_SET_NAME_CHARSET)
		return SetNameCharset(static_cast<const char*>(arg));
	if (code == NORPA_PERFORM_TEST && arg != nullptr)
		return Test(static_cast<norpa_test_result*>(arg));
	return TNorpaArchiver::Perform(code, arg);
}

// current is noted before count moves on, so it is the index in names of the charset the listing
// used. Without a listed charset the caller gets B_UNSUPPORTED and a record already reset.
status_t TNorpaCoreArchiver::NameCharsets(norpa_name_charsets* out) const
{
	*out = norpa_name_charsets();
	if (fListedCharset.empty())
		return B_UNSUPPORTED;
	for (const std::string& charset : norpa::NameCharsetChoices(fListedCharset)) {
		if (out->count == norpa_name_charsets::kMax)
			break;
		if (charset == fListedCharset)
			out->current = out->count;
		Copy(out->names[out->count++], sizeof(out->names[0]), charset);
	}
	return B_OK;
}

// Null goes back to the reader's own choice. Either way ForceNameCharset forgets the listing, so
// the host must list again to see the names in the new charset.
status_t TNorpaCoreArchiver::SetNameCharset(const char* charset)
{
	if (charset == nullptr) {
		fArchive.ForceNameCharset(false, std::string());
		return B_OK;
	}
	// Only a charset of the list reaches the reader, which loaded those before it was shut in.
	if (!norpa::IsNameCharsetChoice(charset))
		return B_BAD_VALUE;
	fArchive.ForceNameCharset(true, charset);
	return B_OK;
}

status_t TNorpaCoreArchiver::Test(norpa_test_result* result)
{
	norpa::TestReport report;
	status_t status = fArchive.Test(&report);
	*result = norpa_test_result();
	result->entriesTested = report.tested;
	result->damagedCount = report.damagedCount;
	// A test that ended with an error does not count as complete, whatever the report says.
	result->complete = report.complete && status == B_OK;
	// Only the first NORPA_TEST_DAMAGE_LISTED entries are passed on; damagedCount still gives the
	// core's full count.
	size_t listed = std::min<size_t>(report.damaged.size(), NORPA_TEST_DAMAGE_LISTED);
	result->damaged.reserve(listed);
	for (size_t i = 0; i < listed; i++)
		result->damaged.push_back({report.damaged[i].entry, report.damaged[i].reason});
	return status;
}

void TNorpaCoreArchiver::SetPasswordAsker(TNorpaPasswordAsker* asker)
{
	if (asker == nullptr) {
		fArchive.SetPasswordAsker(nullptr);
		fArchive.SetNewPasswordAsker(nullptr);
		return;
	}
	// The core asks for a new password when it freezes and for an existing one while it reads.
	// Both lambdas hold the bare asker pointer, so it must stay alive until it is replaced or set
	// to null.
	fArchive.SetNewPasswordAsker([asker](const std::string& name, norpa::Secret* out) {
		char buffer[NORPA_PASSWORD_MAX] = {};
		bool given = asker->AskNew(name.c_str(), buffer, sizeof(buffer)) == NORPA_PASSWORD_ANSWERED;
		// The end is sought in all but the last byte, so an asker that fills the whole buffer
		// without a terminator does not make this read past it.
		if (given)
			out->Set(buffer, strnlen(buffer, sizeof(buffer) - 1));
		// Wiped whatever the answer, since an asker may have written to the buffer before
		// refusing.
		norpa::WipeBytes(buffer, sizeof(buffer));
		return given;
	});
	fArchive.SetPasswordAsker([asker](const std::string& name, bool wasWrong, norpa::Secret* out) {
		char buffer[NORPA_PASSWORD_MAX] = {};
		bool given = asker->Ask(name.c_str(), wasWrong, buffer, sizeof(buffer)) ==
		             NORPA_PASSWORD_ANSWERED;
		if (given)
			out->Set(buffer, strnlen(buffer, sizeof(buffer) - 1));
		norpa::WipeBytes(buffer, sizeof(buffer));
		return given;
	});
}

// Turns the trouble left by the core's last read or freeze into the host's reasons. failure is
// untouched when false is returned, which lets Perform go on to the general record.
bool TNorpaCoreArchiver::PasswordFailure(norpa_failure* failure) const
{
	using Trouble = norpa::Archive::PasswordTrouble;
	int32 reason;
	switch (fArchive.Trouble()) {
	case Trouble::Needed:
		reason = NORPA_REASON_PASSWORD_NEEDED;
		break;
	case Trouble::Wrong:
		reason = NORPA_REASON_PASSWORD_WRONG;
		break;
	case Trouble::Canceled:
		reason = NORPA_REASON_CANCELED;
		break;
	case Trouble::Unsupported:
		reason = NORPA_REASON_ENCRYPTION_UNSUPPORTED;
		break;
	default:
		return false;
	}
	*failure = norpa_failure();
	failure->reason = reason;
	if (fArchive.Trouble() != Trouble::Unsupported)
		Copy(failure->entry, sizeof(failure->entry), fArchive.TroubleEntry());
	return true;
}
