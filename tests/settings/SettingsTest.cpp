/*
 * Checks how the exit state, the preferences and the launch path are read and stored. The fixture
 * points HOME and XDG_CONFIG_HOME into a temporary folder before each of its tests and puts them
 * back afterwards, so the user's own settings are not touched. Some tests go through load_global()
 * and save_global() and read the stored messages field by field; others write a message by hand,
 * with stale or unknown values, and check what a record makes of it. The field names and file
 * names used here are the stored format, so changing them in the program breaks these tests.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Path.h>

#include <AppIdentity.h>
#include <Globals.h>

#include "../framework/TempFolder.h"

namespace
{

// Points HOME and the settings folder into a fresh temporary folder.
class SettingsTest : public ::testing::Test
{
protected:
	// The old values must be kept before setenv replaces them. The home folder is made, while the
	// config folder is only named: saving has to create the folders below it.
	void SetUp() override
	{
		ASSERT_FALSE(fTemp.Path().empty());
		Keep("HOME");
		Keep("XDG_CONFIG_HOME");
		mkdir((fTemp / "home").c_str(), 0755);
		setenv("HOME", (fTemp / "home").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fTemp / "config").c_str(), 1);
	}
	// A variable that was unset is removed again rather than set to an empty string, which
	// programs can tell apart.
	void TearDown() override
	{
		for (const auto& [name, value] : fSaved) {
			if (value.first)
				setenv(name.c_str(), value.second.c_str(), 1);
			else
				unsetenv(name.c_str());
		}
	}

	std::string SettingsFile(const char* name) const
	{
		return fTemp / (std::string("config/KORVEL/VintoroArchiver/") + name);
	}

	// Writes a hand-made message where a record would be stored.
	void WriteMessage(const std::string& path, const BMessage& message)
	{
		// ASSERT works here because the function returns nothing. The temporary stream is closed
		// at the end of its statement, so the file is complete when the caller loads it.
		std::vector<char> buffer(message.FlattenedSize());
		ASSERT_EQ(message.Flatten(buffer.data(), buffer.size()), B_OK);
		std::ofstream(path, std::ios::binary).write(buffer.data(), buffer.size());
	}

	// A failed read is reported with the path but does not stop the test; the caller still gets a
	// message to look in.
	BMessage ReadMessage(const std::string& path)
	{
		BMessage message;
		BFile file(path.c_str(), B_READ_ONLY);
		EXPECT_EQ(message.Unflatten(&file), B_OK) << path;
		return message;
	}

	TempFolder fTemp;

private:
	// Copies the value at once, since a later setenv may invalidate the pointer from getenv.
	void Keep(const char* name)
	{
		const char* value = getenv(name);
		fSaved.push_back({name, {value != nullptr, value != nullptr ? value : ""}});
	}

	// Name, then whether the variable was set, then its value, which is empty if it was not.
	std::vector<std::pair<std::string, std::pair<bool, std::string>>> fSaved;
};

TEST_F(SettingsTest, FirstRunHasDefaultsAndWritesBothFiles)
{
	TExitState state;
	TPref pref;
	EXPECT_EQ(state.DestFolder, fTemp / "home");
	EXPECT_EQ(state.WinFrame, BRect(5, 24, 300, 200));
	EXPECT_EQ(state.BrowsePanelFolder, entry_ref());
	EXPECT_EQ(state.OpenPanelFolder, entry_ref());
	EXPECT_EQ(state.SavePanelFolder, entry_ref());
	EXPECT_EQ(pref.Language, LANG_JAPANESE);

	// The globals outlive a single test, so they are put back to defaults before loading.
	gExitState = TExitState();
	gPref = TPref();
	// False only tells that nothing was there to load; the defaults must remain in place.
	EXPECT_FALSE(load_global());
	EXPECT_EQ(gExitState.WinFrame, BRect(5, 24, 300, 200));
	EXPECT_EQ(gPref.Language, LANG_JAPANESE);

	ASSERT_EQ(get_ref_for_path(fTemp.Path().c_str(), &gExitState.OpenPanelFolder), B_OK);
	// A folder removed during the run is not stored.
	mkdir((fTemp / "removed").c_str(), 0755);
	// The ref has to be made while the folder exists; only then is the folder removed, leaving a
	// ref that leads nowhere.
	ASSERT_EQ(get_ref_for_path((fTemp / "removed").c_str(), &gExitState.SavePanelFolder), B_OK);
	rmdir((fTemp / "removed").c_str());
	EXPECT_TRUE(save_global());
	BMessage stored = ReadMessage(SettingsFile("VArchiver_ExitStates.arc"));
	EXPECT_EQ(stored.what, 0u);
	const char* text = nullptr;
	EXPECT_EQ(stored.FindString("eDeF", &text), B_OK);
	EXPECT_STREQ(text, (fTemp / "home").c_str());
	EXPECT_EQ(stored.FindString("eOPF", &text), B_OK);
	EXPECT_STREQ(text, fTemp.Path().c_str());
	BRect frame;
	EXPECT_EQ(stored.FindRect("_eFr", &frame), B_OK);
	// Both fields are left out, for different reasons: the browse folder was never set, and the
	// save folder no longer exists.
	EXPECT_NE(stored.FindString("eBPF", &text), B_OK);
	EXPECT_NE(stored.FindString("eSPF", &text), B_OK);
	// Starts at -1, so that the 0 expected below must come from the file.
	int32 language = -1;
	EXPECT_EQ(ReadMessage(SettingsFile("VArchiver_Prefs.arc")).FindInt32("_pLg", &language), B_OK);
	EXPECT_EQ(language, 0);
}

TEST_F(SettingsTest, SaveThenLoadRestoresEveryField)
{
	// Three different folders, so that two fields swapped in saving or loading would show.
	mkdir((fTemp / "browse").c_str(), 0755);
	mkdir((fTemp / "open").c_str(), 0755);
	mkdir((fTemp / "save").c_str(), 0755);
	TExitState saved;
	ASSERT_EQ(get_ref_for_path((fTemp / "browse").c_str(), &saved.BrowsePanelFolder), B_OK);
	ASSERT_EQ(get_ref_for_path((fTemp / "open").c_str(), &saved.OpenPanelFolder), B_OK);
	ASSERT_EQ(get_ref_for_path((fTemp / "save").c_str(), &saved.SavePanelFolder), B_OK);
	// The destination is kept as plain text, so one that is no folder, with a tilde and Japanese
	// letters, must come back unchanged.
	saved.DestFolder = "~/解凍先 (not a folder)";
	saved.WinFrame = BRect(40, 60, 500, 420);
	BEntry entry((fTemp / "state.arc").c_str());
	ASSERT_TRUE(saved.Save(entry));

	TExitState loaded;
	ASSERT_TRUE(loaded.Load(entry));
	EXPECT_EQ(loaded.BrowsePanelFolder, saved.BrowsePanelFolder);
	EXPECT_EQ(loaded.OpenPanelFolder, saved.OpenPanelFolder);
	EXPECT_EQ(loaded.SavePanelFolder, saved.SavePanelFolder);
	EXPECT_EQ(loaded.DestFolder, saved.DestFolder);
	EXPECT_EQ(loaded.WinFrame, saved.WinFrame);
}

TEST_F(SettingsTest, PartialOrStaleExitStateAppliesWhatItCan)
{
	mkdir((fTemp / "x").c_str(), 0755);
	BMessage message((uint32)0);
	message.AddString("eBPF", (fTemp / "x").c_str());
	// The parent of this folder is gone, so no ref can be made for it.
	message.AddString("eOPF", (fTemp / "gone/sub").c_str());
	message.AddString("eDeF", "/somewhere");
	WriteMessage(fTemp / "state.arc", message);

	TExitState state;
	// Set beforehand to show that a stored path that cannot be resolved clears the field instead
	// of leaving its old value.
	ASSERT_EQ(get_ref_for_path(fTemp.Path().c_str(), &state.OpenPanelFolder), B_OK);
	// False reports that not everything could be applied, yet the good fields are: the browse
	// folder and the destination are taken, and the frame, which is not stored, keeps its default.
	EXPECT_FALSE(state.Load(BEntry((fTemp / "state.arc").c_str())));
	BPath browse(&state.BrowsePanelFolder);
	EXPECT_STREQ(browse.Path(), (fTemp / "x").c_str());
	EXPECT_EQ(state.OpenPanelFolder, entry_ref());
	EXPECT_EQ(state.DestFolder, "/somewhere");
	EXPECT_EQ(state.WinFrame, BRect(5, 24, 300, 200));
}

TEST_F(SettingsTest, OnlyKnownLanguagesAreKept)
{
	struct {
		int32 stored;
		TLang expected;
	} cases[] = {{0, LANG_JAPANESE}, {1, LANG_ENGLISH}, {7, LANG_JAPANESE}, {-1, LANG_JAPANESE}};
	for (const auto& c : cases) {
		BMessage message((uint32)0);
		message.AddInt32("_pLg", c.stored);
		WriteMessage(fTemp / "prefs.arc", message);
		TPref pref;
		// Starts from English, so an unknown number is seen to reset the language to Japanese and
		// not merely leave it as it was. Loading still counts as success.
		pref.Language = LANG_ENGLISH;
		EXPECT_TRUE(pref.Load(BEntry((fTemp / "prefs.arc").c_str()))) << c.stored;
		EXPECT_EQ(pref.Language, c.expected) << c.stored;
	}
}

TEST(AppPrivacy, SplitsTheLaunchPath)
{
	// The split falls after the last slash, which stays with the folder: "/opt/va/varchiver" gives
	// "/opt/va/" and "varchiver". Without a slash the folder is empty.
	struct {
		const char* launch;
		const char* folder;
		const char* name;
	} cases[] = {
	    {"/opt/va/varchiver", "/opt/va/", "varchiver"},
	    {"./varchiver", "./", "varchiver"},
	    {"varchiver", "", "varchiver"},
	};
	for (const auto& c : cases) {
		TAppPrivacy privacy;
		privacy.AnaExePath(c.launch);
		EXPECT_EQ(privacy.ExePath(), c.folder) << c.launch;
		EXPECT_EQ(privacy.ExeName(), c.name) << c.launch;
	}
}

} // namespace

TEST_F(SettingsTest, WebPageAddressIsStoredAndOnlyWebAddressesAreRead)
{
	EXPECT_EQ(TPref().AuthorWebURL, gAuthorWebDefault);
	// Only http and https addresses with something after the slashes and no space are kept. An
	// option, a file address or an empty text gives the default.
	struct Case {
		const char* stored;
		std::string expected;
	} cases[] = {
	    {"https://example.org/varchiver", "https://example.org/varchiver"},
	    {"http://example.org/", "http://example.org/"},
	    {"", gAuthorWebDefault},
	    {"--new-window", gAuthorWebDefault},
	    {"file:///etc/passwd", gAuthorWebDefault},
	    {"https://", gAuthorWebDefault},
	    {"https://a b", gAuthorWebDefault},
	};
	for (const Case& c : cases) {
		BMessage message;
		message.AddInt32("_pLg", 0);
		message.AddString("_pWeb", c.stored);
		TPref pref;
		pref.Unarchive(message);
		EXPECT_EQ(pref.AuthorWebURL, c.expected) << c.stored;
	}
	BMessage archived;
	// Stores and reads back through a message alone, without a file, using an address other than
	// the default so that a lost field would show.
	TPref pref;
	pref.AuthorWebURL = "https://example.net/";
	ASSERT_TRUE(pref.Archive(&archived));
	TPref read;
	read.Unarchive(archived);
	EXPECT_EQ(read.AuthorWebURL, "https://example.net/");
}
