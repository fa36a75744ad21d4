// Reads a zip's central directory once, without visiting the local headers.
#ifndef NORPA_ZIP_DIRECTORY_H
#define NORPA_ZIP_DIRECTORY_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "Entry.h"

namespace norpa
{

// ReadZipDirectory's status for a zip without its end record, as one cut short is: its
// local headers may still be read one after another.
const status_t kZipEndMissing = B_FILE_NOT_FOUND;

// Lists the zip open on fd. On failure *error says why. With a sink, the entries go there
// and out keeps only the listing's facts.
// charset, when given, is what the names stored without a declared charset are read in,
// rather than the one judged from them.
status_t ReadZipDirectory(int fd, Listing* out, std::string* error, const EntrySink* sink = nullptr,
                          const std::string* charset = nullptr);

// Where each entry's data starts (0 for folders and entries whose local header is damaged),
// from the local headers' own name and extra lengths, which may differ from the central
// directory's. B_NOT_ALLOWED when the true extents of two entries meet, or one runs into the
// central directory: entries that share bytes.
status_t LocateZipData(int fd, const Listing& listing, std::vector<uint64_t>* dataAt,
                       std::string* error);

// Seconds since 1970-01-01 of a proleptic Gregorian date and time, with no zone.
int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second);

} // namespace norpa

#endif
