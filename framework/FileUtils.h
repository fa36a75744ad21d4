// Locating the program's files, copying a file with its attributes, and
// reading the save panel's answer.
#ifndef KORVEL_FILE_UTILS_H
#define KORVEL_FILE_UTILS_H

#include <Entry.h>
#include <Message.h>

#include <functional>

namespace korvel
{

enum TBaseDir { BASE_DIR_GIVEN = 0, BASE_DIR_APP = 1, BASE_DIR_SETTINGS = 2 };

// Sets entry to name relative to the base folder; the file need not exist.
bool get_entry(const char* name, BEntry* entry, TBaseDir base, const char* folder = nullptr);

// Copies contents and every extended attribute; 0 on success, -1 on failure.
int copy_file(const char* source, const char* destination);
// The same, telling onBlock the bytes of each block copied; onBlock answers false to stop
// the copy (-1, errno ECANCELED). The copy is written unnamed and put in place whole, so a
// stopped or failed one leaves the target as it was.
int copy_file(const char* source, const char* destination,
              const std::function<bool(size_t bytes)>& onBlock);

// The file a save panel's request names: "name" inside "directory".
bool get_save_ref(const BMessage* message, entry_ref* ref);

} // namespace korvel

#endif
