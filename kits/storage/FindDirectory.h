// Well-known folders of the system and the user.
//
//   B_USER_SETTINGS_DIRECTORY       $XDG_CONFIG_HOME, else $HOME/.config (made 0700)
//   B_USER_DIRECTORY, B_USER_HOME   $HOME, else the password database
//   B_COMMON_TEMP_DIRECTORY,
//   B_SYSTEM_TEMP_DIRECTORY         $TMPDIR, else /tmp
//   B_COMMON_ADDONS_DIRECTORY,
//   B_SYSTEM_ADDONS_DIRECTORY       "add-ons" in the folder that holds libkits
//   B_USER_ADDONS_DIRECTORY         $XDG_DATA_HOME (else ~/.local/share)
//                                   "/vintoro-archiver/add-ons"
//   B_USER_DATA_DIRECTORY           $XDG_DATA_HOME, else ~/.local/share
//   B_USER_CACHE_DIRECTORY          $XDG_CACHE_HOME, else ~/.cache
#ifndef _FIND_DIRECTORY_H
#define _FIND_DIRECTORY_H

#include <sys/types.h>

#include <SupportDefs.h>

class BPath;
class BVolume;

typedef enum {
	B_DESKTOP_DIRECTORY = 0,
	B_TRASH_DIRECTORY,

	B_SYSTEM_DIRECTORY = 1000,
	B_SYSTEM_ADDONS_DIRECTORY = 1002,
	B_SYSTEM_TEMP_DIRECTORY = 1021,

	B_COMMON_DIRECTORY = 2000,
	B_COMMON_SYSTEM_DIRECTORY,
	B_COMMON_ADDONS_DIRECTORY,
	B_COMMON_BOOT_DIRECTORY,
	B_COMMON_FONTS_DIRECTORY,
	B_COMMON_LIB_DIRECTORY,
	B_COMMON_SERVERS_DIRECTORY,
	B_COMMON_BIN_DIRECTORY,
	B_COMMON_ETC_DIRECTORY,
	B_COMMON_DOCUMENTATION_DIRECTORY,
	B_COMMON_SETTINGS_DIRECTORY,
	B_COMMON_DEVELOP_DIRECTORY,
	B_COMMON_LOG_DIRECTORY,
	B_COMMON_SPOOL_DIRECTORY,
	B_COMMON_TEMP_DIRECTORY,
	B_COMMON_VAR_DIRECTORY,

	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY,
	B_USER_ADDONS_DIRECTORY,
	B_USER_BOOT_DIRECTORY,
	B_USER_FONTS_DIRECTORY,
	B_USER_LIB_DIRECTORY,
	B_USER_SETTINGS_DIRECTORY,
	B_USER_DESKBAR_DIRECTORY,
	B_USER_DATA_DIRECTORY,
	B_USER_CACHE_DIRECTORY,

	B_APPS_DIRECTORY = 4000,
	B_PREFERENCES_DIRECTORY,
	B_UTILITIES_DIRECTORY
} directory_which;

#define B_USER_HOME B_USER_DIRECTORY

// create makes the folder and its parents when missing. A folder that is not
// known here gives B_BAD_VALUE; the volume is ignored (one file system tree).
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        BVolume* volume = NULL);
// path holds length bytes; a longer answer is B_NAME_TOO_LONG.
status_t find_directory(directory_which which, dev_t volume, bool create, char* path, int32 length);

#endif
