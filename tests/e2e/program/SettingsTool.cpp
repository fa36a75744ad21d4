// Reads and writes the program's settings files for the end-to-end tests,
// through the program's own records (XDG_CONFIG_HOME decides the folder).
//   va_settings_tool print        every stored field, one a line
//   va_settings_tool language N   stores language N in the preferences
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <FileUtils.h>
#include <Path.h>

#include <Globals.h>

namespace
{

void print_ref(const char* key, const entry_ref& ref)
{
	BPath path(&ref);
	printf("%s %s\n", key, path.InitCheck() == B_OK ? path.Path() : "-");
}

bool exists(const char* name)
{
	BEntry entry;
	return korvel::get_entry(name, &entry, korvel::BASE_DIR_SETTINGS, "VintoroArchiver") &&
	       entry.Exists();
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && strcmp(argv[1], "print") == 0) {
		printf("exit-file %d\n", exists("VArchiver_ExitStates.arc"));
		printf("pref-file %d\n", exists("VArchiver_Prefs.arc"));
		load_global();
		print_ref("eBPF", gExitState.BrowsePanelFolder);
		print_ref("eOPF", gExitState.OpenPanelFolder);
		print_ref("eSPF", gExitState.SavePanelFolder);
		printf("eDeF %s\n", gExitState.DestFolder.c_str());
		BRect f = gExitState.WinFrame;
		printf("_eFr %g %g %g %g\n", f.left, f.top, f.right, f.bottom);
		printf("_pLg %d\n", int(gPref.Language));
		return 0;
	}
	if (argc == 3 && strcmp(argv[1], "language") == 0) {
		load_global();
		gPref.Language = TLang(atoi(argv[2]));
		BEntry entry;
		korvel::get_entry("VArchiver_Prefs.arc", &entry, korvel::BASE_DIR_SETTINGS,
		                  "VintoroArchiver");
		return gPref.Save(entry) ? 0 : 1;
	}
	fprintf(stderr, "usage: va_settings_tool print | language N\n");
	return 2;
}
