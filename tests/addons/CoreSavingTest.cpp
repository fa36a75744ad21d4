// Saving into archives: links at the archive's path, a save killed half way, the base
// folder of the names, and extraction's own temporaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Archive.h"
#include "Samples.h"
#include "SevenZipWriter.h"
#include "StoredName.h"

using namespace norpa;

namespace
{

// kind has two jobs: it is the suffix of the archive's file name, and with its dots replaced by
// CaseName it is the suffix of the test's name.
struct WriterCase {
	const char* kind;
	Format format;
};

// Rows are also picked by index further down (0 is zip, 2 is tar), so keep the order. A format
// with a writer that is absent here makes EveryWriterIsInTheTests fail.
const WriterCase kWriters[] = {
    {"zip", Format::Zip},        {"7z", Format::SevenZip},    {"tar", Format::Tar},
    {"tar.gz", Format::TarGz},   {"tar.bz2", Format::TarBz2}, {"tar.xz", Format::TarXz},
    {"tar.zst", Format::TarZst}, {"aes.zip", Format::ZipAes},    {"aes.7z", Format::SevenZipAes},
};

// GoogleTest accepts just letters, digits and underscores in a parameter's name, so "tar.gz" has
// to become "tar_gz".
std::string CaseName(const testing::TestParamInfo<WriterCase>& info)
{
	std::string n = info.param.kind;
	std::replace(n.begin(), n.end(), '.', '_');
	return n;
}

// A failed listing comes back as an empty set, so the callers' comparison with the expected names
// fails rather than the helper itself. The names are copied out while the archive that made the
// listing is still alive.
std::set<std::string> NamesIn(Format format, const std::string& path)
{
	Archive archive(format);
	archive.SetPath(path);
	// The password FreezeFiles gives, for a header that is encrypted.
	archive.SetPasswordAsker([](const std::string&, bool wasWrong, Secret* out) {
		out->Set("pw", 2);
		// Gives up after one wrong answer instead of offering the same password again.
		return !wasWrong;
	});
	const norpa::Listing* listing = nullptr;
	std::set<std::string> names;
	if (archive.List(&listing) != B_OK)
		return names;
	for (const Entry& entry : listing->entries)
		names.insert(entry.name);
	return names;
}

// The pointers borrow from paths, which outlives the call to Freeze. The asker is set for each
// save, also for formats that have no use for it.
status_t FreezeFiles(Archive& archive, const std::vector<std::string>& paths,
                     const std::string& base)
{
	std::vector<const char*> pointers;
	for (const std::string& p : paths)
		pointers.push_back(p.c_str());
	// The password of a format that encrypts; the others ask for none.
	archive.SetNewPasswordAsker([](const std::string&, Secret* out) {
		out->Set("pw", 2);
		return true;
	});
	return archive.Freeze(pointers, base.c_str(), false);
}

// The paths are relative to root, as in "tree/a.txt", and folders have entries of their own.
std::set<std::string> Below(const std::string& root)
{
	std::vector<std::string> all = samples::AllPaths(root);
	return std::set<std::string>(all.begin(), all.end());
}

// Writes a file, making its folders.
void Put(const std::string& path, const std::string& data, mode_t mode = 0644)
{
	// Cuts at the last slash, so "tree/a.txt" makes "tree". The path must hold a slash: without
	// one the whole name would be made a folder.
	samples::MakeDirs(path.substr(0, path.rfind('/')));
	samples::WriteFile(path, data, mode);
}

class Writers : public testing::TestWithParam<WriterCase>
{
};

} // namespace

