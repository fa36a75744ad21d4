/*
 * Checks the paths that find_directory derives from HOME, XDG_CONFIG_HOME and TMPDIR, its
 * fallbacks when the last two are unset, and its status codes for bad arguments. The environment
 * belongs to the whole process, so each change is held by a scoped object whose destructor puts
 * the former value back. A second test finds the add-ons folder by its neighbour, libkits.so,
 * without touching the environment.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include <FindDirectory.h>
#include <Path.h>

#include "TempFolder.h"

namespace
{

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv
{
public:
	ScopedEnv(const char* name, const char* value) : fName(name)
	{
		const char* old = getenv(name);
		// Kept apart from fOld because a variable set to an empty string must come back empty, not
		// unset.
		fHad = old != NULL;
		if (fHad)
			fOld = old;
		if (value != NULL)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}

	~ScopedEnv()
	{
		if (fHad)
			setenv(fName.c_str(), fOld.c_str(), 1);
		else
			unsetenv(fName.c_str());
	}

private:
	std::string fName;
	std::string fOld;
	bool fHad;
};

TEST(FindDirectoryTest, FoldersFollowTheEnvironment)
{
	TempFolder temp;
	ASSERT_TRUE(temp.IsValid());
	// Neither level exists yet, so the later call with create set has to make the parent as well.
	std::string config = temp / "config/deeper";
	ScopedEnv home("HOME", temp.Path().c_str());
	ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
	ScopedEnv tmp("TMPDIR", (temp / "tmp").c_str());

	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), config.c_str());
	struct stat st;
	EXPECT_NE(stat(config.c_str(), &st), 0) << "made without create";
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	ASSERT_EQ(stat(config.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	ASSERT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), (temp / "tmp").c_str());
	ASSERT_EQ(find_directory(B_USER_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), temp.Path().c_str());

	{
		// These nest inside the outer objects: when the block ends they restore the outer values,
		// so the buffer calls below see config again.
		ScopedEnv noXdg("XDG_CONFIG_HOME", NULL);
		ScopedEnv noTmp("TMPDIR", NULL);
		ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
		EXPECT_STREQ(path.Path(), (temp / ".config").c_str());
		ASSERT_EQ(find_directory(B_SYSTEM_TEMP_DIRECTORY, &path), B_OK);
		EXPECT_STREQ(path.Path(), "/tmp");
	}

	char buffer[B_PATH_NAME_LENGTH];
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, 0, false, buffer, sizeof(buffer)), B_OK);
	EXPECT_STREQ(buffer, config.c_str());
	// Four bytes cannot hold the absolute path, and the call must report that rather than cut it
	// short.
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, 0, false, buffer, 4), B_NAME_TOO_LONG);
	EXPECT_EQ(find_directory((directory_which)12345, &path), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_USER_DIRECTORY, NULL), B_BAD_VALUE);
}

TEST(FindDirectoryTest, CommonAddOnsSitBesideTheKitsLibrary)
{
	BPath path;
	ASSERT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Leaf(), "add-ons");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	struct stat st;
	EXPECT_EQ(stat((std::string(parent.Path()) + "/libkits.so").c_str(), &st), 0) << parent.Path();
}

} // namespace
