// Helpers for code inside the kits that must see the hidden part of an
// entry_ref or move refs through flattened messages.
#ifndef _ENTRY_REF_PRIVATE_H
#define _ENTRY_REF_PRIVATE_H

#include <string>

#include <Entry.h>

// Flattened layout, little-endian: int64 device, int64 directory,
// uint32 folder-path length, the folder path, uint32 name length, the name
// (no terminators; length 0 stands for a null name or path). An empty ref
// round-trips.
bool flatten_entry_ref(const entry_ref& ref, std::string* out);
// Checks every length against size; false (ref untouched) on bad data.
bool unflatten_entry_ref(const void* data, size_t size, entry_ref* ref);

// The parent folder's absolute path, or NULL when the ref has none.
const char* entry_ref_directory_path(const entry_ref& ref);
status_t set_entry_ref_directory_path(entry_ref* ref, const char* path);

// The full path of the entry ("folder/name"; the folder itself for ".").
// B_ENTRY_NOT_FOUND when the folder is gone or no longer the one the ref
// names; B_BAD_VALUE for an empty ref.
status_t entry_ref_full_path(const entry_ref& ref, std::string* out);

#endif
