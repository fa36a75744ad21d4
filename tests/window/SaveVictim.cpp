// A program that opens an archive in a real window and saves it, for the
// test that kills it part way: va_save_victim SOURCE TARGET_FOLDER NAME MIME
// saves SOURCE as NAME in TARGET_FOLDER, or over itself when MIME is "self".
// Prints "saving" when the save starts and "saved" after it.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"

using namespace arc_test;

int main(int argc, char** argv)
{
	if (argc != 5)
		return 2;
	use_addons_beside_test();
	ArcWindow window(argv[1]);
	BMessage request(MSG_SAVE);
	if (strcmp(argv[4], "self") != 0) {
		request.what = B_SAVE_REQUESTED;
		entry_ref folder = ref_for(argv[2]);
		request.AddRef("directory", &folder);
		request.AddString("name", argv[3]);
		request.AddPointer("NorpaArchiver", window.Writer(argv[4]));
	}
	printf("saving\n");
	fflush(stdout);
	std::vector<std::string> alerts = window.Post(request);
	printf(alerts.empty() ? "saved\n" : "failed\n");
	fflush(stdout);
	_exit(0);
}
