// Desktop files: Exec lines unquoted and filled in as the Desktop Entry
// format says, ids found in the XDG data folders, the default from mimeapps.list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Errors.h>

#include "../framework/TempFolder.h"
#include "DesktopEntry.h"
#include "PrivateDesktop.h"

using BPrivate::DesktopEntry;
// One Words is one argv, the program first and its arguments after it. Where a list of them is
// expected, each element is a separate program start.
typedef std::vector<std::string> Words;

TEST(DesktopEntryTest, ExecIsSplitWithTheFormatsQuoting)
{
	struct Case {
		const char* exec;
		Words words;
	} cases[] = {
	    {"firefox %u", {"firefox", "%u"}},
	    {"  app   --new-window\t%U ", {"app", "--new-window", "%U"}},
	    {"\"/opt/my app/run\" %F", {"/opt/my app/run", "%F"}},
	    {"sh -c \"echo \\\"$x\\\" \\\\ \\`\"", {"sh", "-c", "echo \"$x\" \\ `"}},
	    {"app 'single quoted;$(x)'", {"app", "single quoted;$(x)"}},
	    {"app a\\ b", {"app", "a b"}},
	    {"app --x=\"a b\"c", {"app", "--x=a bc"}},
	};
	for (const Case& test : cases) {
		// A new vector for each case, so that words left by an earlier one cannot hide a mistake.
		Words words;
		EXPECT_EQ(DesktopEntry::SplitExec(test.exec, &words), B_OK) << test.exec;
		EXPECT_EQ(words, test.words) << test.exec;
	}
	Words words;
	// A line with no word in it names no program, and a quote of either kind that is never closed
	// has no end to split at. Both are bad data, not an empty list.
	for (const char* bad : {"", "   ", "app \"open", "app 'open"})
		EXPECT_EQ(DesktopEntry::SplitExec(bad, &words), B_BAD_DATA) << bad;
}

TEST(DesktopEntryTest, FieldCodesAreFilledIn)
{
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	// A word "@" in the expected commands stands for the desktop file's own path, which is not
	// known until the file has been written.
	struct Case {
		const char* exec;
		Words arguments;
		std::vector<Words> commands;
	} cases[] = {
	    // One program for every file with a list code, one each with a single code.
	    {"view %F", {"/a", "/b c"}, {{"view", "/a", "/b c"}}},
	    {"view %U --end", {"/a"}, {{"view", "/a", "--end"}}},
	    {"view %f", {"/a", "/b"}, {{"view", "/a"}, {"view", "/b"}}},
	    {"view --file=%u", {"/a"}, {{"view", "--file=/a"}}},
	    // No file: the code and a word built on it go away.
	    {"view %f --file=%u", {}, {{"view"}}},
	    {"view %U", {}, {{"view"}}},
	    // No code at all: the files are appended.
	    {"view --flag", {"/a", "/b"}, {{"view", "--flag", "/a", "/b"}}},
	    // Percent, name, icon, the file itself; deprecated codes dropped.
	    {"view 100%% %c %i %d %k", {}, {{"view", "100%", "Test App", "--icon", "va-icon", "@"}}},
	    // A file's text is never read as a code.
	    {"view %f", {"/x %U %%"}, {{"view", "/x %U %%"}}},
	};
	for (const Case& test : cases) {
		// The Icon key is there in every case, so that %i has something to give: it becomes two
		// words, --icon and va-icon.
		std::string path = desktop.AddApplication("va-case.desktop", test.exec, "Icon=va-icon\n");
		DesktopEntry entry;
		ASSERT_EQ(entry.SetTo(path.c_str()), B_OK);
		std::vector<Words> commands;
		ASSERT_EQ(entry.Commands(test.arguments, &commands), B_OK) << test.exec;
		// The case is const, so the path is put into a copy. For "view 100%% %c %i %d %k" the last
		// expected word "@" becomes the path that %k must yield, while %d leaves no word behind.
		std::vector<Words> expected = test.commands;
		for (Words& command : expected)
			for (std::string& word : command)
				if (word == "@")
					word = path;
		EXPECT_EQ(commands, expected) << test.exec;
	}
}

