/*
 * Reads a folder into a sorted list and answers questions about it. SetTo() fills a separate list
 * and puts it in place only at the end, so a folder that cannot be opened leaves the old contents.
 * Flavors, hidden entries and the filter shape the list only during that read, through _Accepts(),
 * so a change to them needs a Reload().
 */
#include "FolderModel.h"

#include <algorithm>
#include <string.h>
#include <strings.h>

#include <Directory.h>
#include <FilePanel.h>
#include <MimeType.h>
#include <Node.h>
#include <NodeInfo.h>
#include <Path.h>

namespace BPrivate
{

status_t FolderModel::SetTo(const entry_ref& folder)
{
	BDirectory directory(&folder);
	status_t status = directory.InitCheck();
	if (status != B_OK)
		return status;

	std::vector<FolderEntry> entries;
	BEntry entry;
	// Links are not followed here, so ref and name stay the link's own.
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		FolderEntry item;
		if (entry.GetRef(&item.ref) != B_OK)
			continue;
		item.name = item.ref.name;
		// A link counts as what it points to; a broken one is left out.
		BEntry target(&item.ref, true);
		struct stat st;
		if (target.GetStat(&st) != B_OK)
			continue;
		item.isDirectory = S_ISDIR(st.st_mode);
		item.size = item.isDirectory ? 0 : st.st_size;
		item.modified = st.st_mtime;
		if (!_Accepts(item))
			continue;
		entries.push_back(std::move(item));
	}
	std::sort(entries.begin(), entries.end(), Less);
	fEntries = std::move(entries);
	fFolder = folder;
	return B_OK;
}

status_t FolderModel::Reload()
{
	if (fFolder.name == NULL)
		return B_NO_INIT;
	// A copy, because SetTo() assigns to fFolder while it still uses its argument.
	entry_ref folder = fFolder;
	return SetTo(folder);
}

status_t FolderModel::GetParent(entry_ref* parent) const
{
	BEntry entry(&fFolder);
	BEntry up;
	status_t status = entry.GetParent(&up);
	if (status != B_OK)
		return status;
	return up.GetRef(parent);
}

int32 FolderModel::IndexOf(const char* name) const
{
	for (size_t i = 0; i < fEntries.size(); i++) {
		if (fEntries[i].name == name)
			return int32(i);
	}
	return -1;
}

bool FolderModel::IsChoosable(const FolderEntry& entry) const
{
	// With B_FILE_NODE alone a folder is listed but not choosable, so it can only be entered.
	if (entry.isDirectory)
		return (fFlavors & B_DIRECTORY_NODE) != 0;
	return (fFlavors & (B_FILE_NODE | B_SYMLINK_NODE)) != 0;
}

bool FolderModel::Less(const FolderEntry& a, const FolderEntry& b)
{
	if (a.isDirectory != b.isDirectory)
		return a.isDirectory;
	int order = strcasecmp(a.name.c_str(), b.name.c_str());
	if (order != 0)
		return order < 0;
	// "Readme" and "readme" tie above; comparing bytes puts "Readme" first, so different names
	// never count as equal.
	return a.name < b.name;
}

int32 FolderModel::FindPrefix(const std::vector<const FolderEntry*>& entries, const char* prefix,
                              int32 start)
{
	size_t length = strlen(prefix);
	// An empty prefix would match the first name it met.
	if (length == 0)
		return -1;
	for (size_t i = std::max<int32>(start, 0); i < entries.size(); i++) {
		if (strncasecmp(entries[i]->name.c_str(), prefix, length) == 0)
			return int32(i);
	}
	return -1;
}

bool FolderModel::_Accepts(const FolderEntry& entry)
{
	if (!fShowHidden && entry.name[0] == '.')
		return false;
	// Folders are listed in every mode, as the way to other folders.
	if (!entry.isDirectory && (fFlavors & (B_FILE_NODE | B_SYMLINK_NODE)) == 0)
		return false;
	if (fFilter == nullptr)
		return true;
	BNode node(&entry.ref);
	struct stat st;
	if (node.GetStat(&st) != B_OK)
		return false;
	char type[B_MIME_TYPE_LENGTH] = "";
	BNodeInfo info(&node);
	// A type that cannot be read reaches the filter as "".
	if (info.GetType(type) != B_OK)
		type[0] = '\0';
	return fFilter->Filter(&entry.ref, &node, &st, type);
}

} // namespace BPrivate
