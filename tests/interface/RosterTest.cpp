// Documents and addresses go to the desktop's opener as plain arguments,
// never through a shell.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <OS.h>
#include <Roster.h>

#include "../framework/TempFolder.h"
#include "TestApp.h"

namespace
{

std::string read_file(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

bool wait_for_file(const std::string& path)
{
	for (int i = 0; i < 500; i++) {
		struct stat info;
		if (stat(path.c_str(), &info) == 0 && info.st_size > 0)
			return true;
		snooze(10000);
	}
	return false;
}

} // namespace

TEST(RosterTest, LaunchHandsArgumentsToTheOpenerVerbatim)
{
	test_app();
	TempFolder folder;
	std::string bin = folder.Path() + "/bin";
	ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
	// A stand-in opener that writes down what it got, one argument a line.
	std::string opener = bin + "/xdg-open";
	{
		std::ofstream script(opener);
		script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VA_OPENED.tmp\"\n"
		       << "echo \"bus=${DBUS_SESSION_BUS_ADDRESS:-none}\" >> \"$VA_OPENED.tmp\"\n"
		       << "mv \"$VA_OPENED.tmp\" \"$VA_OPENED\"\n";
	}
	ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
	std::string oldPath = getenv("PATH") != NULL ? getenv("PATH") : "/usr/bin:/bin";
	setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

	std::string opened = folder.Path() + "/opened-url";
	setenv("VA_OPENED", opened.c_str(), 1);
	std::string marker = folder.Path() + "/injected";
	std::string url = "https://example.org/a b;touch " + marker + " $(touch " + marker + ")";
	const char* args[] = {url.c_str()};
	EXPECT_EQ(be_roster->Launch("text/html", 1, args), B_OK);
	ASSERT_TRUE(wait_for_file(opened));
	std::string got = read_file(opened);
	EXPECT_EQ(got.substr(0, got.find('\n')), url);
	EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the address reached a shell";
	// The display's stand-in for a missing session bus stays ours.
	const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (bus != NULL && strstr(bus, "/nonexistent/") != NULL) {
		EXPECT_NE(got.find("bus=none\n"), std::string::npos) << got;
	}

	// A document by its ref; an argument that looks like an option is refused.
	std::string document = folder.Path() + "/help file.htm";
	std::ofstream(document) << "<html></html>";
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(document.c_str(), &ref), B_OK);
	std::string openedDocument = folder.Path() + "/opened-document";
	setenv("VA_OPENED", openedDocument.c_str(), 1);
	EXPECT_EQ(be_roster->Launch(&ref), B_OK);
	ASSERT_TRUE(wait_for_file(openedDocument));
	EXPECT_EQ(read_file(openedDocument).substr(0, document.size() + 1), document + "\n");

	const char* option[] = {"--help"};
	EXPECT_EQ(be_roster->Launch("text/html", 1, option), B_BAD_VALUE);
	entry_ref missing;
	ASSERT_EQ(get_ref_for_path((folder.Path() + "/missing.htm").c_str(), &missing), B_OK);
	EXPECT_EQ(be_roster->Launch(&missing), B_ENTRY_NOT_FOUND);

	setenv("PATH", oldPath.c_str(), 1);
	unsetenv("VA_OPENED");
}
