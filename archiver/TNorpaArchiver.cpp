/*
 * Gives archivers a shared base in which freezing, listing and melting refuse until a subclass
 * overrides them. SetTo and Unset only open and close mFile, and the two junk flags are merely
 * stored here. The real work is in FormatTime, which turns microseconds into text by replacing one
 * token of a pattern after another through replace_ignoring_case.
 */
#include "TNorpaArchiver.h"

#include <mutex>
#include <stdio.h>
#include <string.h>
#include <string>
#include <strings.h>
#include <time.h>

#include <String.h>

namespace
{

// Never destroyed, so a thread formatting during exit still finds it.
std::mutex& time_lock()
{
	static std::mutex* lock = new std::mutex;
	return *lock;
}

// Replaces every occurrence of token, ignoring case, left to right without overlap.
void replace_ignoring_case(std::string& text, const char* token, const char* replacement)
{
	size_t tokenLength = strlen(token);
	// An empty token would match everywhere without moving position on, and the loop would never
	// end.
	if (tokenLength == 0)
		return;
	std::string result;
	size_t position = 0;
	while (position < text.size()) {
		// The scan goes on behind the matched token, so inserted text is not searched again: "mmm"
		// with "mm" replaced by "07" gives "07m".
		if (text.size() - position >= tokenLength &&
		    strncasecmp(text.c_str() + position, token, tokenLength) == 0) {
			result += replacement;
			position += tokenLength;
		} else
			result += text[position++];
	}
	text.swap(result);
}

} // namespace

TNorpaArchiver::TNorpaArchiver() : mJunkPathsInFreezing(false), mJunkPathsInMelting(false) {}

TNorpaArchiver::~TNorpaArchiver()
{
	mFile.Unset();
}

const char* TNorpaArchiver::TranslatorName() const
{
	return "Norpa Archiver";
}

const char* TNorpaArchiver::TranslatorInfo() const
{
	return "Norpa Archiver";
}

int32 TNorpaArchiver::TranslatorVersion() const
{
	return 100;
}

const translation_format* TNorpaArchiver::InputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = 0;
	return nullptr;
}

const translation_format* TNorpaArchiver::OutputFormats(int32* outCount) const
{
	if (outCount != nullptr)
		*outCount = 0;
	return nullptr;
}

status_t TNorpaArchiver::Identify(BPositionIO* source, const translation_format* hint,
                                  BMessage* ioExtension, translator_info* outInfo, uint32 outType)
{
	return B_NO_TRANSLATOR;
}

status_t TNorpaArchiver::Translate(BPositionIO* source, const translator_info* info,
                                   BMessage* ioExtension, uint32 outType, BPositionIO* destination)
{
	return B_NO_TRANSLATOR;
}

status_t TNorpaArchiver::Freeze(const std::vector<const char*>& paths, const char* baseFolder)
{
	return B_UNSUPPORTED;
}

status_t TNorpaArchiver::GetAllIndividualInfos(std::vector<TIndividualInfo>* outInfos)
{
	return B_UNSUPPORTED;
}

status_t TNorpaArchiver::Melt(const std::vector<const char*>& entryPaths, const char* destFolder)
{
	return B_UNSUPPORTED;
}

status_t TNorpaArchiver::MeltAll(const char* destFolder)
{
	return B_UNSUPPORTED;
}

status_t TNorpaArchiver::SetTo(const entry_ref* ref, uint32 openMode)
{
	return mFile.SetTo(ref, openMode);
}

void TNorpaArchiver::Unset()
{
	mFile.Unset();
}

int32 TNorpaArchiver::SuperClassCompatiIdent() const
{
	return 1;
}

void TNorpaArchiver::SetJunkPathsInMelting(bool junk)
{
	mJunkPathsInMelting = junk;
}

bool TNorpaArchiver::JunkPathsInMelting() const
{
	return mJunkPathsInMelting;
}

void TNorpaArchiver::SetJunkPathsInFreezing(bool junk)
{
	mJunkPathsInFreezing = junk;
}

bool TNorpaArchiver::JunkPathsInFreezing() const
{
	return mJunkPathsInFreezing;
}

void TNorpaArchiver::FormatTime(char* dst, int64 time, const char* pattern) const
{
	if (dst == nullptr)
		return;
	if (pattern == nullptr)
		pattern = "";
	// The value already is local wall-clock time, so gmtime_r splits it without shifting it by a
	// zone. Only whole seconds count: 1500000 becomes 1.
	time_t seconds = (time_t)(time / 1000000);
	struct tm fields;
	{
		std::lock_guard<std::mutex> guard(time_lock());
		struct tm converted;
		// When the conversion fails the fields are all zero, which prints as year 1900, month 01,
		// day 00.
		if (gmtime_r(&seconds, &converted) != nullptr)
			fields = converted;
		else
			memset(&fields, 0, sizeof(fields));
	}

	BString text;
	{
		std::string copy(pattern);
		char year[32];
		// Widened before 1900 is added, so the sum cannot overflow an int; years past 9999 come
		// out with all their digits.
		snprintf(year, sizeof(year), "%lld", (long long)fields.tm_year + 1900);
		replace_ignoring_case(copy, "yyyy", year);
		text = copy.c_str();
	}
	// No step puts in letters, so a later token cannot match what an earlier one wrote. Plain text
	// in the pattern is replaced too, in either case: "mm" is the month and "nn" the minutes, so
	// "HH:MM" shows hour and month.
	FormatTimeReplace(&text, "mm", fields.tm_mon + 1);
	FormatTimeReplace(&text, "dd", fields.tm_mday);
	FormatTimeReplace(&text, "hh", fields.tm_hour);
	FormatTimeReplace(&text, "nn", fields.tm_min);
	FormatTimeReplace(&text, "ss", fields.tm_sec);
	// No size is passed in: dst must have room for the expanded text and its ending zero.
	strcpy(dst, text.String());
}

void TNorpaArchiver::FormatTimeReplace(BString* text, const char* token, int value) const
{
	if (text == nullptr || token == nullptr)
		return;
	char digits[16];
	snprintf(digits, sizeof(digits), "%02d", value);
	// "%02d" pads one digit only; wider values come out as they are.
	std::string copy(text->String());
	replace_ignoring_case(copy, token, digits);
	*text = copy.c_str();
}
