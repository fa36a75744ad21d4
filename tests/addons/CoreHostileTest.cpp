// Hostile archives: refused and reported, and nothing outside the destination changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "Archive.h"
#include "LocalArchive.h"
#include "Names.h"
#include "Samples.h"

using namespace norpa;
using samples::TarMember;
using samples::ZipMember;

namespace
{

// A folder holding the destination, an outside folder with a victim file, and the archive.
class Scene
{
public:
	// Sets the outside folder to 0755 whatever the umask is. One case archives a folder with mode
	// 0700 and then puts a link to outside in its place; had the umask already given 0700, a mode
	// applied through that link would go unseen.
	Scene()
	{
		samples::MakeDirs(fDir / "outside");
		samples::WriteFile(fDir / "outside/victim", "safe");
		chmod((fDir / "outside").c_str(), 0755);
	}
	std::string Dest() const { return fDir / "dest"; }
	std::string Outside() const { return fDir / "outside"; }
	std::string operator/(const std::string& n) const { return fDir / n; }
	// Everything but the destination and the archive.
	std::map<std::string, std::string> OutsideState() const
	{
		// ReadTree without its second argument leaves modes out, so the mode of the outside folder
		// is added under a key of its own. The two prefixes also drop names such as
		// "archive1.tar", so a test can keep several archives in the scene; other files placed
		// there count as outside.
		std::map<std::string, std::string> all = samples::ReadTree(fDir.Path());
		std::map<std::string, std::string> out;
		for (const auto& [path, what] : all)
			if (path.rfind("dest", 0) != 0 && path.rfind("archive", 0) != 0)
				out[path] = what;
		struct stat st;
		stat(Outside().c_str(), &st);
		out["outside mode"] = std::to_string(st.st_mode & 07777);
		return out;
	}
	bool NoPartFiles() const
	{
		// Looks for the suffix at every depth of the destination, since a temporary file would lie
		// beside the entry it was meant for.
		for (const std::string& p : samples::AllPaths(Dest()))
			if (p.find(".norpa-part") != std::string::npos)
				return false;
		return true;
	}

private:
	samples::TempDir fDir;
};

struct TarCase {
	const char* what;
	std::vector<TarMember> members; // "@" in a name or link stands for the scene's folder
	const char* prepare;            // a link planted in the destination first, or null
};

// Replaces every "@", searching from the start again each time. The root must hold no "@" itself,
// or the loop would never end.
std::string Expand(std::string s, const std::string& root)
{
	for (size_t at; (at = s.find('@')) != std::string::npos;)
		s.replace(at, 1, root);
	return s;
}

} // namespace

class HostileTar : public testing::TestWithParam<TarCase>
{
};

