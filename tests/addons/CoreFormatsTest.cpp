// Every format against the real tools: the same listing, the same extracted tree, and
// archives the core writes pass the tools' own checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Archive.h"
#include "Samples.h"
#include "Sniff.h"

using namespace norpa;

namespace
{

// One row drives one run of ReadFormats. The flags tell the test which checks a format can bear,
// and their defaults are the strict ones, so a row spells out just what its format lacks. They are
// filled by position: to switch off modes, a row has to state the three flags before it, as the
// lzh row does.
struct ReadCase {
	const char* kind;
	Format format;
	bool link;               // the tool keeps symbolic links
	bool checksummed = true; // damage inside is detectable
	bool cutShows = true;    // an image cut short is detectable (ar has no end mark; an ISO's
	                         // tail is padding)
	bool modes = true;       // the format keeps permission bits
};

// Brings the tool's names to the form our entries have: "./a/b/" becomes "a/b", while "./" shrinks
// to nothing and is dropped, as is ".". Being a set, the result ignores the order of the entries
// and any name listed twice.
std::set<std::string> ToolListing(const std::string& archive)
{
	std::string out;
	samples::Run({"bsdtar", "-tf", archive}, "", &out);
	std::set<std::string> names;
	size_t start = 0;
	while (start < out.size()) {
		size_t end = out.find('\n', start);
		// On a last line without a newline, end is npos and the count is far too large, which
		// substr cuts to what is left. The next line has to test for npos itself, because npos + 1
		// wraps to 0 and the loop would start over for ever.
		std::string n = out.substr(start, end - start);
		start = end == std::string::npos ? out.size() : end + 1;
		if (n.rfind("./", 0) == 0)
			n = n.substr(2);
		while (!n.empty() && n.back() == '/')
			n.pop_back();
		if (!n.empty() && n != ".")
			names.insert(n);
	}
	return names;
}

} // namespace

class ReadFormats : public testing::TestWithParam<ReadCase>
{
};

