// Hard links through saving and extraction: the names of one file saved as link entries in
// the tar formats, extracted as links (or copies where the file system refuses links), and
// kept by a conversion and by adding to an archive in place.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "Archive.h"
#include "Samples.h"

using namespace norpa;

namespace
{

// Builds small trees in which several names share an inode, passes them through Archive and
// bsdtar, and compares the data and the sharing that come out. ToolLinks reads what an archive
// records and LinkGroups what lies on disk, so a fault in saving can be told from one in
// extracting. The parameterised tests run once for each row of the format table, whose holdsLinks
// chooses between links and separate files as the expected result. The last test needs a second
// file system and does its extractions in a forked child, which reports back through a pipe.
struct SaveCase {
	const char* kind;
	Format format;
	bool holdsLinks;
};

// The kind serves as file extension and as test name. bsdtar -a chooses the compression by that
// extension, so a kind must stay a suffix it knows.
const SaveCase kSaves[] = {
    {"tar", Format::Tar, true},        {"tar.gz", Format::TarGz, true},
    {"tar.bz2", Format::TarBz2, true}, {"tar.xz", Format::TarXz, true},
    {"tar.zst", Format::TarZst, true}, {"zip", Format::Zip, false},
    {"7z", Format::SevenZip, false},
};

// googletest takes no dots in a parameter's name, so "tar.gz" becomes "tar_gz".
std::string CaseName(const testing::TestParamInfo<SaveCase>& info)
{
	std::string n = info.param.kind;
	std::replace(n.begin(), n.end(), '.', '_');
	return n;
}

// The path must contain a '/': with none, rfind gives npos and the whole path would be made as a
// folder.
void Put(const std::string& path, const std::string& data)
{
	samples::MakeDirs(path.substr(0, path.rfind('/')));
	samples::WriteFile(path, data);
}

// link() makes no folders, so the parent comes first. A failed assertion leaves this helper alone;
// the calling test runs on.
void Link(const std::string& from, const std::string& to)
{
	samples::MakeDirs(to.substr(0, to.rfind('/')));
	ASSERT_EQ(link(from.c_str(), to.c_str()), 0) << to;
}

// A library folder as a system has one: a library under three names, a file under two, and
// files of one name each.
void MakeLinkedTree(const std::string& root)
{
	// Six names for three inodes, in groups of three, two and one. An archive that stores links
	// therefore has (3 - 1) + (2 - 1) = 3 link entries, the number later tests count.
	Put(root + "/lib/libz.so.1.3", "library bytes\n");
	Link(root + "/lib/libz.so.1.3", root + "/lib/libz.so");
	Link(root + "/lib/libz.so.1.3", root + "/lib/libz.so.1");
	Put(root + "/a.txt", "two names\n");
	Link(root + "/a.txt", root + "/doc/b.txt");
	Put(root + "/lone.txt", "one name\n");
}

// The groups of names that share an inode below root (files of one name left out).
std::set<std::set<std::string>> LinkGroups(const std::string& root)
{
	std::map<ino_t, std::set<std::string>> byInode;
	for (const std::string& path : samples::AllPaths(root)) {
		struct stat st;
		if (lstat((root + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode))
			byInode[st.st_ino].insert(path);
	}
	// Sets of sets compare equal whatever the inode numbers and the order of the walk.
	std::set<std::set<std::string>> groups;
	for (const auto& [inode, names] : byInode)
		if (names.size() > 1)
			groups.insert(names);
	return groups;
}

// What LinkGroups finds in a tree from MakeLinkedTree; the two must change together.
const std::set<std::set<std::string>> kGroups = {
    {"lib/libz.so", "lib/libz.so.1", "lib/libz.so.1.3"}, {"a.txt", "doc/b.txt"}};

// name -> what bsdtar -tvf says it links to ("" for data of its own).
std::map<std::string, std::string> ToolLinks(const std::string& archive)
{
	std::string out;
	// EXPECT, because googletest's fatal assertions can't be used in a function that returns a
	// value.
	EXPECT_EQ(samples::Run({"bsdtar", "-tvf", archive}, "", &out), 0);
	std::map<std::string, std::string> links;
	std::istringstream lines(out);
	std::string line;
	while (std::getline(lines, line)) {
		if (line.empty() || line[0] == 'd')
			continue;
		// mode, links, owner, group, size, month, day, time, then the name.
		std::istringstream words(line);
		std::string word;
		for (int i = 0; i < 8; i++)
			words >> word;
		std::string rest;
		std::getline(words, rest);
		rest.erase(0, rest.find_first_not_of(' '));
		// The marker is nine characters long, hence the 9 below: "doc/b.txt link to a.txt" is
		// split into the key "doc/b.txt" and the value "a.txt".
		size_t at = rest.find(" link to ");
		if (at == std::string::npos)
			links[rest] = "";
		else
			links[rest.substr(0, at)] = rest.substr(at + 9);
	}
	return links;
}

// Hands over the top-level names alone and leaves the folders' contents to Freeze. They are sorted
// so that the order of entries, and with it the name that carries the data, doesn't depend on how
// the file system lists them: "a.txt" comes before "doc".
status_t FreezeAll(Archive& archive, const std::string& root)
{
	std::vector<std::string> paths;
	for (const std::string& p : samples::AllPaths(root))
		if (p.find('/') == std::string::npos)
			paths.push_back(root + "/" + p);
	std::sort(paths.begin(), paths.end());
	// These point into the strings of paths, which must not change until Freeze returns.
	std::vector<const char*> pointers;
	for (const std::string& p : paths)
		pointers.push_back(p.c_str());
	return archive.Freeze(pointers, root.c_str(), false);
}

class SavedLinks : public testing::TestWithParam<SaveCase>
{
};

} // namespace

TEST_P(SavedLinks, LaterNamesAreLinksToTheFirstAndExtractAsOneFile)
{
	const SaveCase& c = GetParam();
	samples::TempDir dir;
	MakeLinkedTree(dir / "tree");
	std::string path = dir / (std::string("out.") + c.kind);
	Archive archive(c.format);
	archive.SetPath(path);
	ASSERT_EQ(FreezeAll(archive, dir / "tree"), B_OK) << archive.LastError();

	// The first name of a group in sorted order holds the data, not the one the tree was built
	// from: "lib/libz.so" sorts before "lib/libz.so.1.3", so the latter is the link.
	std::map<std::string, std::string> expected = {{"a.txt", ""},
	                                               {"doc/b.txt", "a.txt"},
	                                               {"lib/libz.so", ""},
	                                               {"lib/libz.so.1", "lib/libz.so"},
	                                               {"lib/libz.so.1.3", "lib/libz.so"},
	                                               {"lone.txt", ""}};
	if (!c.holdsLinks)
		for (auto& [name, link] : expected)
			link.clear();
	std::map<std::string, std::string> listed = ToolLinks(path);
	listed.erase("doc"); // a zip's and a 7z's folders show without "d" for some tools
	listed.erase("lib");
	EXPECT_EQ(listed, expected);

	std::map<std::string, std::string> tree = samples::ReadTree(dir / "tree");
	std::string byTool = dir / "by-bsdtar";
	samples::MakeDirs(byTool);
	ASSERT_EQ(samples::Run({"bsdtar", "-xf", path, "-C", byTool}), 0);
	std::string byUs = dir / "by-us";
	ASSERT_EQ(archive.ExtractAll(byUs.c_str(), false), B_OK) << archive.LastError();
	// TreeDiff has to pass for zip and 7z too, where the names come out as separate files, so it
	// can't show whether links survived. LinkGroups checks that on its own.
	for (const std::string& dest : {byTool, byUs}) {
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(dest), tree), "") << dest;
		EXPECT_EQ(LinkGroups(dest), c.holdsLinks ? kGroups : std::set<std::set<std::string>>())
		    << dest;
	}
}

