// Entry names: decoding legacy encodings, readable keys, fitting fixed fields.
#ifndef NORPA_NAMES_H
#define NORPA_NAMES_H

#include <stddef.h>

#include <string>

namespace norpa
{

bool IsValidUtf8(const std::string& s);
// Raw name bytes to UTF-8: kept when already UTF-8, else Shift_JIS, else CP437.
std::string DecodeName(const std::string& raw);
// Control characters as their visible Unicode pictures (U+2400...), so a key is readable.
std::string ShowControls(const std::string& utf8);
// A name in quotes for an error text, controls shown.
std::string Quoted(const std::string& name);
// Reverses ShowControls.
std::string UndoControls(const std::string& shown);
// Longest prefix of at most max bytes that ends on a character boundary.
std::string CutUtf8(const std::string& s, size_t max);
// The key shown as mPath: readable and short enough for a 256-byte field.
std::string MakeKey(const std::string& name, bool isDir);

} // namespace norpa

#endif