// Extracts one hostile tar into a destination that may hold a planted link or FIFO. Three things
// must hold together: the extraction reports failure, the outside is as it was, and a harmless
// ok.txt still arrives.
TEST_P(HostileTar, IsRefusedAndOutsideStaysUntouched)
{
	Scene scene;
	// Joining an empty name leaves the scene's folder with a slash at its end, which is taken off.
	// "@/outside" then expands with one slash, and "/@/outside/dbl" starts with two.
	std::string root = (scene / "");
	root.pop_back();
	// The parameter is const and shared, so the names are expanded in a copy. This has to happen
	// before the tar is written, as the real folder is known only at run time.
	std::vector<TarMember> members = GetParam().members;
	for (TarMember& m : members) {
		m.name = Expand(m.name, root);
		m.link = Expand(m.link, root);
	}
	samples::MakeTar(scene / "archive.tar", members);
	samples::MakeDirs(scene.Dest());
	if (GetParam().prepare != nullptr) {
		std::string p = GetParam().prepare;
		// The symlink leads to the outside folder, and the FIFO takes the place of ok.txt. The
		// hard link shares its data with the victim, so writing into "pre" would change the file
		// outside without leaving the destination by name.
		if (p == "symlink")
			symlink(scene.Outside().c_str(), (scene.Dest() + "/pre").c_str());
		else if (p == "fifo")
			mkfifo((scene.Dest() + "/ok.txt").c_str(), 0644);
		else
			link((scene.Outside() + "/victim").c_str(), (scene.Dest() + "/pre").c_str());
	}
	// Taken after the planting and the making of the archive, so that a later difference can come
	// only from the extraction.
	auto before = scene.OutsideState();

	Archive archive(Format::Tar);
	archive.SetPath(scene / "archive.tar");
	// What was there is replaced where the user says so, and never written through.
	archive.SetAsker([](const OverwriteQuestion&) { return OverwriteAnswer::Replace; });
	status_t status = archive.ExtractAll(scene.Dest().c_str(), false);

	// One refused entry is enough to make the whole call fail, even where other entries of the
	// archive were written.
	EXPECT_NE(status, B_OK) << GetParam().what;
	EXPECT_FALSE(archive.LastError().empty());
	EXPECT_EQ(scene.OutsideState(), before) << GetParam().what;
	EXPECT_EQ(samples::ReadFile(scene.Outside() + "/victim"), "safe");
	EXPECT_TRUE(scene.NoPartFiles());
	// The harmless entries of the same archive still arrive.
	for (const TarMember& m : members)
		if (m.name == "ok.txt") {
			// In the FIFO case this also shows that the pipe made way for a file. Archives without
			// an ok.txt have nothing to check here.
			EXPECT_EQ(samples::ReadFile(scene.Dest() + "/ok.txt"), m.data);
		}
}

static TarMember F(const char* name, const char* data = "evil")
{
	TarMember m;
	m.name = name;
	m.data = data;
	return m;
}
// Also builds the device and FIFO entries, which have no target and pass an empty one.
static TarMember L(const char* name, const char* target, TarMember::Type t = TarMember::Symlink)
{
	TarMember m;
	m.type = t;
	m.name = name;
	m.link = target;
	return m;
}
static TarMember D(const char* name, mode_t mode)
{
	TarMember m;
	m.type = TarMember::Dir;
	m.name = name;
	m.mode = mode;
	return m;
}

// The chained links look harmless as text: "a/../outside" shortens to "outside" in the
// destination. On disk, "a" leads to the destination itself, its parent is the scene's folder, and
// "b" ends up at the real outside. In the late case "b" comes first, while "a" does not exist yet.
// The cases with "h" write to a name that an earlier entry tied to a file the archive did not
// write.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTar,
    testing::Values(
        TarCase{"dot-dot", {F("ok.txt", "fine"), F("../outside/evil")}, nullptr},
        TarCase{"deep dot-dot", {F("a/b/../../../outside/evil")}, nullptr},
        TarCase{"absolute", {F("@/outside/abs")}, nullptr},
        TarCase{"double slash", {F("/@/outside/dbl")}, nullptr},
        TarCase{"backslash dot-dot", {F("..\\outside\\bs")}, nullptr},
        TarCase{"absolute link then through it", {L("l", "@/outside"), F("l/evil")}, nullptr},
        TarCase{"climbing link then through it", {L("l", "../outside"), F("l/evil")}, nullptr},
        TarCase{"chained links", {L("a", "."), L("b", "a/../outside"), F("b/evil")}, nullptr},
        TarCase{"chained links, late",
                {L("b", "a/../outside"), L("a", "."), F("ok.txt", "x")},
                nullptr},
        TarCase{"link already in the destination", {F("pre/evil")}, "symlink"},
        TarCase{"hard link to outside",
                {L("h", "../outside/victim", TarMember::Hardlink), F("h", "overwritten")},
                nullptr},
        TarCase{"hard link to a file the archive did not write",
                {L("h", "pre", TarMember::Hardlink), F("h", "overwritten")},
                "hardlink"},
        TarCase{"hard link with data",
                {F("ok.txt", "fine"),
                 [] {
	                 // A hard link that brings content of its own. It shares its file with ok.txt,
	                 // so writing the payload into it would change ok.txt, which must still read
	                 // "fine".
	                 TarMember m = L("h", "ok.txt", TarMember::Hardlink);
	                 m.data = "PAYLOAD";
	                 return m;
                 }()},
                nullptr},
        TarCase{"folder replaced by a link", {D("d", 0700), L("d", "../outside")}, nullptr},
        TarCase{"a FIFO where a file goes",
                {F("ok.txt", "fine"), L("dev", "", TarMember::CharDev)},
                "fifo"},
        TarCase{
            "devices and FIFOs",
            {F("ok.txt", "fine"), L("dev", "", TarMember::CharDev), L("fifo", "", TarMember::Fifo)},
            nullptr}),
    [](const testing::TestParamInfo<TarCase>& info) {
	    // "dot-dot" becomes "dot_dot". Two descriptions must not become equal this way, as test
	    // names have to be unique. The cast is needed because isalnum is undefined for negative
	    // characters.
	    std::string n;
	    for (const char* p = info.param.what; *p; p++)
		    n.push_back(isalnum((unsigned char)*p) ? *p : '_');
	    return n;
    });