// Picked without the file they name, links get its data: one as a file, two as one file.
TEST_P(SavedLinks, LinksPickedWithoutTheirFileGetItsData)
{
	const SaveCase& c = GetParam();
	samples::TempDir dir;
	MakeLinkedTree(dir / "tree");
	std::string path = dir / (std::string("out.") + c.kind);
	Archive archive(c.format);
	archive.SetPath(path);
	ASSERT_EQ(FreezeAll(archive, dir / "tree"), B_OK) << archive.LastError();
	// The first two picks leave out "lib/libz.so", which holds the data in the tar formats, and
	// the third leaves out "a.txt". "lone.txt" shows that an ordinary file beside such a link
	// still comes out.
	const std::vector<std::vector<const char*>> picks = {
	    {"lib/libz.so.1"}, {"lib/libz.so.1", "lib/libz.so.1.3"}, {"doc/b.txt", "lone.txt"}};
	for (size_t i = 0; i < picks.size(); i++) {
		std::string dest = dir / ("pick" + std::to_string(i));
		ASSERT_EQ(archive.Extract(picks[i], dest.c_str(), false), B_OK) << archive.LastError();
		std::map<std::string, std::string> files;
		// ReadTree gives a file as "F " and its data. Folders made on the way, such as "lib", are
		// passed over because they weren't picked.
		for (const auto& [p, what] : samples::ReadTree(dest))
			if (what[0] == 'F')
				files[p] = what;
		std::map<std::string, std::string> expected;
		for (const char* name : picks[i])
			expected[name] = "F " + samples::ReadFile(dir / "tree/" + name);
		EXPECT_EQ(files, expected) << c.kind << " pick " << i;
	}
	// bsdtar's names of a whole folder begin with "./", names and links alike.
	std::string tool = dir / (std::string("tool.") + c.kind);
	if (c.holdsLinks) {
		ASSERT_EQ(samples::Run({"bsdtar", "-a", "-cf", tool, "-C", dir / "tree", "."}), 0);
		Archive fromTool(c.format);
		fromTool.SetPath(tool);
		size_t picked = 0;
		for (const auto& [stored, link] : ToolLinks(tool)) {
			// Which name of a group became the link depends on the order bsdtar walked the folder,
			// so the links are taken from its listing.
			if (link.empty())
				continue;
			// Cuts the leading "./": "./doc/b.txt" is asked for as "doc/b.txt".
			std::string key = stored.substr(2),
			            dest = dir / ("pick-tool" + std::to_string(picked++));
			ASSERT_EQ(fromTool.Extract({key.c_str()}, dest.c_str(), false), B_OK)
			    << fromTool.LastError();
			EXPECT_EQ(samples::ReadFile(dest + "/" + key), samples::ReadFile(dir / "tree/" + key));
		}
		// Without this count the loop would also pass on an archive in which no links were found.
		EXPECT_EQ(picked, 3u);
	}
	// "pick1" is the second pick: two links whose common file was left out must still share one
	// inode.
	EXPECT_EQ(LinkGroups(dir / "pick1"),
	          c.holdsLinks ? (std::set<std::set<std::string>>{{"lib/libz.so.1", "lib/libz.so.1.3"}})
	                       : std::set<std::set<std::string>>())
	    << c.kind;
}

