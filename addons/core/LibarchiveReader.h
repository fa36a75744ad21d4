// Lists and extracts through libarchive: every format but a sound zip.
#ifndef NORPA_LIBARCHIVE_READER_H
#define NORPA_LIBARCHIVE_READER_H

#include <SupportDefs.h>

#include <functional>
#include <set>
#include <string>

#include "Entry.h"
#include "Password.h"
#include "SafeTree.h"
#include "Sniff.h"

namespace norpa
{

// raw treats the file as one compressed stream holding a single entry. sniff
// is what the file holds: its compression is decoded (and its checksums verified) by our
// own decoder where it has one.
// name is the archive's own path (path may be another way to open it), for the one entry
// a single compressed file holds.
// With a sink, entries go there as they are read while every name so far is UTF-8; the
// rest wait in out until the charset of the names stored without one is judged (or is
// charset, when given).
status_t ListLibarchive(const std::string& path, const std::string& name, bool raw,
                        const SniffResult& sniff, Listing* out, std::string* error,
                        const EntrySink* sink = nullptr, PasswordSource* passwords = nullptr,
                        const std::string* charset = nullptr);
// selection == nullptr extracts everything; otherwise the listed indexes.
// sniff tells the file's outer compression, whose checksums are verified alongside.
// Encrypted entries take their password from passwords; an encrypted rar is refused with
// kEncryptionUnsupported.
// nameCharset gives the charset of names stored without one (see Listing::nameCharset).
status_t ExtractLibarchive(const std::string& path, const std::string& name, bool raw,
                           const SniffResult& sniff, const std::set<uint64_t>* selection,
                           SafeTree* tree, const std::function<std::string()>& nameCharset,
                           PasswordSource* passwords = nullptr);

// The name a single compressed file's one entry gets: its file name less the suffix.
std::string RawEntryName(const std::string& archivePath);

} // namespace norpa

#endif