TEST(DesktopEntryTest, OnlyShownApplicationsAreTaken)
{
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	// One entry goes through all the calls, so the SetTo() that succeeds at the end also shows
	// that earlier failures do not stick.
	DesktopEntry entry;
	std::string hidden = desktop.AddApplication("va-hidden.desktop", "app %f", "Hidden=true\n");
	EXPECT_EQ(entry.SetTo(hidden.c_str()), B_LAUNCH_FAILED_APP_NOT_FOUND);
	std::string link = folder.Write("data/applications/va-link.desktop",
	                                "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
	EXPECT_EQ(entry.SetTo(link.c_str()), B_LAUNCH_FAILED_APP_NOT_FOUND);
	// This one is an application but has nothing to run, which is told apart from a file that is
	// no usable application at all.
	std::string noExec =
	    folder.Write("data/applications/va-noexec.desktop", "[Desktop Entry]\nType=Application\n");
	EXPECT_EQ(entry.SetTo(noExec.c_str()), B_LAUNCH_FAILED_EXECUTABLE);
	// Keys of other groups do not count.
	std::string grouped = folder.Write("data/applications/va-grouped.desktop",
	                                   "[Desktop Entry]\nType=Application\nExec=right %f\n"
	                                   "[Desktop Action new]\nExec=wrong\n");
	// The wrong Exec line comes last in the file, so a reader that ignored the groups and let
	// later keys win would return it.
	ASSERT_EQ(entry.SetTo(grouped.c_str()), B_OK);
	EXPECT_EQ(entry.Exec(), "right %f");
}

TEST(DesktopEntryTest, IdsAreFoundInTheDataFolders)
{
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	std::string plain = desktop.AddApplication("va-plain.desktop", "plain");
	// A file in a subfolder is found by an id with a dash for the slash: vendor/va-app.desktop has
	// the id vendor-va-app.desktop.
	std::string vendor = desktop.AddApplication("vendor/va-app.desktop", "vendor");
	std::string path;
	ASSERT_EQ(DesktopEntry::FindDesktopFile("va-plain.desktop", &path), B_OK);
	EXPECT_EQ(path, plain);
	ASSERT_EQ(DesktopEntry::FindDesktopFile("vendor-va-app.desktop", &path), B_OK);
	EXPECT_EQ(path, vendor);
	// A well-formed id without a file is "not found"; the malformed ones below are a bad value
	// instead.
	EXPECT_EQ(DesktopEntry::FindDesktopFile("va-missing.desktop", &path),
	          B_LAUNCH_FAILED_APP_NOT_FOUND);
	// An id is a name, never a path.
	for (const char* bad : {"../va-plain.desktop", "a/b.desktop", ".desktop", "va-plain"})
		EXPECT_EQ(DesktopEntry::FindDesktopFile(bad, &path), B_BAD_VALUE) << bad;
}

TEST(DesktopEntryTest, TheDefaultComesFromMimeappsList)
{
	TempFolder folder;
	PrivateDesktop desktop(folder.Path());
	DesktopEntry entry;
	// This comes before SetDefault(), while the private desktop has no default for the type yet.
	EXPECT_EQ(entry.SetToDefault("text/html"), B_LAUNCH_FAILED_NO_PREFERRED_APP);
	std::string browser = desktop.AddApplication("va-browser.desktop", "/bin/true %u");
	desktop.SetDefault("text/html", "va-browser.desktop");
	ASSERT_EQ(entry.SetToDefault("text/html"), B_OK);
	EXPECT_EQ(entry.Path(), browser);
	std::string program;
	// The program is the first word of the Exec line without its field code, so "/bin/true %u"
	// gives /bin/true.
	ASSERT_EQ(entry.ProgramPath(&program), B_OK);
	EXPECT_EQ(program, "/bin/true");
	// The type is valid but has no default, and the one set for text/html must not stand in for
	// it. Text that is not a type at all is a bad value.
	EXPECT_EQ(entry.SetToDefault("text/x-va-nothing"), B_LAUNCH_FAILED_NO_PREFERRED_APP);
	for (const char* bad : {"", "html", "-x/y"})
		EXPECT_EQ(entry.SetToDefault(bad), B_BAD_VALUE) << bad;
}
