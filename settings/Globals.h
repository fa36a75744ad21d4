// The records that live for the whole process, and their settings files.
#ifndef GLOBALS_H
#define GLOBALS_H

#include "TAppPrivacy.h"
#include "TExitState.h"
#include "TPref.h"
#include "TVArchiverLLM.h"

extern TAppPrivacy gAppPrivacy;
extern TVArchiverLLM gLLM;
extern TExitState gExitState;
extern TPref gPref;

// Both files are always attempted; true only when both succeeded.
bool load_global();
bool save_global();

#endif