// Saves twice through the link: the first save meets an empty file, the second an archive whose
// entry it has to carry over beside the new one.
TEST_P(Writers, SavingThroughALinkKeepsTheLinkAndTheTargetsMode)
{
	const WriterCase& c = GetParam();
	samples::TempDir dir;
	Put(dir / "tree/a.txt", "first\n");
	Put(dir / "tree/b.txt", "second\n");
	std::string real = dir / (std::string("store/real.") + c.kind);
	std::string link = dir / (std::string("out.") + c.kind);
	Put(real, "", 0640); // as a SetTo with B_CREATE_FILE leaves it
	// The link's text is relative, so it resolves from the folder the link is in, giving
	// store/real.zip for the zip case.
	ASSERT_EQ(symlink((std::string("store/real.") + c.kind).c_str(), link.c_str()), 0);

	Archive archive(c.format);
	archive.SetPath(link);
	ASSERT_EQ(FreezeFiles(archive, {dir / "tree/a.txt"}, dir / "tree"), B_OK)
	    << archive.LastError();
	ASSERT_EQ(FreezeFiles(archive, {dir / "tree/b.txt"}, dir / "tree"), B_OK)
	    << archive.LastError();

	struct stat st;
	// lstat looks at the link itself, while the stat below looks at the file it leads to.
	ASSERT_EQ(lstat(link.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
	ASSERT_EQ(stat(real.c_str(), &st), 0);
	// 0640 differs from the 0644 that a newly made file commonly gets, so a target replaced
	// without copying its mode is noticed.
	EXPECT_EQ(st.st_mode & 0777, mode_t(0640));
	EXPECT_EQ(NamesIn(c.format, real), (std::set<std::string>{"a.txt", "b.txt"}));
	EXPECT_EQ(Below(dir / "store"), std::set<std::string>{std::string("real.") + c.kind});
	std::set<std::string> top;
	// Keeps the names without a slash, which are those directly in the folder of the link. A
	// temporary left there would be one name too many.
	for (const std::string& p : Below(dir.Path()))
		if (p.find('/') == std::string::npos)
			top.insert(p);
	EXPECT_EQ(top, (std::set<std::string>{"store", "tree", std::string("out.") + c.kind}));
}

// Where no file was, the writer makes the archive, and nothing else beside it.
TEST_P(Writers, ANewArchiveWhereNoFileWas)
{
	const WriterCase& c = GetParam();
	samples::TempDir dir;
	Put(dir / "tree/a.txt", "first\n");
	std::string target = dir / (std::string("new.") + c.kind);
	Archive archive(c.format);
	archive.SetPath(target);
	ASSERT_EQ(FreezeFiles(archive, {dir / "tree/a.txt"}, dir / "tree"), B_OK)
	    << archive.LastError();
	EXPECT_EQ(NamesIn(c.format, target), std::set<std::string>{"a.txt"});
	EXPECT_EQ(Below(dir.Path()),
	          (std::set<std::string>{"tree", "tree/a.txt", std::string("new.") + c.kind}));
	// Its own row of the format table and the catch-all take it, no other writer's row.
	SniffResult sniff = SniffFile(target.c_str());
	for (size_t i = 0; i < kFormatCount; i++) {
		const FormatRow& row = kFormatRows[i];
		// An AES zip opens through the plain zip's row.
		Format own = c.format == Format::ZipAes        ? Format::Zip
		             : c.format == Format::SevenZipAes ? Format::SevenZip
		                                               : c.format;
		// In the AES zip case own is Zip, so the ZipAes row itself is expected to answer false,
		// and the Zip and Any rows true.
		EXPECT_EQ(Archive::Recognises(row.format, sniff),
		          row.format == own || row.format == Format::Any)
		    << row.image;
	}
}

// Gives names such as All/Writers.ANewArchiveWhereNoFileWas/tar_gz, which can be used in a filter.
INSTANTIATE_TEST_SUITE_P(All, Writers, testing::ValuesIn(kWriters), CaseName);

// A row that writes is saved by the tests above.
TEST(FormatTable, EveryWriterIsInTheTests)
{
	for (size_t i = 0; i < kFormatCount; i++) {
		const FormatRow& row = kFormatRows[i];
		if (row.writer == Library::None)
			continue;
		bool found = false;
		for (const WriterCase& c : kWriters)
			found = found || c.format == row.format;
		EXPECT_TRUE(found) << row.image;
	}
}

// No writer gives the new archive a name before it is whole (libzip's own file source
// would leave its "x.zip.XXXXXX").
class KilledSave : public testing::TestWithParam<WriterCase>
{
};

TEST_P(KilledSave, LeavesOnlyTheCompleteOldArchive)
{
	const WriterCase& c = GetParam();
	samples::TempDir dir;
	Put(dir / "tree/old.txt", "kept\n");
	std::string target = dir / (std::string("x.") + c.kind);
	Put(target, "");
	{
		Archive archive(c.format);
		archive.SetPath(target);
		ASSERT_EQ(FreezeFiles(archive, {dir / "tree/old.txt"}, dir / "tree"), B_OK)
		    << archive.LastError();
	}
	const std::string before = samples::ReadFile(target);
	// Taken before the FIFO is made, which is why "feed" is erased from the later listing before
	// the two are compared.
	const std::set<std::string> paths = Below(dir.Path());

	// The new file's data comes from a FIFO, so the save stops half way for as long as
	// we like: we feed it some, then kill it.
	std::string fifo = dir / "feed";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	FreezeItem item;
	item.name = "big.bin";
	item.path = fifo;
	ASSERT_EQ(stat((dir / "tree/old.txt").c_str(), &item.st), 0);
	// The status comes from a regular file, so the FIFO passes for one, and the size promises 64
	// MiB. The test feeds 4 MiB, so the writer is still waiting for data when it is killed.
	item.st.st_size = 64 << 20;

	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		alarm(20); // never outlives a broken test
		std::string error;
		Secret password;
		password.Set("pw", 2);
		// Calls the writer of the format's library directly, with the password given up front, so
		// no asker is needed in the child.
		if (RowOf(c.format).writer == Library::Zip)
			FreezeZip(target, {item}, &error, nullptr,
			          Encrypts(RowOf(c.format)) ? &password : nullptr);
		else if (RowOf(c.format).writer == Library::SevenZip)
			FreezeSevenZip(target, {item}, &error, nullptr,
			               Encrypts(RowOf(c.format)) ? &password : nullptr);
		else
			FreezeLibarchive(target, c.format, {item}, &error);
		// _exit keeps the child from running the parent's exit handlers and the remaining tests. A
		// save that gets this far ends normally, and the WIFSIGNALED check then fails.
		_exit(0);
	}
	// If the child dies early, a write to the FIFO would kill the test with SIGPIPE. Ignored, it
	// returns an error that the assertion reports.
	signal(SIGPIPE, SIG_IGN);
	int feed = -1;
	// A non-blocking open for writing fails until a reader has the FIFO open, so success means
	// that the save has reached its input. The wait is at most about 1000 times 5 ms, or 5
	// seconds.
	for (int tries = 0; feed < 0 && tries < 1000; tries++) {
		feed = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
		if (feed < 0)
			usleep(5000);
	}
	ASSERT_GE(feed, 0) << "the save never opened its input";
	// Back to blocking writes, as a non-blocking one could take just part of a piece and fail the
	// size check.
	fcntl(feed, F_SETFL, 0);
	// Incompressible data, so the archive grows with every piece.
	std::string piece(256 * 1024, '\0');
	unsigned seed = 1;
	for (char& ch : piece)
		ch = char((seed = seed * 1103515245u + 12345u) >> 16);
	for (int i = 0; i < 16; i++)
		ASSERT_EQ(write(feed, piece.data(), piece.size()), ssize_t(piece.size()));
	// The FIFO is closed after the child is reaped. Closed earlier, it would give the save an end
	// of file, and the save could go on to finish.
	kill(child, SIGKILL);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	close(feed);
	EXPECT_TRUE(WIFSIGNALED(status));

	std::set<std::string> after = Below(dir.Path());
	after.erase("feed");
	EXPECT_EQ(after, paths);
	EXPECT_EQ(samples::ReadFile(target), before);
	EXPECT_EQ(NamesIn(c.format, target), std::set<std::string>{"old.txt"});
}

INSTANTIATE_TEST_SUITE_P(All, KilledSave, testing::ValuesIn(kWriters), CaseName);

TEST(FreezeBase, NamesAreTakenBelowTheBaseFolderByComponents)
{
	struct Case {
		const char* path;
		const char* base;
		bool below;
		const char* name;
	};
	// The rows cover trailing slashes on the base, "/" and "" as bases, and names that share
	// letters but not a whole component: "/d/tree2/x" is not below "/d/tree". A ".." component is
	// refused, but "..x" is an ordinary name.
	const Case cases[] = {
	    {"/d/tree/x", "/d/tree", true, "x"},
	    {"/d/tree/sub/x", "/d/tree/", true, "sub/x"},
	    {"/d/tree/x", "/d/tree//", true, "x"},
	    {"/d/tree", "/d/tree", true, ""},
	    {"/d/x", "/", true, "d/x"},
	    {"/d/x", "", true, "d/x"},
	    {"/d/tree2/x", "/d/tree", false, ""},
	    {"/d/tre", "/d/tree", false, ""},
	    {"/d/treex", "/d/tree", false, ""},
	    {"/d/tree/../tree2/x", "/d/tree", false, ""},
	    {"/d/tree/a/../../x", "/d/tree", false, ""},
	    {"/d/tree/..", "/d/tree", false, ""},
	    {"/d/tree/..x/y", "/d/tree", true, "..x/y"},
	};
	for (const Case& c : cases) {
		// A row may expect an empty name, so the start value must differ from it to show that
		// NameBelow wrote something.
		std::string name = "unset";
		EXPECT_EQ(NameBelow(c.path, c.base, &name), c.below) << c.path << " below " << c.base;
		if (c.below) {
			EXPECT_EQ(name, c.name) << c.path << " below " << c.base;
		}
	}
}

TEST(FreezeBase, AFileBesideTheBaseFailsAndWritesNothing)
{
	samples::TempDir dir;
	Put(dir / "tree/in.txt", "in\n");
	Put(dir / "tree2/x", "beside\n");
	for (const WriterCase& c : {kWriters[0], kWriters[2]}) {
		std::string target = dir / (std::string("out.") + c.kind);
		Put(target, "");
		Archive archive(c.format);
		archive.SetPath(target);
		// The first path is a good one, so this also checks that a later bad path leaves nothing
		// of the save behind.
		EXPECT_EQ(FreezeFiles(archive, {dir / "tree/in.txt", dir / "tree2/x"}, dir / "tree"),
		          B_BAD_VALUE)
		    << c.kind;
		EXPECT_NE(archive.LastError().find("is not inside the folder"), std::string::npos)
		    << archive.LastError();
		EXPECT_TRUE(samples::ReadFile(target).empty()) << c.kind;
	}
}

TEST(ExtractionTemporaries, AHardLinkToItselfLeavesNoPartFile)
{
	samples::TempDir dir;
	using M = samples::TarMember;
	// The second member is a hard link called a.txt whose target is a.txt. Extraction must keep
	// the data written for the first member.
	std::vector<M> members = {{M::File, "a.txt", "data\n"}, {M::Hardlink, "a.txt", "", "a.txt"}};
	for (const auto& [kind, format, filter] : {std::tuple{"tar", Format::Tar, (const char*)nullptr},
	                                           std::tuple{"tar.gz", Format::TarGz, "gzip"}}) {
		std::string archivePath = dir / (std::string("self.") + kind);
		samples::MakeTar(archivePath, members, filter);
		std::string dest = dir / (std::string("dest-") + kind);
		Archive archive(format);
		archive.SetPath(archivePath);
		EXPECT_EQ(archive.ExtractAll(dest.c_str(), false), B_OK) << archive.LastError();
		EXPECT_EQ(Below(dest), std::set<std::string>{"a.txt"}) << kind;
		EXPECT_EQ(samples::ReadFile(dest + "/a.txt"), "data\n");
	}
}