// A picked link takes data only from a file before it, inside the archive.
TEST(PickedLinks, ToNoFileBeforeThemAreStillRefused)
{
	using M = samples::TarMember;
	struct Case {
		const char* what;
		std::vector<M> members;
	};
	const Case cases[] = {
	    {"a file after the link", {{M::Hardlink, "h", "", "later"}, {M::File, "later", "data\n"}}},
	    {"climbing out", {{M::File, "a", "data\n"}, {M::Hardlink, "h", "", "../a"}}},
	    {"absolute", {{M::File, "a", "data\n"}, {M::Hardlink, "h", "", "/a"}}},
	    {"a folder", {{M::Dir, "d"}, {M::Hardlink, "h", "", "d"}}},
	    {"nothing", {{M::File, "a", "data\n"}, {M::Hardlink, "h", "", "b"}}},
	};
	samples::TempDir dir;
	for (const Case& c : cases) {
		std::string path = dir / "hostile.tar", dest = dir / "dest";
		samples::MakeTar(path, c.members);
		Archive archive(Format::Tar);
		archive.SetPath(path);
		// Picking "h" alone isn't enough to fail for the right reason, so the message must name it
		// as well, and nothing may be left at its path.
		EXPECT_NE(archive.Extract({"h"}, dest.c_str(), false), B_OK) << c.what;
		EXPECT_NE(archive.LastError().find("\"h\": "), std::string::npos)
		    << c.what << ": " << archive.LastError();
		EXPECT_EQ(access((dest + "/h").c_str(), F_OK), -1) << c.what;
		// The cases share one destination; a leftover from one would upset the next one's check.
		samples::Run({"rm", "-rf", dest});
	}
}

