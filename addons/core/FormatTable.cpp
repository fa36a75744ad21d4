/*
 * Builds two constant tables by including FormatTable.def twice, with other meanings for its
 * macros each time. kFormatRows follows the order of the Format enum, made from the same list, so
 * RowOf can index it by value. kReaderInputs holds what the catch-all reads, and HasTarSuffix
 * searches its suffix lists.
 */
#include "FormatTable.h"

#include <cstring>

namespace norpa
{

// clang-format off
#define NORPA_WRITES(format, image, kind, inner, type, mime, name, archiver, suffixes, reader, \
                     writer, writeFormat, writeFilter, writeOptions) \
	{Format::format, #image, Kind::kind, Kind::inner, type, mime, name, archiver, suffixes, \
	 Library::reader, Library::writer, writeFormat, writeFilter, writeOptions},
#define NORPA_READER(format, image, type, mime, name, archiver) \
	{Format::format, #image, Kind::Unknown, Kind::Unknown, type, mime, name, archiver, "", \
	 Library::Libarchive, Library::None, nullptr, nullptr, nullptr},
// clang-format on
#define NORPA_READS(...)

const FormatRow kFormatRows[] = {
#include "FormatTable.def"
};

#undef NORPA_WRITES
#undef NORPA_READER
#undef NORPA_READS
// Offered by the catch-all, so each is Format::Any here.
// clang-format off
#define NORPA_INPUT(type, mime, name, suffixes) \
	{Format::Any, nullptr, Kind::Unknown, Kind::Unknown, type, mime, name, nullptr, suffixes, \
	 Library::Libarchive, Library::None, nullptr, nullptr, nullptr},
// clang-format on
#define NORPA_WRITES(format, image, kind, inner, type, mime, name, archiver, suffixes, ...)        \
	NORPA_INPUT(type, mime, name, suffixes)
#define NORPA_READER(...)
#define NORPA_READS(type, mime, name, suffixes) NORPA_INPUT(type, mime, name, suffixes)

const FormatRow kReaderInputs[] = {
#include "FormatTable.def"
};

#undef NORPA_WRITES
#undef NORPA_READER
#undef NORPA_READS
#undef NORPA_INPUT

const size_t kFormatCount = sizeof(kFormatRows) / sizeof(kFormatRows[0]);
const size_t kReaderInputCount = sizeof(kReaderInputs) / sizeof(kReaderInputs[0]);

// A row added after Any in the list would make the count exceed Any + 1 and stop the build here.
static_assert(sizeof(kFormatRows) / sizeof(kFormatRows[0]) == size_t(Format::Any) + 1,
              "the catch-all is the last format");

const FormatRow& RowOf(Format format)
{
	// A value past the table gets row 0 instead of a read out of bounds.
	return kFormatRows[size_t(format) < kFormatCount ? size_t(format) : 0];
}

bool Encrypts(const FormatRow& row)
{
	return row.writeOptions != nullptr && strstr(row.writeOptions, "encryption=") != nullptr;
}

bool HasTarSuffix(const char* base, size_t length)
{
	for (size_t i = 0; i < kReaderInputCount; i++) {
		const char* s = kReaderInputs[i].tarSuffixes;
		while (*s != '\0') {
			while (*s == ' ')
				s++;
			// After trailing spaces n is 0, which matches nothing and lets the loop end at the
			// terminator.
			size_t n = strcspn(s, " ");
			// The name must be longer than the suffix: for ".tgz", "a.tgz" matches (5 > 4) but a
			// bare ".tgz" does not.
			if (n > 0 && length > n && memcmp(base + length - n, s, n) == 0)
				return true;
			s += n;
		}
	}
	return false;
}

} // namespace norpa
