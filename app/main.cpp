// The program: settings in, the application's run, settings out.
#include "Globals.h"
#include "TVArchiverApp.h"

int main(int, char** argv)
{
	gAppPrivacy.AnaExePath(argv[0]);
	load_global();
	TVArchiverApp* app = new TVArchiverApp();
	app->Run();
	delete app;
	save_global();
	return 0;
}
