// Finding the archiver add-ons in a folder and choosing one for a file: shared by the archive
// window and the command-line tool.
#ifndef NORPA_ARCHIVER_SET_H
#define NORPA_ARCHIVER_SET_H

#include <functional>
#include <vector>

class TNorpaArchiver;
struct entry_ref;

namespace norpa
{

// The folder below the common add-ons folder that holds archiver add-ons.
extern const char* const kTranslatorsFolder;

// Appends the archivers of the add-ons in folder, in the folder's order; incompatible(name)
// hears of an add-on made for another version of the interface, which is not loaded.
void load_archivers(const char* folder, std::vector<TNorpaArchiver*>* archivers,
                    const std::function<void(const char* name)>& incompatible);

// The archiver that identifies the file with the highest capability (the first of a tie);
// null when none does.
TNorpaArchiver* find_melter(const std::vector<TNorpaArchiver*>& archivers, const entry_ref& ref);

} // namespace norpa

#endif
