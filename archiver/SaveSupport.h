// File steps of a save: private temporary folders, keeping the old file, and
// writing the new archive beside the target so it only appears when whole.
#ifndef SAVE_SUPPORT_H
#define SAVE_SUPPORT_H

#include <string>

#include <SupportDefs.h>
#include <sys/types.h>

namespace save_support
{
// $TMPDIR when it names a folder, else /tmp.
std::string temp_root();
// "VintoroArchiverTmp_" and six lower-case letters below temp_root(), not
// created.
std::string tmp_folder_name();
// Each step below says why it failed by its status, so that the user can be told.
// Creates a fresh folder of that name with mode 0700, never one that existed.
status_t make_tmp_folder(std::string* folder);
// Removes the folder and everything below it; links are not followed.
void remove_tree(const std::string& path);
// Puts a copy of the file into a new temporary folder: a hard link where the
// file system allows it, else a copy. The copy's path goes to sheltered.
status_t shelter_file(const std::string& path, std::string* sheltered);
// Creates an empty file beside target under a hidden temporary name, never
// one that existed.
status_t make_sibling_file(const std::string& target, std::string* sibling);
// Gives the finished file the target's permissions (or the default ones for a
// new target), flushes it and renames it over target.
status_t commit_sibling(const std::string& sibling, const std::string& target);
} // namespace save_support

#endif