// Lists and extracts one tool-made archive, takes the tool's own result as the reference, and then
// extracts two broken copies of the same bytes against that reference.
TEST_P(ReadFormats, ListsAndExtractsAsTheToolDoes)
{
	const ReadCase& c = GetParam();
	samples::TempDir dir;
	samples::MakeSampleTree(dir / "tree", c.link);
	std::string archive = dir / (std::string("c.txt.") + c.kind);
	// Skipping before the first check makes a machine without the packing tool report a skipped
	// test rather than a failed one.
	if (!samples::MakeToolArchive(c.kind, dir / "tree", archive))
		GTEST_SKIP() << "no tool writes " << c.kind;

	Archive a(c.format);
	a.SetPath(archive);
	const Listing* listing;
	// This must be an ASSERT: listing has no value until List sets it, and the loop below reads
	// through it.
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	std::set<std::string> ours;
	for (const Entry& e : listing->entries) {
		ours.insert(e.name);
		EXPECT_FALSE(e.method.empty()) << e.name;
	}
	// These kinds pack one stream and not a tree, so there is no stored tree to hold names, modes
	// and times against. The whole kind is looked up, so "tar.gz" is not caught by "gz".
	const std::set<std::string> single = {"gz", "bz2", "xz", "zst", "lz4", "lz", "Z"};
	if (single.count(c.kind) == 0) {
		EXPECT_EQ(ours, ToolListing(archive));
	}

	// Both extractions go to folders of their own and are compared as trees. TreeDiff gives text,
	// and an empty text means no difference.
	ASSERT_EQ(a.ExtractAll((dir / "ours").c_str(), false), B_OK) << a.LastError();
	ASSERT_TRUE(samples::ToolExtract(c.kind, archive, dir / "tool"));
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(dir / "ours"), samples::ReadTree(dir / "tool")),
	          "");
	// Modes and times as the files had them (the tools restore them less faithfully).
	if (single.count(c.kind) == 0) {
		// The second argument adds mode and time to the description of each path, which the plain
		// comparison with the tool above leaves out.
		auto source = samples::ReadTree(dir / "tree", true);
		auto ours = samples::ReadTree(dir / "ours", true);
		for (auto& [path, what] : ours) {
			if (what[0] == 'L')
				continue; // links keep no mode, and their times are not set
			// Looking up a path the source lacks yields an empty string, so the search for "[mode
			// " then gives npos. The lines below depend on that to tell an unknown name from a
			// wrong mode.
			std::string expected = source[path];
			size_t mode = expected.find("[mode ");
			if (mode == std::string::npos && std::string(c.kind) == "lzh")
				continue; // jlha stores a name its Java locale cannot encode as "?"
			ASSERT_NE(mode, std::string::npos) << c.kind << ": " << path << " is not in the tree";
			// "[mode " has six characters, so mode + 6 is the first of the four digits. Our own
			// digits are copied over the expected ones: with 0644 expected and 0600 found, both
			// sides read 0600 and just the rest is compared.
			if (!c.modes) // the mode is left to the umask: compare the time alone
				expected.replace(mode + 6, 4, what.substr(what.find("[mode ") + 6, 4));
			// Both sides start at the space before "[mode ", hence mode - 1. The content in front
			// of it was already compared with the tool's.
			EXPECT_EQ(what.substr(what.rfind(" [mode ")), expected.substr(mode - 1))
			    << c.kind << ": " << path;
		}
	}
	// Two empty trees would have passed the comparisons above, so make sure something was
	// extracted.
	EXPECT_FALSE(samples::ReadTree(dir / "ours").empty());

	// Cut short, or damaged in the middle: a clean failure where the format can tell, and
	// never a file that looks complete but is not.
	std::string bytes = samples::ReadFile(archive);
	// XOR with a value other than zero changes every byte it touches, so the damage can't be a
	// no-op. In an archive of 1000 bytes it hits bytes 500 to 563; in one of 100 bytes the bound
	// stops it at the last byte, 99.
	std::string damaged = bytes;
	for (size_t i = 0; i < 64 && bytes.size() / 2 + i < bytes.size(); i++)
		damaged[bytes.size() / 2 + i] ^= 0x5A;
	// The cut copy keeps the first 60 percent, 600 bytes of 1000. The shows flag says whether
	// extraction has to report the fault. Where it is false for a cut copy, the files that come
	// out are still compared.
	struct {
		const char* name;
		std::string data;
		bool shows;
	} broken[] = {{"cut", bytes.substr(0, bytes.size() * 6 / 10), c.cutShows},
	              {"damaged", damaged, c.checksummed}};
	// The reference is what the tool made of the whole archive, so a file from a broken copy has
	// to match the complete one.
	auto reference = samples::ReadTree(dir / "tool");
	for (const auto& b : broken) {
		if (!b.shows && std::string(b.name) == "damaged")
			continue; // nothing in the format could tell
		if (!b.shows && std::string(c.kind) == "Z")
			continue; // compress keeps neither a checksum nor a length
		samples::WriteFile(dir / b.name, b.data);
		Archive a2(c.format);
		a2.SetPath(dir / b.name);
		std::string out = dir / (std::string(b.name) + "-out");
		status_t status = a2.ExtractAll(out.c_str(), false);
		if (b.shows) {
			EXPECT_NE(status, B_OK) << b.name;
			EXPECT_FALSE(a2.LastError().empty()) << b.name;
		}
		// Folders and links may remain after a failure; plain files, marked with F, are held to
		// the reference. A path the tool never produced looks up as an empty string, so an
		// unexpected file fails just like a shortened one.
		for (const auto& [path, what] : samples::ReadTree(out))
			if (what[0] == 'F') {
				EXPECT_TRUE(what == reference[path]) << b.name << ": half-written " << path;
			}
	}
}