INSTANTIATE_TEST_SUITE_P(All, SavedLinks, testing::ValuesIn(kSaves), CaseName);

// Melted and frozen again, as a save in another format or over itself is: the links stay.
TEST(SavedLinks, AConversionKeepsTheLinksOfTheSourceArchive)
{
	struct Conversion {
		const char* from;
		Format fromFormat;
		const char* to;
		Format toFormat;
	};
	for (const Conversion& c : {Conversion{"tar.gz", Format::TarGz, "tar.zst", Format::TarZst},
	                            Conversion{"tar", Format::Tar, "tar", Format::Tar}}) {
		samples::TempDir dir;
		MakeLinkedTree(dir / "tree");
		std::string source = dir / (std::string("source.") + c.from);
		ASSERT_EQ(samples::Run({"bsdtar", "-a", "-cf", source, "-C", dir / "tree", "."}), 0);
		ASSERT_EQ(ToolLinks(source).count("./doc/b.txt"), 1u);

		Archive from(c.fromFormat);
		from.SetPath(source);
		const Listing* listing = nullptr;
		ASSERT_EQ(from.List(&listing), B_OK) << from.LastError();
		std::vector<std::string> names;
		// Every entry is passed on by its full path, folders and their contents alike, where
		// FreezeAll gives the top level alone.
		for (const Entry& e : listing->entries)
			names.push_back(dir / "melted/" + e.key);
		ASSERT_EQ(from.ExtractAll((dir / "melted").c_str(), false), B_OK) << from.LastError();
		// Checked halfway, so that a loss in extraction isn't taken for one in saving.
		EXPECT_EQ(LinkGroups(dir / "melted"), kGroups) << c.from;

		std::string target = dir / (std::string("target.") + c.to);
		Archive to(c.toFormat);
		to.SetPath(target);
		std::vector<const char*> pointers;
		for (const std::string& n : names)
			pointers.push_back(n.c_str());
		ASSERT_EQ(to.Freeze(pointers, (dir / "melted").c_str(), false), B_OK) << to.LastError();
		std::map<std::string, std::string> links = ToolLinks(target);
		size_t linked = 0;
		for (const auto& [name, link] : links)
			linked += link.empty() ? 0 : 1;
		EXPECT_EQ(linked, 3u) << c.from << " -> " << c.to;
		std::string back = dir / "back";
		samples::MakeDirs(back);
		ASSERT_EQ(samples::Run({"bsdtar", "-xf", target, "-C", back}), 0);
		EXPECT_EQ(LinkGroups(back), kGroups) << c.from << " -> " << c.to;
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(back), samples::ReadTree(dir / "tree")), "");
	}
}

