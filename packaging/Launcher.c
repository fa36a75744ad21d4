// The `varchiver` (or `vintoro`) command on PATH. The program finds its add-ons, language
// file and help page in the folder its launch path names, so it is started by its full path.
// The folder is found from this launcher's own location, so the whole tree can move.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef VA_LAUNCHER_NAME
#define VA_LAUNCHER_NAME "varchiver"
#endif

#ifndef VA_PROGRAM_FROM_LAUNCHER
#error "VA_PROGRAM_FROM_LAUNCHER: the program's path relative to the launcher's folder"
#endif

int main(int argc, char** argv)
{
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0) {
		fprintf(stderr, VA_LAUNCHER_NAME ": cannot find where this launcher lies: %s\n",
		        strerror(errno));
		return 127;
	}
	self[length] = '\0';
	char* slash = strrchr(self, '/');
	if (slash == NULL)
		return 127;
	*slash = '\0';

	char joined[PATH_MAX];
	if (snprintf(joined, sizeof(joined), "%s/%s", self, VA_PROGRAM_FROM_LAUNCHER) >=
	    (int)sizeof(joined)) {
		fprintf(stderr, VA_LAUNCHER_NAME ": installation path too long\n");
		return 127;
	}
	char program[PATH_MAX];
	if (realpath(joined, program) == NULL) {
		fprintf(stderr, VA_LAUNCHER_NAME ": %s: %s\n", joined, strerror(errno));
		return 127;
	}

	// argv[0] becomes the full path; the documents pass on untouched.
	char* bare[] = {program, NULL};
	if (argc < 1)
		argv = bare;
	else
		argv[0] = program;
	execv(program, argv);
	fprintf(stderr, VA_LAUNCHER_NAME ": cannot start %s: %s\n", program, strerror(errno));
	return 127;
}