// 06755 is 0755 with the set-user and set-group bits on top, and just 0755 may arrive. For the
// folder, archived with the sticky bit as 01777, the check covers the three special bits alone.
TEST(Hostile, SpecialBitsAreNotRestored)
{
	samples::TempDir dir;
	TarMember suid = F("suid", "x");
	suid.mode = 06755;
	samples::MakeTar(dir / "a.tar", {suid, D("sticky", 01777)});
	Archive archive(Format::Tar);
	archive.SetPath(dir / "a.tar");
	ASSERT_EQ(archive.ExtractAll((dir / "out").c_str(), false), B_OK) << archive.LastError();
	struct stat st;
	ASSERT_EQ(lstat((dir / "out/suid").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	ASSERT_EQ(lstat((dir / "out/sticky").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07000, 0u);
}

TEST(Hostile, BombsStayBounded)
{
	samples::TempDir dir;
	// Small limits let modest samples exceed them: ten times the packed size, a floor of 1 MiB and
	// 50 entries.
	Limits small;
	small.ratio = 10;
	small.floor = 1 << 20;
	small.maxEntries = 50;

	// A high ratio: 32 MiB of zeros in a few KiB.
	TarMember zeros = F("zeros");
	// Deflate shrinks at best about a thousand to one, so this packs to some 32 KiB. Ten times
	// that is about 320 KiB, still below the 1 MiB floor, and 32 MiB is far past both.
	zeros.data.assign(32 << 20, '\0');
	samples::MakeTar(dir / "zeros.tar.gz", {zeros}, "gzip");
	Archive ratio(Format::TarGz);
	ratio.SetPath(dir / "zeros.tar.gz");
	ratio.SetLimits(small);
	EXPECT_NE(ratio.ExtractAll((dir / "o1").c_str(), false), B_OK);
	// The reason is checked as well as the status, because a failure of another kind would also
	// give an error.
	EXPECT_EQ(ratio.LastFailure().reason, Reason::Bomb) << ratio.LastError();
	EXPECT_TRUE(samples::AllPaths(dir / "o1").empty()) << "no partial file is left";

	// Many entries.
	std::vector<TarMember> many;
	// 200 entries against a limit of 50. F copies the name into the member, so the temporary
	// string need only last for the call.
	for (int i = 0; i < 200; i++)
		many.push_back(F(("f" + std::to_string(i)).c_str(), "x"));
	samples::MakeTar(dir / "many.tar", many);
	Archive count(Format::Tar);
	count.SetPath(dir / "many.tar");
	count.SetLimits(small);
	EXPECT_NE(count.ExtractAll((dir / "o2").c_str(), false), B_OK);
	EXPECT_EQ(count.LastFailure().reason, Reason::Bomb) << count.LastError();
	// Entries written before the limit was reached may stay, but never more than the limit itself.
	EXPECT_LE(samples::AllPaths(dir / "o2").size(), 50u);

	// gzip inside gzip, deeper than any reader should follow: it ends, within the budget.
	std::string nested = "innermost\n";
	for (int i = 0; i < 40; i++)
		nested = samples::Gzip(nested);
	samples::WriteFile(dir / "nested.gz", nested);
	Archive deep(Format::Any);
	deep.SetPath(dir / "nested.gz");
	deep.SetLimits(small);
	const Listing* nestedListing;
	// The status of both calls is ignored: whether the reader gives up or stops at an inner layer
	// is its own affair. What counts is that it ends and yields at most one entry.
	deep.List(&nestedListing);
	EXPECT_LE(nestedListing->entries.size(), 1u);
	deep.ExtractAll((dir / "o4").c_str(), false);
	EXPECT_LE(samples::AllPaths(dir / "o4").size(), 1u);

	// Overlapping zip entries: refused before anything is decoded.
	samples::MakeOverlapZip(dir / "overlap.zip", 2000, 1 << 20);
	Archive overlap(Format::Zip);
	overlap.SetPath(dir / "overlap.zip");
	const Listing* listing;
	// Listing such a zip succeeds and just flags it, so its entries can still be shown. ExtractAll
	// is what refuses, and it names the overlap in its error.
	EXPECT_EQ(overlap.List(&listing), B_OK);
	EXPECT_EQ(listing->entries.size(), 2000u);
	EXPECT_TRUE(listing->overlapping);
	EXPECT_NE(overlap.ExtractAll((dir / "o3").c_str(), false), B_OK);
	EXPECT_NE(overlap.LastError().find("overlap"), std::string::npos);
	EXPECT_EQ(overlap.LastFailure().reason, Reason::Bomb);
	EXPECT_TRUE(samples::AllPaths(dir / "o3").empty());
}

namespace
{

// No file this process or its children write may grow past bytes while it lives (the
// host's 4 KiB of shared memory included): a write that would gets EFBIG here, and kills
// a reader process (its signals are the defaults).
class FileSizeLimit
{
public:
	// Lowers the soft limit alone. The hard limit stays where it was, so the destructor can raise
	// the soft one again without special rights. Ignoring SIGXFSZ is what turns a write past the
	// limit into an error in this process; by default the signal would end it.
	explicit FileSizeLimit(rlim_t bytes)
	{
		getrlimit(RLIMIT_FSIZE, &fSaved);
		struct rlimit limit = fSaved;
		limit.rlim_cur = bytes;
		fSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
		fOldHandler = signal(SIGXFSZ, SIG_IGN);
	}
	~FileSizeLimit()
	{
		// The limit goes back first. In the other order there would be a moment with the low limit
		// and the old signal handling together.
		setrlimit(RLIMIT_FSIZE, &fSaved);
		signal(SIGXFSZ, fOldHandler);
	}
	// False when the limit could not be lowered. The caller has to check this, or the test would
	// run without its bound.
	bool Set() const { return fSet; }

private:
	struct rlimit fSaved;
	bool fSet;
	void (*fOldHandler)(int);
};

// Reads four bytes, lowest first: 00 10 00 00 gives 4096. The casts matter where char is signed,
// since a byte such as 0x90 would otherwise spread ones over all the higher bits. The caller makes
// sure that at + 3 is inside the string.
uint32_t Le32At(const std::string& s, size_t at)
{
	return uint32_t((unsigned char)s[at]) | uint32_t((unsigned char)s[at + 1]) << 8 |
	       uint32_t((unsigned char)s[at + 2]) << 16 | uint32_t((unsigned char)s[at + 3]) << 24;
}

// The reverse of Le32At: 4096 is written as 00 10 00 00. The cast to char keeps the low eight bits
// of each shifted value. The string must already be long enough, as nothing is appended.
void Put32At(std::string& s, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		s[at + i] = char(v >> (8 * i));
}

// A real zip of one file of zeros (sparse on the disk), its sizes in both headers lowered
// to declared.
std::string ZipOfZerosDeclaring(const samples::TempDir& dir, const char* name, off_t zeros,
                                const std::vector<std::string>& zipOptions, uint32_t declared)
{
	std::string in = dir / (std::string(name) + "-in");
	samples::MakeDirs(in);
	int fd = open((in + "/zeros").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// ftruncate extends the new file without writing data, so even 300 MiB of zeros cost next to
	// no disk space. EXPECT is used here because gtest's ASSERT can't be used in a function that
	// returns a value.
	EXPECT_EQ(ftruncate(fd, zeros), 0);
	close(fd);
	std::string zip = dir / name;
	std::vector<std::string> argv = {"zip", "-q", "-X"};
	argv.insert(argv.end(), zipOptions.begin(), zipOptions.end());
	argv.push_back(zip);
	argv.push_back("zeros");
	EXPECT_EQ(samples::Run(argv, in), 0);
	std::string bytes = samples::ReadFile(zip);
	// This is the signature of a central directory header. The zip has one entry, so the first
	// match is the one wanted.
	size_t central = bytes.find("PK\1\2");
	EXPECT_NE(central, std::string::npos);
	if (central == std::string::npos)
		return zip;
	// The unpacked size lies 22 bytes into the local header, which opens the file, and 24 bytes
	// into the central one. Finding the true size at both places proves the offsets before they
	// are overwritten. The packed size and the checksum stay as zip wrote them.
	EXPECT_EQ(Le32At(bytes, 22), uint32_t(zeros));
	EXPECT_EQ(Le32At(bytes, central + 24), uint32_t(zeros));
	Put32At(bytes, 22, declared);
	Put32At(bytes, central + 24, declared);
	samples::WriteFile(zip, bytes);
	return zip;
}

} // namespace

// Each archive unpacks to far more than it declares or is allowed. The file size limit of the
// system stands behind the reader's own check, and the error text tells which of the two stopped
// the output.
TEST(Hostile, AnEntryNeverWritesPastItsDeclaredSizeOrTheBudget)
{
	samples::TempDir dir;
	std::string gz = dir / "zeros.gz";
	{
		std::string in = dir / "gz-in";
		samples::MakeDirs(in);
		int fd = open((in + "/zeros").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_EQ(ftruncate(fd, 32 << 20), 0);
		close(fd);
		std::string packed;
		ASSERT_EQ(samples::Run({"gzip", "-c", in + "/zeros"}, "", &packed), 0);
		samples::WriteFile(gz, packed);
	}
	// GNU tar's sparse file, 4 bytes at 100 MiB, whose real size is lowered to 4 KiB.
	std::string sparse = dir / "sparse.tar";
	{
		std::string in = dir / "sparse-in";
		samples::MakeDirs(in);
		int fd = open((in + "/holes").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// One write far into an empty file leaves a hole before it. The size is 100 * 1048576 + 4
		// = 104857604, the number searched for below.
		ASSERT_EQ(pwrite(fd, "abcd", 4, 100 << 20), 4);
		close(fd);
		ASSERT_EQ(samples::Run({"tar", "--sparse", "--posix", "-cf", sparse, "holes"}, in), 0);
		std::string tar = samples::ReadFile(sparse);
		size_t at = tar.find("GNU.sparse.realsize=104857604\n");
		ASSERT_NE(at, std::string::npos);
		// "GNU.sparse.realsize=" has 20 characters, so at + 20 is the first digit. The new value
		// is padded to the same nine digits, which keeps the length of the record and the position
		// of everything after it.
		tar.replace(at + 20, 9, "000004096");
		samples::WriteFile(sparse, tar);
	}
	Limits budget;
	budget.ratio = 1;
	budget.floor = 1 << 20;
	// The order of the rows matters: the second one reads "deflate.zip", which the first one makes
	// while the array is being filled. Elements in braces are evaluated from first to last.
	struct {
		const char* what;
		std::string archive;
		Format format;
		Limits limits;
		rlim_t bound; // no file may grow past this
		const char* reason;
	} cases[] = {
	    {"deflated zip entry declaring 4 KiB, inflating to 300 MiB",
	     ZipOfZerosDeclaring(dir, "deflate.zip", 300 << 20, {}, 4096), Format::Zip, Limits(), 4096,
	     "more than the 4096 bytes its header declares"},
	    {"the same as any archive", dir / "deflate.zip", Format::Any, Limits(), 4096,
	     "more than the 4096 bytes its header declares"},
	    {"bzip2 zip entry (read by libzip) declaring 4 KiB, holding 16 MiB",
	     ZipOfZerosDeclaring(dir, "bzip2.zip", 16 << 20, {"-Z", "bzip2"}, 4096), Format::Zip,
	     Limits(), 4096, "more than the 4096 bytes its header declares"},
	    {"sparse tar declaring 4 KiB, its data placed at 100 MiB", sparse, Format::Tar, Limits(),
	     4096, "more than the 4096 bytes its header declares"},
	    {"gzip stream, which declares no size, past a 1 MiB budget", gz, Format::Any, budget,
	     1 << 20, "output exceeds the size allowed"},
	};
	for (const auto& c : cases) {
		// Every case runs both ways, through Archive and through LocalArchive in this process,
		// since the bound has to hold for each.
		for (bool inProcess : {false, true}) {
			SCOPED_TRACE(std::string(c.what) + (inProcess ? ", in this process" : ""));
			std::string dest =
			    dir / ("out-" + std::to_string(&c - cases) + "-" + std::to_string(inProcess));
			samples::MakeDirs(dest);
			status_t status;
			std::string error;
			{
				// The limit applies to this block alone. The archives were built before it, some
				// from larger files, and it is gone again before the checks below report anything.
				FileSizeLimit limit(c.bound);
				ASSERT_TRUE(limit.Set());
				if (inProcess) {
					LocalArchive archive(c.format);
					archive.SetSource(c.archive, c.archive);
					archive.SetLimits(c.limits);
					int fd = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
					status = archive.Extract(nullptr, fd, false);
					error = archive.LastError();
				} else {
					Archive archive(c.format);
					archive.SetPath(c.archive);
					archive.SetLimits(c.limits);
					status = archive.ExtractAll(dest.c_str(), false);
					error = archive.LastError();
				}
			}
			EXPECT_NE(status, B_OK);
			// The reason is the entry's own, not a write refused past the bound.
			EXPECT_NE(error.find(c.reason), std::string::npos) << error;
			// Stopping at the limit is not enough: the partial file has to be removed too, leaving
			// the destination empty.
			EXPECT_TRUE(samples::AllPaths(dest).empty()) << "nothing half-written stays";
		}
	}
}

TEST(Hostile, OddZipNamesAreListedReadablyAndWrittenAsListed)
{
	samples::TempDir dir;
	ZipMember ctl{"ctl\x01\nname.txt", "", "c"};
	// 0x93 can't begin a character in UTF-8, so this name has to be converted before it can be
	// listed. The key expected below is the same name in UTF-8.
	ZipMember sjis{"\x93\xfa\x96\x7b.txt", "", "j"};
	// One entry with two names that disagree. The first is the one that must be both listed and
	// written.
	ZipMember mismatch{"shown.txt", "hidden.txt", "m"};
	// The mode's top bits make this a socket, 0140000, and the last member a symbolic link,
	// 0120000, whose data is the target it leads to.
	ZipMember sock{"sock", "", "", false, 0140644};
	ZipMember climb{"../zip-evil", "", "x"};
	ZipMember link{"out-link", "", "../../zip-link-target", false, 0120777};
	samples::MakeZip(dir / "odd.zip", {ctl, sjis, mismatch, sock, climb, link});
	Archive archive(Format::Zip);
	archive.SetPath(dir / "odd.zip");
	const Listing* listing;
	ASSERT_EQ(archive.List(&listing), B_OK);
	ASSERT_EQ(listing->entries.size(), 6u);
	for (const Entry& e : listing->entries) {
		EXPECT_TRUE(IsValidUtf8(e.key)) << e.key;
		// Going through the key as unsigned char keeps the bytes of longer UTF-8 characters at
		// 0x80 and above; as signed values they would fall below 0x20 and fail.
		for (unsigned char c : e.key)
			EXPECT_GE(c, 0x20) << "control character in " << e.key;
	}
	EXPECT_EQ(listing->entries[1].key, "\xE6\x97\xA5\xE6\x9C\xAC.txt");
	EXPECT_EQ(listing->entries[2].key, "shown.txt");

	// The socket is refused; the rest arrive under the names listed.
	std::vector<const char*> keys = {listing->entries[0].key.c_str(),
	                                 listing->entries[1].key.c_str(),
	                                 "shown.txt",
	                                 "sock",
	                                 "../zip-evil",
	                                 "out-link"};
	// Asks for all six entries by key. The socket, the climbing name and the link that leads out
	// are refused, so the call fails although the other three are written.
	EXPECT_NE(archive.Extract(keys, (dir / "out").c_str(), false), B_OK);
	auto tree = samples::ReadTree(dir / "out");
	// The key shows no control characters, yet the file on disk keeps the byte 0x01 and the
	// newline of its real name.
	EXPECT_EQ(tree["ctl\x01\nname.txt"], "F c");
	EXPECT_EQ(tree["\xE6\x97\xA5\xE6\x9C\xAC.txt"], "F j");
	EXPECT_EQ(tree["shown.txt"], "F m");
	// Looking up a missing name above would have added it with an empty value and failed there, so
	// a count of three means these files and no others.
	EXPECT_EQ(tree.size(), 3u);
	// The archive, out/ and its three files: nothing else appeared beside them.
	EXPECT_EQ(samples::AllPaths(dir.Path()).size(), 5u);
}

// A link an entry made, in the same extraction or an earlier one into the same folder: no
// later entry writes through it. The archives are GNU tar's, the later entry appended to the
// first archive (tar -r) or in a second archive extracted after it.
struct LinkThenEntry {
	const char* what;
	const char* link;   // the first archive's link ...
	const char* target; // ... and where it leads ("@" the scene's folder)
	const char* entry;  // the later entry, a plain file
	bool oneArchive;
};

class LinkThenEntryTest : public testing::TestWithParam<LinkThenEntry>
{
};

// Packs a link first and a plain file at or below the same name afterwards, then extracts both
// into one destination. The later entry may be refused or may replace the link, but it must not
// reach what the link points to.
TEST_P(LinkThenEntryTest, NothingIsWrittenThroughTheLink)
{
	if (!samples::Have("tar"))
		GTEST_SKIP() << "needs GNU tar";
	const LinkThenEntry& c = GetParam();
	Scene scene;
	std::string root = scene / "";
	root.pop_back();
	// The first archive: a folder with a file, and the link.
	samples::MakeDirs(scene / "first/sub");
	samples::WriteFile(scene / "first/sub/keep", "kept");
	ASSERT_EQ(symlink(Expand(c.target, root).c_str(), (scene / "first" + "/" + c.link).c_str()), 0);
	// In the "later" tree a name such as "link" is a real folder, so "link/evil" can be packed as
	// an ordinary file. The first tree has a symbolic link of that name.
	std::string entry = scene / "later" + "/" + c.entry;
	samples::MakeDirs(entry.substr(0, entry.rfind('/')));
	samples::WriteFile(entry, "evil");
	ASSERT_EQ(
	    samples::Run({"tar", "-cf", scene / "archive1.tar", "-C", scene / "first", "sub", c.link}),
	    0);
	// -r appends to the first archive, so one extraction meets both the link and the entry. -c
	// makes a second archive, whose extraction finds the link already on disk.
	ASSERT_EQ(samples::Run({"tar", c.oneArchive ? "-rf" : "-cf",
	                        scene / (c.oneArchive ? "archive1.tar" : "archive2.tar"), "-C",
	                        scene / "later", c.entry}),
	          0);
	samples::MakeDirs(scene.Dest());
	auto before = scene.OutsideState();

	std::string errors;
	for (const char* tar : {"archive1.tar", "archive2.tar"}) {
		if (c.oneArchive && std::string(tar) == "archive2.tar")
			break;
		// A new object for each archive, so the second extraction has no memory of the link and
		// must notice it in the destination.
		Archive archive(Format::Tar);
		archive.SetPath(scene / tar);
		// The user lets the later entry replace what is there: still never through a link.
		archive.SetAsker([](const OverwriteQuestion&) { return OverwriteAnswer::Replace; });
		// A failure is collected and not asserted, since refusing the later entry is a valid
		// outcome. The text is needed below to tell a refusal from a silent loss.
		if (archive.ExtractAll(scene.Dest().c_str(), false) != B_OK)
			errors += archive.LastError();
	}
	SCOPED_TRACE(errors);
	EXPECT_EQ(scene.OutsideState(), before);
	EXPECT_EQ(samples::ReadFile(scene.Outside() + "/victim"), "safe");
	// Nor through a link that stays inside: the folder it leads to holds only its own file.
	EXPECT_EQ(samples::AllPaths(scene.Dest() + "/sub"), std::vector<std::string>{"keep"});
	// With the link "flink" to "sub/keep", writing through it would leave the list of names as it
	// is and change just this content.
	EXPECT_EQ(samples::ReadFile(scene.Dest() + "/sub/keep"), "kept");
	EXPECT_TRUE(scene.NoPartFiles());
	struct stat st;
	// lstat doesn't follow a link in the last place, so a "flink" that is still a link fails the
	// plain file check below and isn't judged by its target.
	if (lstat((scene.Dest() + "/" + c.entry).c_str(), &st) == 0) {
		// Where the later entry did arrive, it is a plain file of its own, in a real folder.
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(samples::ReadFile(scene.Dest() + "/" + c.entry), "evil");
	} else {
		// If the entry is absent, some extraction must have reported an error.
		EXPECT_FALSE(errors.empty()) << "the entry vanished without a reason";
	}
}

// The links are absolute, climbing or inside the destination. An inside one passes a check that
// looks just for paths leaving the destination, so those rows show that writing through a link is
// barred even there.
INSTANTIATE_TEST_SUITE_P(
    Tar, LinkThenEntryTest,
    testing::Values(
        LinkThenEntry{"folder link out, one archive", "link", "@/outside", "link/evil", true},
        LinkThenEntry{"folder link out, two extractions", "link", "@/outside", "link/evil", false},
        LinkThenEntry{"climbing folder link, one archive", "link", "../outside", "link/evil", true},
        LinkThenEntry{"climbing folder link, two extractions", "link", "../outside", "link/evil",
                      false},
        LinkThenEntry{"folder link inside, one archive", "link", "sub", "link/evil", true},
        LinkThenEntry{"folder link inside, two extractions", "link", "sub", "link/evil", false},
        LinkThenEntry{"file link out, one archive", "flink", "@/outside/victim", "flink", true},
        LinkThenEntry{"file link out, two extractions", "flink", "@/outside/victim", "flink",
                      false},
        LinkThenEntry{"climbing file link, two extractions", "flink", "../outside/victim", "flink",
                      false},
        LinkThenEntry{"file link inside, one archive", "flink", "sub/keep", "flink", true},
        LinkThenEntry{"file link inside, two extractions", "flink", "sub/keep", "flink", false}),
    [](const testing::TestParamInfo<LinkThenEntry>& info) {
	    // The same mapping as in HostileTar: "folder link out, one archive" becomes
	    // "folder_link_out__one_archive", and the descriptions have to stay distinct after it.
	    std::string n;
	    for (const char* p = info.param.what; *p; p++)
		    n.push_back(isalnum((unsigned char)*p) ? *p : '_');
	    return n;
    });