// Adding to an archive in place: its links are copied; where the file they lead to is
// replaced, its other names keep the old data, still one file.
TEST(SavedLinks, AddingInPlaceKeepsTheLinksAndTheirData)
{
	samples::TempDir dir;
	MakeLinkedTree(dir / "tree");
	std::string path = dir / "in-place.tar.gz";
	// The names are given in order, so that "lib/libz.so", the one replaced below, is the one
	// holding the data.
	ASSERT_EQ(samples::Run({"bsdtar", "-czf", path, "-C", dir / "tree", "a.txt", "doc/b.txt",
	                        "lib/libz.so", "lib/libz.so.1", "lib/libz.so.1.3", "lone.txt"}),
	          0);
	std::map<std::string, std::string> before = ToolLinks(path);
	ASSERT_EQ(before["lib/libz.so.1"], "lib/libz.so");
	ASSERT_EQ(before["lib/libz.so.1.3"], "lib/libz.so");

	Put(dir / "new/lib/libz.so", "a newer library\n");
	Put(dir / "new/added.txt", "added\n");
	Archive archive(Format::TarGz);
	archive.SetPath(path);
	std::string replaced = dir / "new/lib/libz.so", added = dir / "new/added.txt";
	ASSERT_EQ(archive.Freeze({replaced.c_str(), added.c_str()}, (dir / "new").c_str(), false), B_OK)
	    << archive.LastError();

	std::map<std::string, std::string> after = ToolLinks(path);
	// Replacing "lib/libz.so" takes away the entry its two links lead to. The old data moves to
	// "lib/libz.so.1", and "lib/libz.so.1.3" now links there. Had the links been copied unchanged,
	// both would read "a newer library".
	EXPECT_EQ(after["doc/b.txt"], "a.txt");
	EXPECT_EQ(after["lib/libz.so.1"], "");
	EXPECT_EQ(after["lib/libz.so.1.3"], "lib/libz.so.1");
	EXPECT_EQ(after["lib/libz.so"], "");
	for (bool tool : {true, false}) {
		std::string dest = dir / (tool ? "by-bsdtar" : "by-us");
		samples::MakeDirs(dest);
		if (tool)
			ASSERT_EQ(samples::Run({"bsdtar", "-xf", path, "-C", dest}), 0);
		else
			ASSERT_EQ(archive.ExtractAll(dest.c_str(), false), B_OK) << archive.LastError();
		EXPECT_EQ(samples::ReadFile(dest + "/lib/libz.so"), "a newer library\n");
		EXPECT_EQ(samples::ReadFile(dest + "/lib/libz.so.1"), "library bytes\n");
		EXPECT_EQ(samples::ReadFile(dest + "/added.txt"), "added\n");
		EXPECT_EQ(LinkGroups(dest),
		          (std::set<std::set<std::string>>{{"lib/libz.so.1", "lib/libz.so.1.3"},
		                                           {"a.txt", "doc/b.txt"}}))
		    << dest;
	}
}