// The flags after the format are, in order, link, checksummed, cutShows and modes. Plain tar has
// checksummed off because its checksums cover the headers and not the file data, while the
// compressed tars gain a check from their outer layer. Zip runs twice, once with its format named
// and once as Any.
INSTANTIATE_TEST_SUITE_P(
    Tools, ReadFormats,
    testing::Values(
        ReadCase{"zip", Format::Zip, true}, ReadCase{"7z", Format::SevenZip, true},
        ReadCase{"tar", Format::Tar, true, false}, ReadCase{"tar.gz", Format::TarGz, true},
        ReadCase{"tar.bz2", Format::TarBz2, true}, ReadCase{"tar.xz", Format::TarXz, true},
        ReadCase{"tar.zst", Format::TarZst, true}, ReadCase{"zip", Format::Any, true},
        ReadCase{"lzh", Format::Any, false, true, true, false},
        ReadCase{"iso", Format::Any, false, false, false},
        ReadCase{"cpio", Format::Any, false, false},
        ReadCase{"ar", Format::Any, false, false, false},
        ReadCase{"xar", Format::Any, false, false}, ReadCase{"gz", Format::Any, false},
        ReadCase{"bz2", Format::Any, false}, ReadCase{"xz", Format::Any, false},
        ReadCase{"zst", Format::Any, false}, ReadCase{"lz4", Format::Any, false},
        ReadCase{"lz", Format::Any, false}, ReadCase{"Z", Format::Any, false, false, false},
        ReadCase{"tar.lz", Format::Any, true}),
    [](const testing::TestParamInfo<ReadCase>& info) {
	    // Test names may hold letters, digits and underscores and must be unique. "tar.gz" becomes
	    // "tar_gz", and the suffix keeps the two zip rows apart as "zip" and "zip_any".
	    std::string n = info.param.kind;
	    std::replace(n.begin(), n.end(), '.', '_');
	    return n + (info.param.format == Format::Any ? "_any" : "");
    });

// The samples are built in code, so the listing can be checked against known values: one entry,
// its name, its method and the exact size of data.
TEST(CraftedFormats, RarAndCabinetFilesAreRead)
{
	samples::TempDir dir;
	const std::string data = "stored by hand\n";
	samples::MakeRar4(dir / "a.rar", "r4.txt", data);
	samples::MakeRar5(dir / "b.rar", "r5.txt", data);
	samples::MakeCab(dir / "c.cab", "cab.txt", data);
	struct {
		const char* file;
		const char* name;
		const char* method;
	} cases[] = {
	    {"a.rar", "r4.txt", "RAR"}, {"b.rar", "r5.txt", "RAR5"}, {"c.cab", "cab.txt", "CAB"}};
	// The three archives share the folder "out". Their entry names differ, so no extraction meets
	// a file left by the one before.
	for (const auto& c : cases) {
		Archive a(Format::Any);
		a.SetPath(dir / c.file);
		const Listing* listing;
		ASSERT_EQ(a.List(&listing), B_OK) << c.file << ": " << a.LastError();
		ASSERT_EQ(listing->entries.size(), 1u) << c.file;
		EXPECT_EQ(listing->entries[0].name, c.name);
		EXPECT_EQ(listing->entries[0].method, c.method);
		EXPECT_EQ(listing->entries[0].size, int64_t(data.size()));
		ASSERT_EQ(a.ExtractAll((dir / "out").c_str(), false), B_OK) << a.LastError();
		EXPECT_EQ(samples::ReadFile(dir / "out/" + c.name), data);
	}
	// Independent readers agree that the crafted samples are sound.
	if (samples::Have("cabextract")) {
		ASSERT_EQ(samples::Run({"cabextract", "-q", "-d", dir / "cabx", dir / "c.cab"}), 0);
		EXPECT_EQ(samples::ReadFile(dir / "cabx/cab.txt"), data);
	}
	// This tool is run inside the temporary folder with a relative destination, so that folder is
	// made first.
	if (samples::Have("unrar-free")) {
		samples::MakeDirs(dir / "rarx");
		ASSERT_EQ(samples::Run({"unrar-free", "-x", dir / "a.rar", "rarx/"}, dir.Path()), 0);
		EXPECT_EQ(samples::ReadFile(dir / "rarx/r4.txt"), data);
	}
	// Unlike the two readers above, 7z is not looked for first: without it these checks fail.
	for (const char* rar : {"a.rar", "b.rar"})
		EXPECT_EQ(samples::Run({"7z", "t", "-bd", dir / rar}), 0) << rar;
}

struct WriteCase {
	const char* kind;
	Format format;
	std::vector<std::string> verify; // the tool's own test of the archive, "%" = the file
};

class WriteFormats : public testing::TestWithParam<WriteCase>
{
};

