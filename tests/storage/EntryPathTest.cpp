/*
 * Checks how paths, entry_ref, BPath and BEntry turn into one another on a real folder tree. The
 * fixture makes the temporary folder the working directory, so tests can use relative paths and
 * compare them with absolute ones. A ref resolves to its folder with links followed, while its
 * last name may not exist yet. The tests also cover copying and flattening refs, refusing damaged
 * flat data, refs whose folder was replaced, and renaming, moving and removing through an entry.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <EntryRefPrivate.h>
#include <Node.h>
#include <Path.h>

#include "TempFolder.h"

namespace
{

class EntryPathTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		mkdir((fTemp / "a").c_str(), 0755);
		mkdir((fTemp / "a/b").c_str(), 0755);
		fTemp.Write("a/b/file", "x");
		fTemp.Write("plain", "x");
		symlink((fTemp / "a/b").c_str(), (fTemp / "link").c_str());
		// With a null buffer getcwd allocates the string itself, so TearDown has to free it.
		fOldDir = getcwd(NULL, 0);
		ASSERT_EQ(chdir(fTemp.Path().c_str()), 0);
	}

	// Runs before fTemp is destroyed, so the process is no longer inside the folder when that goes
	// away. The null check covers a SetUp that stopped before getcwd.
	void TearDown() override
	{
		if (fOldDir != NULL) {
			EXPECT_EQ(chdir(fOldDir), 0);
			free(fOldDir);
		}
	}

	TempFolder fTemp;
	char* fOldDir = NULL;
};

TEST_F(EntryPathTest, RefsForPathsAreNormalised)
{
	struct Case {
		const char* path;
		status_t status;
		std::string resolved; // relative to the temporary folder
	};
	const Case cases[] = {
	    {"a/b/file", B_OK, "a/b/file"},
	    {"./a/../a/b/./file", B_OK, "a/b/file"},
	    {"a//b/", B_OK, "a/b"},
	    {"a/b/..", B_OK, "a"},
	    {".", B_OK, ""},
	    {"a/b/not-yet", B_OK, "a/b/not-yet"},
	    {"link/file", B_OK, "a/b/file"},
	    {"missing/leaf", B_ENTRY_NOT_FOUND, ""},
	    {"plain/leaf", B_NOT_A_DIRECTORY, ""},
	    {"", B_BAD_VALUE, ""},
	};
	for (const Case& c : cases) {
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(c.path, &ref), c.status) << c.path;
		// A refused path leaves no ref worth comparing.
		if (c.status != B_OK)
			continue;
		BPath path(&ref);
		ASSERT_EQ(path.InitCheck(), B_OK) << c.path;
		// An empty resolved stands for the temporary folder itself, as in the "." case.
		std::string expected = c.resolved.empty() ? fTemp.Path() : fTemp / c.resolved;
		EXPECT_STREQ(path.Path(), expected.c_str()) << c.path;
		// The absolute spelling names the same ref.
		entry_ref absolute;
		ASSERT_EQ(get_ref_for_path(expected.c_str(), &absolute), B_OK);
		EXPECT_TRUE(ref == absolute) << c.path;
	}
	entry_ref root;
	ASSERT_EQ(get_ref_for_path("/", &root), B_OK);
	EXPECT_STREQ(BPath(&root).Path(), "/");
	EXPECT_EQ(get_ref_for_path(NULL, &root), B_BAD_VALUE);
	// The folder a exists, so it is the last name alone that is too long.
	EXPECT_EQ(get_ref_for_path(("a/" + std::string(B_FILE_NAME_LENGTH, 'n')).c_str(), &root),
	          B_NAME_TOO_LONG);
	// Each "/." adds two characters that normalising takes away again. The raw path passes
	// B_PATH_NAME_LENGTH, yet what remains is the temporary folder plus a name of 200 characters.
	std::string deep = fTemp.Path();
	while (deep.size() < B_PATH_NAME_LENGTH)
		deep += "/.";
	EXPECT_EQ(get_ref_for_path((deep + "/" + std::string(200, 'n')).c_str(), &root), B_OK)
	    << "only the normalised length counts";
}

TEST_F(EntryPathTest, RefEqualityCopiesAndFlattening)
{
	entry_ref a, b, other;
	EXPECT_TRUE(a == b); // two empty refs
	ASSERT_EQ(get_ref_for_path("a/b/file", &a), B_OK);
	// Goes through the link to the same folder, so it must equal a although it was spelled
	// differently.
	ASSERT_EQ(get_ref_for_path("link/file", &b), B_OK);
	ASSERT_EQ(get_ref_for_path("a/b/not-yet", &other), B_OK);
	EXPECT_TRUE(a == b);
	EXPECT_TRUE(a != other);
	EXPECT_TRUE(a != entry_ref());

	entry_ref copy(a), assigned;
	assigned = a;
	// Self-assignment must not lose the name or the folder; the path check two lines down would
	// show it.
	assigned = assigned;
	EXPECT_TRUE(copy == a);
	EXPECT_STREQ(BPath(&assigned).Path(), (fTemp / "a/b/file").c_str());
	// Renaming the copy must leave a alone, so the two cannot share one name string.
	ASSERT_EQ(copy.set_name("renamed"), B_OK);
	EXPECT_TRUE(copy != a);
	EXPECT_STREQ(a.name, "file");

	for (const entry_ref* ref : std::initializer_list<const entry_ref*>{&a, &assigned, &b}) {
		std::string flat;
		ASSERT_TRUE(flatten_entry_ref(*ref, &flat));
		entry_ref back;
		ASSERT_TRUE(unflatten_entry_ref(flat.data(), flat.size(), &back));
		EXPECT_TRUE(back == *ref);
		// Equality does not cover the folder path, as the bare ref in a later test shows, so the
		// path is compared separately.
		EXPECT_STREQ(BPath(&back).Path(), BPath(ref).Path());
	}
	std::string flat;
	ASSERT_TRUE(flatten_entry_ref(entry_ref(), &flat));
	// Starts out filled, so that unflattening an empty ref has to clear it.
	entry_ref empty = a;
	ASSERT_TRUE(unflatten_entry_ref(flat.data(), flat.size(), &empty));
	EXPECT_TRUE(empty == entry_ref());
	EXPECT_EQ(empty.name, nullptr);
	EXPECT_EQ(BPath(&empty).InitCheck(), B_BAD_VALUE);
}

TEST_F(EntryPathTest, DamagedFlatRefsAreRefused)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path("a/b/file", &ref), B_OK);
	std::string flat;
	ASSERT_TRUE(flatten_entry_ref(ref, &flat));
	// Every shorter or longer buffer, and lengths pointing past the end.
	for (size_t size = 0; size < flat.size(); size++) {
		// Starts as a valid ref to show that a refused buffer leaves the output as it was.
		entry_ref back = ref;
		EXPECT_FALSE(unflatten_entry_ref(flat.data(), size, &back)) << size;
		EXPECT_TRUE(back == ref);
	}
	std::string longer = flat + "x";
	EXPECT_FALSE(unflatten_entry_ref(longer.data(), longer.size(), &ref));
	std::string badLength = flat;
	// Overwrites all four bytes of a length, so the value is out of range whichever byte order is
	// used.
	badLength[16] = '\xff';
	badLength[17] = '\xff';
	badLength[18] = '\xff';
	badLength[19] = '\xff';
	EXPECT_FALSE(unflatten_entry_ref(badLength.data(), badLength.size(), &ref));
	std::string withNul = flat;
	// The size stays right and only the last byte of the content changes, so this is caught by
	// looking at the content and not by counting.
	withNul[flat.size() - 1] = '\0';
	EXPECT_FALSE(unflatten_entry_ref(withNul.data(), withNul.size(), &ref));
	EXPECT_FALSE(unflatten_entry_ref(NULL, 40, &ref));
}

TEST_F(EntryPathTest, StaleRefsAndForeignRefsDoNotResolve)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path("a/b/file", &ref), B_OK);
	// Replace the folder with another of the same name.
	ASSERT_EQ(rename((fTemp / "a/b").c_str(), (fTemp / "a/old").c_str()), 0);
	// The old folder lives on as a/old, so its inode number is still in use and the new b must get
	// a different one. That difference is how the ref can be seen to be stale.
	ASSERT_EQ(mkdir((fTemp / "a/b").c_str(), 0755), 0);
	EXPECT_EQ(BPath(&ref).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);
	// Bare fields without a folder path cannot be resolved here.
	entry_ref bare(ref.device, ref.directory, "file");
	EXPECT_EQ(BPath(&bare).InitCheck(), B_ENTRY_NOT_FOUND);
	// Device, directory and name decide equality, so a ref that cannot be resolved still equals
	// one made from a path.
	EXPECT_TRUE(bare == ref);
}

TEST_F(EntryPathTest, PathsJoinNormaliseAndSplit)
{
	struct Case {
		const char* dir;
		const char* leaf;
		// False does not mean the path is left raw: "a/b/../b/file" is still cleaned up, and
		// "/not/there/../x" fails because its folder must then exist. A plain "link/file" shows
		// the difference, keeping the link with false and becoming a/b/file with true.
		bool normalize;
		status_t status;
		std::string expected; // empty: relative to nothing, compare as is
	};
	std::string base = fTemp.Path();
	const Case cases[] = {
	    {"/not/there/file", NULL, false, B_OK, "/not/there/file"},
	    {"/not/there", "file", false, B_OK, "/not/there/file"},
	    {"/not/there/../x", NULL, false, B_ENTRY_NOT_FOUND, ""},
	    {base.c_str(), "a/b/../b/file", false, B_OK, base + "/a/b/file"},
	    {base.c_str(), "link/file", true, B_OK, base + "/a/b/file"},
	    {base.c_str(), "link/file", false, B_OK, base + "/link/file"},
	    {"a", "b", false, B_OK, base + "/a/b"},
	    {base.c_str(), "/absolute", false, B_BAD_VALUE, ""},
	    {"", NULL, false, B_BAD_VALUE, ""},
	};
	for (const Case& c : cases) {
		BPath path(c.dir, c.leaf, c.normalize);
		ASSERT_EQ(path.InitCheck(), c.status) << c.dir << " + " << (c.leaf ? c.leaf : "");
		if (c.status == B_OK)
			EXPECT_STREQ(path.Path(), c.expected.c_str());
		else
			EXPECT_EQ(path.Path(), nullptr);
	}

	BPath path(base.c_str());
	ASSERT_EQ(path.Append("a"), B_OK);
	ASSERT_EQ(path.Append("b/file"), B_OK);
	EXPECT_STREQ(path.Path(), (fTemp / "a/b/file").c_str());
	EXPECT_STREQ(path.Leaf(), "file");
	EXPECT_EQ(path.Append("/x"), B_BAD_VALUE);
	// The refused Append must leave the earlier path in place.
	EXPECT_STREQ(path.Path(), (fTemp / "a/b/file").c_str());
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_TRUE(parent == (fTemp / "a/b").c_str());
	// The root has an empty leaf and no parent, while the parent of "/x" is "/" and not an empty
	// path.
	BPath root("/");
	EXPECT_STREQ(root.Leaf(), "");
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(BPath("/x").GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");
}

TEST_F(EntryPathTest, EntriesLocateRenameAndRemove)
{
	// The same name opened both ways: false stays on the link, true moves on to a/b, which is why
	// target is called b.
	BEntry link("link", false), target("link", true);
	ASSERT_EQ(link.InitCheck(), B_OK);
	EXPECT_TRUE(link.IsSymLink());
	EXPECT_TRUE(target.IsDirectory());
	EXPECT_STREQ(target.Name(), "b");
	BPath path;
	ASSERT_EQ(target.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), (fTemp / "a/b").c_str());

	// A missing last name is a valid entry that does not exist; a missing folder before it is an
	// error.
	BEntry missing("a/none");
	EXPECT_EQ(missing.InitCheck(), B_OK);
	EXPECT_FALSE(missing.Exists());
	EXPECT_EQ(BEntry("none/none").InitCheck(), B_ENTRY_NOT_FOUND);

	BEntry file("a/b/file");
	BEntry parent;
	ASSERT_EQ(file.GetParent(&parent), B_OK);
	EXPECT_TRUE(parent == target);
	BDirectory dir;
	ASSERT_EQ(file.GetParent(&dir), B_OK);
	BEntry inDir(&dir, "file");
	EXPECT_TRUE(inDir == file);
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(file.GetName(name), B_OK);
	EXPECT_STREQ(name, "file");
	// Times are the entry's own, not those of a link's target.
	const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, (fTemp / "a/b").c_str(), old, 0), 0);
	time_t mtime = 0, ctime = 0;
	ASSERT_EQ(target.GetModificationTime(&mtime), B_OK);
	EXPECT_EQ(mtime, 946684800);
	// The link was made in SetUp, so its own time is later than the old one just given to a/b.
	// Reading the target's time here would give exactly 946684800.
	ASSERT_EQ(link.GetModificationTime(&mtime), B_OK);
	EXPECT_GT(mtime, 946684800);
	ASSERT_EQ(link.GetCreationTime(&ctime), B_OK);
	EXPECT_GT(ctime, 946684800);
	// utimensat sets access and modification times only, so the creation time of a/b stays recent.
	ASSERT_EQ(BNode((fTemp / "a/b").c_str()).GetCreationTime(&ctime), B_OK);
	EXPECT_GT(ctime, 946684800);

	fTemp.Write("a/b/other", "y");
	EXPECT_EQ(file.Rename("other"), B_FILE_EXISTS);
	EXPECT_EQ(TempFolder::Read(fTemp / "a/b/other"), "y");
	ASSERT_EQ(file.Rename("moved"), B_OK);
	// The entry follows its file to the new name, which the next rename and the move rely on.
	EXPECT_STREQ(file.Name(), "moved");
	EXPECT_TRUE(file.Exists());
	// The second argument allows replacing. The content "x" of the original file now stands where
	// "y" was.
	ASSERT_EQ(file.Rename("other", true), B_OK);
	EXPECT_EQ(TempFolder::Read(fTemp / "a/b/other"), "x");
	BDirectory top(fTemp.Path().c_str());
	// No new name is given, so the file keeps the name other in the top folder.
	ASSERT_EQ(file.MoveTo(&top), B_OK);
	EXPECT_STREQ(BPath(&file).Path(), (fTemp / "other").c_str());

	EXPECT_EQ(file.Remove(), B_OK);
	EXPECT_FALSE(file.Exists());
	// The file has left, but a still holds the folder b.
	EXPECT_EQ(BEntry("a").Remove(), B_DIRECTORY_NOT_EMPTY);
}

} // namespace
