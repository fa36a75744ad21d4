/*
 * Holds the process-wide records and moves two of them, the exit state and the preferences,
 * between memory and their files in one settings folder. Loading and saving look up the same
 * names, so a start reads what the last save wrote.
 */
#include "Globals.h"

#include <FileUtils.h>

// Constructed in this order before main, destroyed in reverse after it.
TAppPrivacy gAppPrivacy;
TVArchiverLLM gLLM;

TExitState gExitState;
TPref gPref;

namespace
{

const char* const kSettingsFolder = "VintoroArchiver";
const char* const kExitStateFile = "VArchiver_ExitStates.arc";
const char* const kPrefFile = "VArchiver_Prefs.arc";

} // namespace

bool load_global()
{
	BEntry exitEntry;
	korvel::get_entry(kExitStateFile, &exitEntry, korvel::BASE_DIR_SETTINGS, kSettingsFolder);
	// The result is kept rather than returned on failure, so a bad exit state file doesn't cost
	// the user the preferences.
	bool a = gExitState.Load(exitEntry);
	BEntry prefEntry;
	korvel::get_entry(kPrefFile, &prefEntry, korvel::BASE_DIR_SETTINGS, kSettingsFolder);
	bool b = gPref.Load(prefEntry);
	return a && b;
}

bool save_global()
{
	BEntry exitEntry;
	korvel::get_entry(kExitStateFile, &exitEntry, korvel::BASE_DIR_SETTINGS, kSettingsFolder);
	bool a = gExitState.Save(exitEntry);
	BEntry prefEntry;
	korvel::get_entry(kPrefFile, &prefEntry, korvel::BASE_DIR_SETTINGS, kSettingsFolder);
	bool b = gPref.Save(prefEntry);
	return a && b;
}