// Packs a tree in two steps into one archive, then has the format's own tool, a tool extraction
// and a fresh Archive each confirm the result, and finally makes a Freeze fail.
TEST_P(WriteFormats, FrozenArchivesPassTheToolsAndKeepOldEntries)
{
	const WriteCase& c = GetParam();
	samples::TempDir dir;
	std::vector<std::string> top = samples::MakeSampleTree(dir / "tree", true);
	// A name with a newline in it, added last so that it goes in with the second Freeze.
	samples::WriteFile(dir / "tree/new\nline.txt", "newline\n");
	top.push_back("new\nline.txt");
	std::string target = dir / (std::string("out.") + c.kind);
	samples::WriteFile(target, ""); // as a SetTo with B_CREATE_FILE leaves it

	Archive a(c.format);
	a.SetPath(target);
	// The sample tree needs at least three top entries for this split. The first Freeze fills the
	// empty file, the second adds to an archive that has entries; if it lost them, the comparison
	// with the whole tree would show it.
	std::vector<std::string> first(top.begin(), top.begin() + 3),
	    second(top.begin() + 3, top.end());
	for (const auto& part : {first, second}) {
		std::vector<std::string> paths;
		for (const std::string& t : part)
			paths.push_back(dir / "tree/" + t);
		// The pointers are taken after paths is complete. Growing the vector moves its strings,
		// and a pointer taken earlier could then dangle.
		std::vector<const char*> ptrs;
		for (const std::string& p : paths)
			ptrs.push_back(p.c_str());
		ASSERT_EQ(a.Freeze(ptrs, (dir / "tree").c_str(), false), B_OK) << a.LastError();
	}
	// The row is const, so the command is copied before the file name goes in. An argument is
	// replaced when it is exactly "%", not when it merely contains one.
	std::vector<std::string> verify = c.verify;
	for (std::string& v : verify)
		if (v == "%")
			v = target;
	EXPECT_EQ(samples::Run(verify), 0) << c.kind;
	// unzip drops control characters from names; 7z keeps them.
	ASSERT_TRUE(
	    samples::ToolExtract(c.format == Format::Zip ? "7z" : c.kind, target, dir / "tool"));
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(dir / "tool"), samples::ReadTree(dir / "tree")),
	          "");

	// Our own listing maps back and extracts the same tree.
	Archive b(c.format);
	// A new object, so what it finds comes from the file and not from anything the writing object
	// remembers.
	b.SetPath(target);
	ASSERT_EQ(b.ExtractAll((dir / "ours").c_str(), false), B_OK) << b.LastError();
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(dir / "ours"), samples::ReadTree(dir / "tree")),
	          "");

	// A failing Freeze leaves the good archive exactly as it was, with nothing beside it.
	std::string before = samples::ReadFile(target);
	std::string gone = dir / "tree/missing.txt";
	std::vector<const char*> bad = {(dir / "tree/a.txt").c_str(), gone.c_str()};
	std::string aPath = dir / "tree/a.txt";
	// The pointer has to come from a string that outlives the call, which aPath does. The good
	// file stands before the missing one, so the failure isn't on the first path.
	bad[0] = aPath.c_str();
	EXPECT_NE(a.Freeze(bad, (dir / "tree").c_str(), false), B_OK);
	EXPECT_EQ(samples::ReadFile(target), before);
	// The target's own path starts with "out." and so doesn't match. A hidden file named after it,
	// such as ".out.zip" with something added, would.
	for (const std::string& p : samples::AllPaths(dir.Path()))
		EXPECT_EQ(p.find(".out."), std::string::npos) << "left behind: " << p;
}

// For the compressed tars these commands test the compression alone. The tar inside is proved by
// the extraction that follows in the test.
INSTANTIATE_TEST_SUITE_P(Tools, WriteFormats,
                         testing::Values(WriteCase{"zip", Format::Zip, {"unzip", "-tq", "%"}},
                                         WriteCase{"7z", Format::SevenZip, {"7z", "t", "-bd", "%"}},
                                         WriteCase{"tar", Format::Tar, {"tar", "-tf", "%"}},
                                         WriteCase{"tar.gz", Format::TarGz, {"gzip", "-t", "%"}},
                                         WriteCase{"tar.bz2", Format::TarBz2, {"bzip2", "-t", "%"}},
                                         WriteCase{"tar.xz", Format::TarXz, {"xz", "-t", "%"}},
                                         WriteCase{
                                             "tar.zst", Format::TarZst, {"zstd", "-tq", "%"}}),
                         [](const testing::TestParamInfo<WriteCase>& info) {
	                         std::string n = info.param.kind;
	                         std::replace(n.begin(), n.end(), '.', '_');
	                         return n;
                         });

