/*
 * Maps a directory_which code to a path built from the environment, the password database or the
 * place this library was loaded from, and creates the folder on request. Both find_directory
 * overloads go through find_folder, which gets the path and creation mode from folder_for and then
 * calls create_directory if asked. They differ in how they hand over the result: a BPath, or a
 * caller's buffer with its length checked. An empty string from a helper means that no answer was
 * found, and folder_for turns it into B_ENTRY_NOT_FOUND.
 */
#include <FindDirectory.h>

#include <dlfcn.h>
#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <Directory.h>
#include <Path.h>

#include "StoragePrivate.h"

static std::string home_folder()
{
	const char* home = getenv("HOME");
	if (home != NULL && home[0] == '/')
		return home;
	struct passwd entry;
	struct passwd* result = NULL;
	char buffer[4096];
	// A zero return with a NULL result means that the user has no entry. The strings of entry lie
	// in buffer, so pw_dir has to be copied into the returned string before this frame ends.
	if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result) == 0 && result != NULL &&
	    result->pw_dir != NULL)
		return result->pw_dir;
	return std::string();
}

// An absolute $name, else home + fallback; relative values are ignored as the
// base directory convention says.
static std::string xdg_folder(const char* name, const char* fallback)
{
	const char* value = getenv(name);
	if (value != NULL && value[0] == '/')
		return value;
	std::string home = home_folder();
	// An empty home stays empty: adding the fallback would give a folder in the root, such as
	// "/.config".
	return home.empty() ? home : home + fallback;
}

static std::string temp_folder()
{
	const char* value = getenv("TMPDIR");
	if (value != NULL && value[0] == '/')
		return value;
	return "/tmp";
}

// Add-ons live in "add-ons" beside libkits, wherever it is installed.
static std::string kits_addons_folder()
{
	Dl_info info;
	if (dladdr((const void*)&kits_addons_folder, &info) == 0 || info.dli_fname == NULL)
		return std::string();
	char* resolved = realpath(info.dli_fname, NULL);
	if (resolved == NULL)
		return std::string();
	std::string path = resolved;
	free(resolved);
	size_t slash = path.rfind('/');
	// "/usr/lib/libkits.so" gives "/usr/lib/add-ons"; a library directly in the root gives
	// "/add-ons".
	return (slash == 0 ? std::string() : path.substr(0, slash)) + "/add-ons";
}

static status_t folder_for(directory_which which, std::string* path, mode_t* mode)
{
	*mode = 0755;
	switch (which) {
	case B_USER_DIRECTORY:
		*path = home_folder();
		break;
	case B_USER_SETTINGS_DIRECTORY:
	case B_USER_CONFIG_DIRECTORY:
		*path = xdg_folder("XDG_CONFIG_HOME", "/.config");
		*mode = 0700;
		break;
	case B_USER_DATA_DIRECTORY:
		*path = xdg_folder("XDG_DATA_HOME", "/.local/share");
		*mode = 0700;
		break;
	case B_USER_CACHE_DIRECTORY:
		*path = xdg_folder("XDG_CACHE_HOME", "/.cache");
		*mode = 0700;
		break;
	case B_USER_ADDONS_DIRECTORY: {
		std::string data = xdg_folder("XDG_DATA_HOME", "/.local/share");
		*path = data.empty() ? data : data + "/vintoro-archiver/add-ons";
		*mode = 0700;
		break;
	}
	case B_DESKTOP_DIRECTORY: {
		std::string home = home_folder();
		*path = home.empty() ? home : home + "/Desktop";
		break;
	}
	case B_TRASH_DIRECTORY: {
		std::string data = xdg_folder("XDG_DATA_HOME", "/.local/share");
		*path = data.empty() ? data : data + "/Trash/files";
		*mode = 0700;
		break;
	}
	case B_COMMON_TEMP_DIRECTORY:
	case B_SYSTEM_TEMP_DIRECTORY:
		*path = temp_folder();
		break;
	case B_COMMON_ADDONS_DIRECTORY:
	case B_SYSTEM_ADDONS_DIRECTORY:
		*path = kits_addons_folder();
		break;
	default:
		return B_BAD_VALUE;
	}
	if (path->empty())
		return B_ENTRY_NOT_FOUND;
	if (path->size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	return B_OK;
}

static status_t find_folder(directory_which which, bool create, std::string* path)
{
	mode_t mode;
	status_t status = folder_for(which, path, &mode);
	if (status != B_OK)
		return status;
	// The mode matters for creation alone. Without create the path is returned with no check that
	// it exists.
	if (create)
		return create_directory(path->c_str(), mode);
	return B_OK;
}

status_t find_directory(directory_which which, BPath* path, bool create, BVolume* volume)
{
	if (path == NULL)
		return B_BAD_VALUE;
	std::string folder;
	status_t status = find_folder(which, create, &folder);
	if (status != B_OK)
		return status;
	return path->SetTo(folder.c_str());
}

status_t find_directory(directory_which which, dev_t volume, bool create, char* path, int32 length)
{
	if (path == NULL || length <= 0)
		return B_BAD_VALUE;
	std::string folder;
	status_t status = find_folder(which, create, &folder);
	if (status != B_OK)
		return status;
	// The terminating NUL needs a byte too: a length of 10 takes a path of at most 9 bytes.
	if (folder.size() >= size_t(length))
		return B_NAME_TOO_LONG;
	memcpy(path, folder.c_str(), folder.size() + 1);
	return B_OK;
}
