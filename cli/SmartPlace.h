// Where an extraction puts an archive's entries so that they never spill over the folder:
// an archive whose entries sit under one top folder, or that holds one file, is extracted as
// it is; any other into a new folder named after the archive.
#ifndef CLI_SMART_PLACE_H
#define CLI_SMART_PLACE_H

#include <string>
#include <vector>

namespace cli
{

struct SmartPlace {
	enum Kind { kOneFolder, kOneFile, kNewFolder } kind;
	std::string top; // kOneFolder: the top folder's name; kOneFile: the file's path
};

// paths: the entries to extract, as the archive names them ("a/b", "a/", "./x").
SmartPlace smart_place(const std::vector<std::string>& paths);

// The archive's name without its archive suffixes: "photos.tar.gz" → "photos".
std::string folder_name_for(const std::string& archiveLeaf);

// name itself when nothing is called so in folder, else "name (2)", "name (3)", ... for a
// folder, "stem (2).ext" for a file.
std::string free_name(const std::string& folder, const std::string& name, bool isFolder);

} // namespace cli

#endif