TEST(ManyEntries, ZipAndTarGzExtractOnSeveralThreadsAsTheToolsDo)
{
	samples::TempDir dir;
	// The 400 files all differ in length, since d stays below the factor 37: from 0 bytes for
	// d0/f0 to 39 * 37 + 9 = 1452 for d9/f39. Contents swapped between threads would therefore
	// show in the comparison.
	for (int d = 0; d < 10; d++) {
		samples::MakeDirs(dir / ("tree/d" + std::to_string(d)));
		for (int f = 0; f < 40; f++)
			samples::WriteFile(dir / ("tree/d" + std::to_string(d) + "/f" + std::to_string(f)),
			                   std::string(size_t(f * 37 + d), char('a' + f % 26)));
	}
	for (const char* kind : {"zip", "tar.gz"}) {
		std::string archive = dir / (std::string("many.") + kind);
		ASSERT_TRUE(samples::MakeToolArchive(kind, dir / "tree", archive));
		Archive a(std::string(kind) == "zip" ? Format::Zip : Format::TarGz);
		a.SetThreads(4);
		a.SetPath(archive);
		std::string ours = dir / (std::string("ours-") + kind);
		ASSERT_EQ(a.ExtractAll(ours.c_str(), false), B_OK) << a.LastError();
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(ours), samples::ReadTree(dir / "tree")), "")
		    << kind;
	}
}

// Zips as some tools leave them: with Zip64 records, behind a self-extracting stub (with
// offsets adjusted to the whole file, or left as they were), or both.
TEST(OddZips, Zip64AndPrefixedZipsReadWhole)
{
	samples::TempDir dir;
	std::vector<std::string> top = samples::MakeSampleTree(dir / "tree", true);
	// -y stores links as links, -X leaves out extra attributes and -fz forces Zip64 records. The
	// commands run inside the tree, so the names of top can be given as they are.
	std::vector<std::string> plain = {"zip", "-q", "-r", "-y", "-X", dir / "plain.zip"};
	std::vector<std::string> zip64 = {"zip", "-q", "-r", "-y", "-X", "-fz", dir / "z64.zip"};
	plain.insert(plain.end(), top.begin(), top.end());
	zip64.insert(zip64.end(), top.begin(), top.end());
	ASSERT_EQ(samples::Run(plain, dir / "tree"), 0);
	ASSERT_EQ(samples::Run(zip64, dir / "tree"), 0);
	// The stub is 3027 bytes: two lines of script, 3000 fill characters and a newline. Every
	// offset stored in the zip is then short by that amount unless something corrects it.
	std::string stub = "#!/bin/sh\nexec unzip \"$0\"\n" + std::string(3000, '#') + "\n";
	for (const char* z : {"plain", "z64"}) {
		std::string bytes = samples::ReadFile(dir / (std::string(z) + ".zip"));
		samples::WriteFile(dir / (std::string(z) + "-sfx"), stub + bytes);
	}
	// zip -A does not adjust a Zip64 archive.
	samples::WriteFile(dir / "plain-adj", samples::ReadFile(dir / "plain-sfx"));
	// This rewrites the file in place, which is why it works on a copy: "plain-sfx" must keep its
	// unadjusted offsets for the loop below.
	ASSERT_EQ(samples::Run({"zip", "-q", "-A", dir / "plain-adj"}), 0);
	auto reference = samples::ReadTree(dir / "tree", true);
	for (const char* name : {"z64.zip", "plain-sfx", "plain-adj", "z64-sfx"}) {
		// unzip returns 1 for a mere warning, such as extra bytes in front of the archive, and
		// more for real errors.
		EXPECT_LE(samples::Run({"unzip", "-tqq", dir / name}), 1) << name;
		SniffResult sniff = SniffFile((dir / name).c_str());
		EXPECT_EQ(sniff.outer, Kind::Zip) << name;
		for (Format format : {Format::Zip, Format::Any}) {
			Archive a(format);
			a.SetPath(dir / name);
			const Listing* listing;
			ASSERT_EQ(a.List(&listing), B_OK) << name << ": " << a.LastError();
			// Misreading the shifted offsets must not make sound entries look as if they
			// overlapped.
			EXPECT_FALSE(listing->overlapping) << name;
			std::string out =
			    dir / (std::string("out-") + name + (format == Format::Zip ? "" : "-any"));
			ASSERT_EQ(a.ExtractAll(out.c_str(), false), B_OK) << name << ": " << a.LastError();
			// Modes and times are part of this comparison, as both trees were read with them.
			EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out, true), reference), "") << name;
		}
	}
}
