// The source's half of XdndDirectSave: the dragged copies moved to the place a target
// names, or left for the target to copy ('F'), on real files in a fresh folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ServerDrag.h"

namespace fs = std::filesystem;
using BPrivate::server::MoveToPlace;

namespace
{

// Each test lays out real source files in one temporary folder, hands their paths and a target URI
// to MoveToPlace, then checks both the returned letter and what is on disk. After 'S' the sources
// must be gone and their contents readable at the place; after 'F' both sides must be as they
// were. Sources owns the two folders, which are deleted with their contents when it goes out of
// scope, and each test fills in its paths itself.
struct Folder {
	// Empty when mkdtemp failed; the second file system test skips on that.
	std::string path;
	Folder(const char* root = nullptr)
	{
		std::string tmpl = std::string(root != nullptr ? root : fs::temp_directory_path().c_str()) +
		                   "/va-direct-save-XXXXXX";
		// mkdtemp overwrites the six X characters in place, so it needs the string's own writable
		// buffer.
		char* made = mkdtemp(&tmpl[0]);
		path = made != nullptr ? made : "";
	}
	~Folder()
	{
		// With an error code remove_all reports failure there instead of throwing out of the
		// destructor.
		std::error_code ignored;
		fs::remove_all(path, ignored);
	}
};

void write(const std::string& path, const std::string& text)
{
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path) << text;
}

std::string read(const std::string& path)
{
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

// "file://" and the path with every byte outside the unreserved ones escaped.
std::string uri_of(const std::string& path)
{
	std::string uri = "file://";
	const char* hex = "0123456789ABCDEF";
	// Unsigned, so UTF-8 bytes above 127 stay in isalnum's range and c >> 4 stays within hex: byte
	// 0xE6 gives 14 and 6, hence "%E6".
	for (unsigned char c : path) {
		if (isalnum(c) || strchr("/-._~", c) != nullptr)
			uri += char(c);
		else
			uri += std::string("%") + hex[c >> 4] + hex[c & 15];
	}
	return uri;
}

struct Sources {
	Folder drag, place;
	std::vector<std::string> paths;
	Sources()
	{
		write(drag.path + "/a.txt", "a");
		write(drag.path + "/日本語.txt", "日本");
		write(drag.path + "/docs/sub/deep.txt", "deep");
	}
};

} // namespace

TEST(DirectSaveTest, OneFileGoesToTheNamedFile)
{
	Sources s;
	s.paths = {s.drag.path + "/日本語.txt"};
	// The target may name it otherwise.
	EXPECT_EQ(MoveToPlace(s.paths, uri_of(s.place.path + "/名前.txt")), 'S');
	EXPECT_EQ(read(s.place.path + "/名前.txt"), "日本");
	EXPECT_FALSE(fs::exists(s.paths[0]));
}

TEST(DirectSaveTest, SeveralGoIntoTheFolderOfTheNamedFile)
{
	Sources s;
	s.paths = {s.drag.path + "/a.txt", s.drag.path + "/docs", s.drag.path + "/日本語.txt"};
	// Only the folder part of the URI counts here: docs and 日本語.txt keep their own names beside
	// a.txt.
	EXPECT_EQ(MoveToPlace(s.paths, uri_of(s.place.path + "/a.txt")), 'S');
	EXPECT_EQ(read(s.place.path + "/a.txt"), "a");
	EXPECT_EQ(read(s.place.path + "/日本語.txt"), "日本");
	EXPECT_EQ(read(s.place.path + "/docs/sub/deep.txt"), "deep");
	for (const std::string& path : s.paths)
		EXPECT_FALSE(fs::exists(path)) << path;
}

TEST(DirectSaveTest, AnythingElseLeavesEverythingForTheTargetToCopy)
{
	struct Case {
		const char* what;
		std::string uri;   // "" for the place's own folder with the first name
		const char* taken; // a file already at the place, or null
	};
	// In the second row the URI's own name, a.txt, is free and only a later source collides, so
	// moving files one by one until a clash would fail the checks below.
	const std::vector<Case> cases = {
	    {"a name taken", "", "a.txt"},
	    {"one of several names taken", "", "日本語.txt"},
	    {"a folder name taken by a file", "", "docs"},
	    {"not a local file", "http://example.invalid/a.txt", nullptr},
	    {"another host", "file://elsewhere.invalid/tmp/a.txt", nullptr},
	    {"a missing folder", "file:///nonexistent-folder-of-the-test/a.txt", nullptr},
	    {"not a URI", "a.txt", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Sources s;
		s.paths = {s.drag.path + "/a.txt", s.drag.path + "/日本語.txt", s.drag.path + "/docs"};
		if (c.taken != nullptr)
			write(s.place.path + "/" + c.taken, "the user's");
		std::string uri = c.uri.empty() ? uri_of(s.place.path + "/a.txt") : c.uri;
		EXPECT_EQ(MoveToPlace(s.paths, uri), 'F');
		for (const std::string& path : s.paths)
			EXPECT_TRUE(fs::exists(path)) << path;
		if (c.taken != nullptr)
			EXPECT_EQ(read(s.place.path + "/" + c.taken), "the user's");
		// Counts entries at every depth, so a partial move or a leftover folder shows up too.
		size_t count = 0;
		for (auto it = fs::recursive_directory_iterator(s.place.path);
		     it != fs::recursive_directory_iterator(); ++it)
			count++;
		EXPECT_EQ(count, c.taken != nullptr ? 1u : 0u);
	}
}

TEST(DirectSaveTest, AnotherFileSystemIsLeftToTheTarget)
{
	struct stat shm, tmp;
	Folder other("/dev/shm");
	Sources s;
	// The device numbers are compared only after both stat calls have filled their structs.
	if (other.path.empty() || stat(other.path.c_str(), &shm) != 0 ||
	    stat(s.drag.path.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
		GTEST_SKIP() << "no second file system here";
	s.paths = {s.drag.path + "/a.txt"};
	EXPECT_EQ(MoveToPlace(s.paths, uri_of(other.path + "/a.txt")), 'F');
	EXPECT_TRUE(fs::exists(s.paths[0]));
	EXPECT_FALSE(fs::exists(other.path + "/a.txt"));
}
