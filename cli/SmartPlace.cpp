/*
 * Turns a list of entry names into a decision on where they land, and supplies names for that
 * place. smart_place reduces each entry to its first path part and compares those parts, without
 * looking at the disk. folder_name_for derives a folder's name from the archive's, also from the
 * text alone. free_name is the one that asks the file system, numbering a name until nothing holds
 * it.
 */
#include "SmartPlace.h"

#include <string.h>
#include <sys/stat.h>

namespace cli
{

namespace
{

// "./a//b/" → "a/b"; what a path means once extracted.
std::string tidy(const std::string& path, bool* isFolder)
{
	std::string out;
	size_t i = 0;
	*isFolder = !path.empty() && path.back() == '/';
	while (i < path.size()) {
		size_t end = path.find('/', i);
		if (end == std::string::npos)
			end = path.size();
		std::string part = path.substr(i, end - i);
		// Empty parts come from leading, doubled or trailing slashes, so "/a", "a/" and "a" all
		// tidy to "a"; only isFolder still tells them apart.
		if (!part.empty() && part != ".") {
			if (!out.empty())
				out += '/';
			out += part;
		}
		i = end + 1;
	}
	return out;
}

bool exists(const std::string& path)
{
	struct stat st;
	// lstat looks at a link itself, so a dangling symlink still counts as a taken name.
	return lstat(path.c_str(), &st) == 0;
}

} // namespace

SmartPlace smart_place(const std::vector<std::string>& paths)
{
	std::string top;
	bool topIsFolder = false;
	size_t named = 0;
	for (const std::string& raw : paths) {
		bool folder = false;
		std::string path = tidy(raw, &folder);
		// An entry like "./" tidies to nothing and has no say in the layout.
		if (path.empty())
			continue;
		named++;
		size_t slash = path.find('/');
		std::string first = path.substr(0, slash);
		// "a/b" proves that "a" is a folder even when the archive lists no "a/" entry.
		if (slash != std::string::npos || folder)
			topIsFolder = true;
		if (top.empty())
			top = first;
		else if (first != top)
			return SmartPlace{SmartPlace::kNewFolder, std::string()};
	}
	if (named == 0)
		return SmartPlace{SmartPlace::kNewFolder, std::string()};
	if (topIsFolder)
		return SmartPlace{SmartPlace::kOneFolder, top};
	// One name, never a folder: a single file, perhaps listed twice.
	return SmartPlace{SmartPlace::kOneFile, top};
}

std::string folder_name_for(const std::string& archiveLeaf)
{
	static const char* const kCompound[] = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst",
	                                        ".tar.lz4", ".tar.lzma", ".tar.lz", ".tar.Z",
	                                        ".tar.lzo"};
	for (const char* suffix : kCompound) {
		size_t n = strlen(suffix);
		// The strict comparison keeps the result from being empty: a file called just ".tar.gz" is
		// passed over here and becomes ".tar" below.
		if (archiveLeaf.size() > n &&
		    strcasecmp(archiveLeaf.c_str() + archiveLeaf.size() - n, suffix) == 0)
			return archiveLeaf.substr(0, archiveLeaf.size() - n);
	}
	size_t dot = archiveLeaf.rfind('.');
	// A leading dot is no suffix, so ".hidden" becomes ".hidden.d".
	if (dot != std::string::npos && dot > 0)
		return archiveLeaf.substr(0, dot);
	// No suffix to take away: the folder may not take the archive's own name.
	return archiveLeaf + ".d";
}

std::string free_name(const std::string& folder, const std::string& name, bool isFolder)
{
	if (!exists(folder + "/" + name))
		return name;
	std::string stem = name, ext;
	size_t dot = name.rfind('.');
	// Only the last suffix moves behind the number: "a.tar.gz" becomes "a.tar (2).gz", while a
	// folder "v1.2" becomes "v1.2 (2)".
	if (!isFolder && dot != std::string::npos && dot > 0) {
		stem = name.substr(0, dot);
		ext = name.substr(dot);
	}
	for (int n = 2;; n++) {
		std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
		if (!exists(folder + "/" + candidate))
			return candidate;
	}
}

} // namespace cli