// A folder of the destination on another file system (a tmpfs mounted there, in a mount
// namespace of a child of ours): a link into it is refused with EXDEV, and the file is
// copied instead. A link leading outside stays refused.
TEST(ExtractedLinks, WhereTheFileSystemRefusesALinkTheFileIsCopied)
{
	samples::TempDir dir;
	Put(dir / "tree/a.txt", "linked data\n");
	Link(dir / "tree/a.txt", dir / "tree/mnt/b.txt");
	// A tar's files are put in place as they come, a tar.gz's once its stream proves sound.
	const std::pair<std::string, Format> kinds[] = {{"tar", Format::Tar},
	                                                {"tar.gz", Format::TarGz}};
	for (const auto& [kind, format] : kinds) {
		std::string path = dir / ("links." + kind);
		ASSERT_EQ(samples::Run({"bsdtar", "-a", "-cf", path, "-C", dir / "tree", "a.txt", "mnt"}),
		          0);
		ASSERT_EQ(ToolLinks(path)["mnt/b.txt"], "a.txt");
		samples::MakeDirs(dir / ("dest-" + kind + "/mnt"));
	}
	using M = samples::TarMember;
	std::string hostile = dir / "out.tar";
	// Seen from "dest-out", "../victim" and the absolute path name the same file. It exists, so a
	// missing target can't be what stops the links.
	samples::MakeTar(hostile, {{M::File, "a.txt", "data\n"},
	                           {M::Hardlink, "mnt/out", "", "../victim"},
	                           {M::Hardlink, "mnt/abs", "", (dir / "victim").c_str()}});
	Put(dir / "victim", "kept\n");
	std::string other = dir / "dest-out";
	samples::MakeDirs(other + "/mnt");

	// An assertion failing in the child would not reach this process's results, so the child sends
	// its findings as text and silence means success.
	int report[2];
	ASSERT_EQ(pipe(report), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(report[0]);
		auto say = [&](const std::string& what) {
			if (write(report[1], what.data(), what.size()) < 0)
				_exit(3);
		};
		// Read before unshare: in a new user namespace with no mapping yet, getuid() would give
		// the overflow id.
		uid_t uid = getuid();
		gid_t gid = getgid();
		if (unshare(CLONE_NEWNS) != 0) {
			try {
				if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
					throw std::runtime_error("no mount namespace");
				// The kernel lets an unprivileged process write gid_map only after setgroups is
				// denied. The map "0 1000 1" makes user 1000 root inside the namespace, which is
				// what allows the mounts.
				samples::WriteFile("/proc/self/setgroups", "deny");
				samples::WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
				samples::WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
			} catch (const std::exception& e) {
				say(std::string("skip: ") + e.what());
				_exit(0);
			}
		}
		// Private, so the mounts never show outside this child.
		bool mounted = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
		for (const std::string& d : {dir / "dest-tar", dir / "dest-tar.gz", other})
			mounted = mounted && mount("tmpfs", (d + "/mnt").c_str(), "tmpfs", 0, "size=1m") == 0;
		if (!mounted) {
			say("skip: cannot mount a tmpfs");
			_exit(0);
		}
		Archive archive(Format::Tar);
		for (const auto& [kind, format] : kinds) {
			std::string dest = dir / ("dest-" + kind);
			Archive linked(format);
			linked.SetPath(dir / ("links." + kind));
			if (linked.ExtractAll(dest.c_str(), false) != B_OK)
				say(kind + ": extraction failed: " + linked.LastError() + "\n");
			struct stat a, b;
			// Different devices prove a copy, since a hard link can't cross file systems. stat
			// follows symbolic links, so one leading back to "a.txt" would show the same device
			// and be reported.
			if (stat((dest + "/a.txt").c_str(), &a) != 0 ||
			    stat((dest + "/mnt/b.txt").c_str(), &b) != 0)
				say(kind + ": a name is missing\n");
			else if (a.st_dev == b.st_dev || !S_ISREG(b.st_mode))
				say(kind + ": not a copy on the other file system\n");
			if (samples::ReadFile(dest + "/mnt/b.txt") != "linked data\n")
				say(kind + ": the copy's data differ\n");
		}
		archive.SetPath(hostile);
		if (archive.ExtractAll(other.c_str(), false) == B_OK)
			say("links leading outside were not refused\n");
		if (access((other + "/mnt/out").c_str(), F_OK) == 0 ||
		    access((other + "/mnt/abs").c_str(), F_OK) == 0)
			say("a link leading outside was made\n");
		if (samples::ReadFile(dir / "victim") != "kept\n")
			say("the file outside changed\n");
		// _exit runs no destructors or exit handlers, so objects copied from the parent by fork
		// are not torn down twice.
		_exit(0);
	}
	// While this end stays open, read would not see the end of the data and the loop would hang.
	// Reading comes before waitpid because a child blocked on a full pipe could not exit.
	close(report[1]);
	std::string said;
	char buf[4096];
	ssize_t n;
	while ((n = read(report[0], buf, sizeof(buf))) > 0)
		said.append(buf, n);
	close(report[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	if (said.compare(0, 5, "skip:") == 0)
		GTEST_SKIP() << said;
	EXPECT_EQ(said, "");
}
