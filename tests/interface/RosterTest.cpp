// Documents and addresses go to the desktop's default application as plain
// arguments, never through a shell.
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

#include "../app/PrivateDesktop.h"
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

TEST(RosterTest, LaunchHandsArgumentsToTheDefaultApplicationVerbatim)
{
	test_app();
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	// The default application for web pages writes down what it got.
	std::string recorder = desktop.AddRecorder();
	desktop.AddApplication("va-browser.desktop", recorder + " %U");
	desktop.SetDefault("text/html", "va-browser.desktop");

	std::string opened = folder.Path() + "/opened-url";
	setenv("VA_OPENED", opened.c_str(), 1);
	std::string marker = folder.Path() + "/injected";
	std::string url = "https://example.org/a b;touch " + marker + " $(touch " + marker + ")";
	const char* args[] = {url.c_str()};
	team_id team = -1;
	EXPECT_EQ(be_roster->Launch("text/html", 1, args, &team), B_OK);
	EXPECT_GT(team, 0);
	ASSERT_TRUE(wait_for_file(opened));
	std::string got = read_file(opened);
	EXPECT_EQ(got.substr(0, got.find('\n')), url);
	EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the address reached a shell";
	// The display's stand-in for a missing session bus stays ours.
	const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (bus != NULL && strstr(bus, "/nonexistent/") != NULL) {
		EXPECT_NE(got.find("bus=none\n"), std::string::npos) << got;
	}

	// A document by its ref goes to the default application of its type.
	std::string document = folder.Path() + "/help file.htm";
	std::ofstream(document) << "<html></html>";
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(document.c_str(), &ref), B_OK);
	std::string openedDocument = folder.Path() + "/opened-document";
	setenv("VA_OPENED", openedDocument.c_str(), 1);
	EXPECT_EQ(be_roster->Launch(&ref), B_OK);
	ASSERT_TRUE(wait_for_file(openedDocument));
	EXPECT_EQ(read_file(openedDocument).substr(0, document.size() + 1), document + "\n");

	entry_ref app;
	ASSERT_EQ(be_roster->FindApp("text/html", &app), B_OK);
	EXPECT_STREQ(app.name, "va-recorder");

	// An argument that looks like an option is refused.
	const char* option[] = {"--help"};
	EXPECT_EQ(be_roster->Launch("text/html", 1, option), B_BAD_VALUE);
	entry_ref missing;
	ASSERT_EQ(get_ref_for_path((folder.Path() + "/missing.htm").c_str(), &missing), B_OK);
	EXPECT_EQ(be_roster->Launch(&missing), B_ENTRY_NOT_FOUND);
	unsetenv("VA_OPENED");
}

TEST(RosterTest, LaunchWithNothingToOpenItIsAnError)
{
	test_app();
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	const char* args[] = {"https://example.org/"};
	// No default application at all.
	EXPECT_EQ(be_roster->Launch("text/html", 1, args), B_LAUNCH_FAILED_NO_PREFERRED_APP);
	entry_ref app;
	EXPECT_EQ(be_roster->FindApp("text/html", &app), B_LAUNCH_FAILED_NO_PREFERRED_APP);
	std::string document = folder.Path() + "/page.htm";
	std::ofstream(document) << "<html></html>";
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(document.c_str(), &ref), B_OK);
	EXPECT_EQ(be_roster->Launch(&ref), B_LAUNCH_FAILED_NO_PREFERRED_APP);

	// A default whose desktop file is gone, and one whose program is gone:
	// the desktop's lookup may skip them (no default) or name them (not found).
	auto refused = [](status_t status) {
		return status == B_LAUNCH_FAILED_NO_PREFERRED_APP ||
		       status == B_LAUNCH_FAILED_APP_NOT_FOUND;
	};
	desktop.SetDefault("text/html", "va-gone.desktop");
	EXPECT_TRUE(refused(be_roster->Launch("text/html", 1, args)));
	desktop.AddApplication("va-gone.desktop", folder.Path() + "/no-such-program %u");
	EXPECT_TRUE(refused(be_roster->Launch("text/html", 1, args)));
	EXPECT_TRUE(refused(be_roster->Launch(&ref)));
}

TEST(RosterTest, AnApplicationWithoutAFlagsResourceLaunchesAsOftenAsAsked)
{
	app_info info;
	ASSERT_EQ(test_app()->GetAppInfo(&info), B_OK);
	EXPECT_EQ(info.flags, uint32(B_MULTIPLE_LAUNCH));
}
