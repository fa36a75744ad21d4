// Archives made by the real tools, then damaged at one known place: each must fail with a
// reason, never report success with wrong or missing entries, and never hang or crash.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <future>

#include "Archive.h"
#include "Samples.h"

using namespace norpa;

namespace
{

// Reads four bytes, lowest first. Going through unsigned char keeps bytes from 0x80 up from being
// sign-extended into the higher ones. The caller must make sure at + 3 lies inside the string.
uint32_t Le32(const std::string& s, size_t at)
{
	return uint32_t((unsigned char)s[at]) | uint32_t((unsigned char)s[at + 1]) << 8 |
	       uint32_t((unsigned char)s[at + 2]) << 16 | uint32_t((unsigned char)s[at + 3]) << 24;
}

// Overwrites four bytes in place, lowest first; the length of the string stays the same, so
// offsets found earlier remain valid.
void Put32(std::string& s, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		s[at + i] = char(v >> (8 * i));
}

void Put16(std::string& s, size_t at, uint16_t v)
{
	s[at] = char(v);
	s[at + 1] = char(v >> 8);
}

// A folder with files f0 ... f(n-1), each holding its own name a few times.
std::vector<std::string> MakeFiles(const std::string& root, int n)
{
	// f0 gets one line, f1 two and so on, so the files differ in size and content and a mix-up
	// between them shows. The names come back in order, ready for a tool's argument list.
	samples::MakeDirs(root);
	std::vector<std::string> names;
	for (int i = 0; i < n; i++) {
		std::string name = "f" + std::to_string(i);
		std::string data;
		for (int k = 0; k <= i; k++)
			data += name + " of the set\n";
		samples::WriteFile(root + "/" + name, data);
		names.push_back(name);
	}
	return names;
}

// What one run gave: both statuses with their texts, the number of entries listed, and the tree on
// disk as ReadTree describes it.
struct Outcome {
	status_t list = B_OK, extract = B_OK;
	size_t listed = 0;
	std::string listError, extractError;
	std::map<std::string, std::string> tree;
};

// Lists and extracts with two separate Archive objects, so the extraction has to find the damage
// itself and cannot lean on what the listing learned. The tree is read even after a failure, to
// show what was left on disk.
Outcome ListAndExtract(Format format, const std::string& archive, const std::string& dest)
{
	Outcome o;
	Archive a(format);
	a.SetPath(archive);
	const Listing* listing;
	o.list = a.List(&listing);
	// The listing is read whatever List returned, so List has to set the pointer on failure too.
	o.listed = listing->entries.size();
	o.listError = a.LastError();
	Archive b(format);
	b.SetPath(archive);
	o.extract = b.ExtractAll(dest.c_str(), false);
	o.extractError = b.LastError();
	o.tree = samples::ReadTree(dest);
	return o;
}

// gtest builds a new fixture for each test, so each gets a temporary folder of its own; *this /
// "name" is a path inside it.
class Damaged : public testing::Test
{
protected:
	std::string operator/(const std::string& name) const { return fDir / name; }
	samples::TempDir fDir;
};

} // namespace

TEST_F(Damaged, CabWithABadDataBlockCountFailsWithoutACrash)
{
	if (!samples::Have("gcab"))
		GTEST_SKIP() << "gcab is not installed";
	MakeFiles(*this / "in", 3);
	ASSERT_EQ(samples::Run({"gcab", "-c", *this / "x.cab", "f0", "f1", "f2"}, *this / "in"), 0);
	std::string cab = samples::ReadFile(*this / "x.cab");
	ASSERT_GT(cab.size(), 41u);
	// The folder record follows the 36-byte cabinet header and has its block count at bytes 40 and
	// 41, lowest first. The check confirms that layout. Writing 0x2b turns a count of 1 into
	// 11009, far more blocks than the file holds.
	ASSERT_EQ(cab[41], '\0'); // the high byte of the folder's data block count
	cab[41] = 0x2b;
	samples::WriteFile(*this / "bad.cab", cab);
	Outcome o = ListAndExtract(Format::Any, *this / "bad.cab", *this / "out");
	EXPECT_NE(o.extract, B_OK);
	EXPECT_FALSE(o.extractError.empty());
}

TEST_F(Damaged, CpioWhoseSizeGrewFails)
{
	std::vector<std::string> names = MakeFiles(*this / "in", 4);
	ASSERT_EQ(samples::Run({"sh", "-c",
	                        "printf 'f0\\nf1\\nf2\\nf3\\n' | cpio -o -H newc --quiet > \"$0\"",
	                        *this / "x.cpio"},
	                       *this / "in"),
	          0);
	std::string cpio = samples::ReadFile(*this / "x.cpio");
	// The second member's header: after the first one's 110-byte header, name and data,
	// each padded to four bytes.
	auto hex = [&](size_t at) { return std::stoul(cpio.substr(at, 8), nullptr, 16); };
	// In a newc header the name length is at 94 and the file size at 54, both as eight hex digits.
	// For f0 this gives 110 + 3 bytes, padded to 116, then 14 bytes of data, padded to 132.
	size_t second = (110 + hex(94) + 3) / 4 * 4;
	second = (second + hex(54) + 3) / 4 * 4;
	ASSERT_EQ(cpio.compare(second, 6, "070701"), 0);
	char grown[9];
	// f1 grows from 28 to 76 bytes, so its data runs into the next member and the reader looks for
	// the following header in the wrong place. Eight digits keep the header's length unchanged.
	snprintf(grown, sizeof(grown), "%08lX", hex(second + 54) + 0x30);
	cpio.replace(second + 54, 8, grown);
	samples::WriteFile(*this / "bad.cpio", cpio);
	Outcome o = ListAndExtract(Format::Any, *this / "bad.cpio", *this / "out");
	EXPECT_NE(o.list, B_OK);
	EXPECT_NE(o.extract, B_OK);
	EXPECT_FALSE(o.extractError.empty());
	// What did arrive is whole.
	for (const auto& [path, what] : o.tree)
		EXPECT_EQ(what, "F " + samples::ReadFile(*this / "in/" + path)) << path;
}

TEST_F(Damaged, TarWithAMalformedPaxRecordFailsThatEntry)
{
	MakeFiles(*this / "in", 2);
	ASSERT_EQ(
	    samples::Run({"tar", "--format=pax", "-cf", *this / "x.tar", "f0", "f1"}, *this / "in"), 0);
	std::string tar = samples::ReadFile(*this / "x.tar");
	size_t record = tar.find(" mtime=");
	ASSERT_NE(record, std::string::npos);
	// A 512-byte header block comes first and its records follow in the next block, so an offset
	// below 1024 belongs to the first entry.
	ASSERT_LT(record, 1024u); // in f0's extended header
	tar[record - 1] = 'x';    // its length no longer a number
	samples::WriteFile(*this / "bad.tar", tar);
	// Runs the tar reader and the general one on the same file: f0 must be left out because its
	// metadata cannot be trusted, while the undamaged f1 still arrives.
	for (Format format : {Format::Tar, Format::Any}) {
		std::string out = *this / (format == Format::Tar ? "tar" : "any");
		Outcome o = ListAndExtract(format, *this / "bad.tar", out);
		EXPECT_NE(o.list, B_OK);
		EXPECT_NE(o.extract, B_OK);
		EXPECT_NE(o.extractError.find("pax"), std::string::npos) << o.extractError;
		EXPECT_EQ(o.tree.count("f0"), 0u);
		EXPECT_EQ(o.tree["f1"], "F " + samples::ReadFile(*this / "in/f1"));
	}
}

TEST_F(Damaged, ZipWithALoweredEntryCountFails)
{
	std::vector<std::string> names = MakeFiles(*this / "in", 10);
	std::vector<std::string> argv = {"zip", "-q", "-X", *this / "x.zip"};
	argv.insert(argv.end(), names.begin(), names.end());
	ASSERT_EQ(samples::Run(argv, *this / "in"), 0);
	std::string zip = samples::ReadFile(*this / "x.zip");
	// The end record is the last 22 bytes when the zip has no comment; the signature check below
	// confirms it.
	size_t eocd = zip.size() - 22;
	ASSERT_EQ(Le32(zip, eocd), 0x06054b50u);
	// Offsets 8 and 10 hold the number of entries on this disk and in total. Both become 1, so
	// they agree with each other and only the ten records of the central directory contradict
	// them.
	Put16(zip, eocd + 8, 1);
	Put16(zip, eocd + 10, 1);
	samples::WriteFile(*this / "bad.zip", zip);
	for (Format format : {Format::Zip, Format::Any}) {
		Outcome o = ListAndExtract(format, *this / "bad.zip", *this / "out");
		EXPECT_NE(o.list, B_OK) << o.listed << " listed";
		EXPECT_NE(o.extract, B_OK);
		EXPECT_FALSE(o.listError.empty());
	}
}

TEST_F(Damaged, SevenZipWithoutItsHeaderFails)
{
	if (!samples::Have("7z"))
		GTEST_SKIP() << "7z is not installed";
	MakeFiles(*this / "in", 3);
	ASSERT_EQ(samples::Run({"7z", "a", "-bd", *this / "x.7z", "f0", "f1", "f2"}, *this / "in"), 0);
	std::string sz = samples::ReadFile(*this / "x.7z");
	for (int i = 20; i < 28; i++)
		sz[i] = '\0'; // next header size
	// The checksum at 8 covers the 20 bytes from 12 on, which include the size just cleared. With
	// it made right again, the start header looks valid, and a reader that trusts the size of 0
	// would take the archive for an empty one.
	Put32(sz, 8, crc32(0, reinterpret_cast<const Bytef*>(sz.data() + 12), 20));
	samples::WriteFile(*this / "bad.7z", sz);
	// 7z itself must refuse the file too, which shows that the change really damages it.
	ASSERT_NE(samples::Run({"7z", "t", "-bd", *this / "bad.7z"}), 0);
	for (Format format : {Format::SevenZip, Format::Any}) {
		Outcome o = ListAndExtract(format, *this / "bad.7z", *this / "out");
		EXPECT_NE(o.list, B_OK);
		EXPECT_NE(o.extract, B_OK);
		EXPECT_FALSE(o.listError.empty());
	}
}

TEST_F(Damaged, ZipLinkWhoseTargetFailsItsCrcIsNotMade)
{
	samples::MakeDirs(*this / "in");
	samples::WriteFile(*this / "in/target.txt", "t\n");
	ASSERT_EQ(symlink("target.txt", (*this / "in/link").c_str()), 0);
	ASSERT_EQ(samples::Run({"zip", "-q", "-y", "-X", *this / "x.zip", "link", "target.txt"},
	                       *this / "in"),
	          0);
	std::string zip = samples::ReadFile(*this / "x.zip");
	// The search starts after the 30-byte local header and the 4-byte name "link", so it finds the
	// link's stored target.
	size_t at = zip.find("target.txt", 30 + 4); // the link's data, after its local header
	ASSERT_NE(at, std::string::npos);
	// The length stays the same, so only the CRC can tell. A link made before that check would
	// point to Target.txt.
	zip[at] = 'T';
	samples::WriteFile(*this / "bad.zip", zip);
	for (Format format : {Format::Zip, Format::Any}) {
		std::string out = *this / (format == Format::Zip ? "zip" : "any");
		Outcome o = ListAndExtract(format, *this / "bad.zip", out);
		EXPECT_NE(o.extract, B_OK);
		EXPECT_EQ(o.tree.count("link"), 0u);
		EXPECT_EQ(o.tree["target.txt"], "F t\n");
	}
}

TEST_F(Damaged, TarGzWhoseTarIsDamagedFailsAsATar)
{
	MakeFiles(*this / "in", 2);
	ASSERT_EQ(samples::Run({"tar", "-cf", *this / "x.tar", "f0", "f1"}, *this / "in"), 0);
	std::string tar = samples::ReadFile(*this / "x.tar");
	// Turns the 's' of the magic into 'b'. The header checksum is left as it was and no longer
	// matches.
	tar[258] ^= 0x11; // "ustar" no more, and the header's checksum fails
	// The gzip layer is made after the damage, so its own checksum is right and the fault lies in
	// the tar alone. The names promise a tar, so the content must not be handed out as one plain
	// file.
	for (const char* name : {"bad.tar.gz", "bad.tgz"}) {
		samples::WriteFile(*this / name, samples::Gzip(tar));
		Outcome o = ListAndExtract(Format::Any, *this / name, *this / (std::string(name) + "-out"));
		EXPECT_NE(o.list, B_OK) << name;
		EXPECT_NE(o.extract, B_OK) << name;
		EXPECT_TRUE(o.tree.empty()) << name;
		EXPECT_NE(o.extractError.find("tar"), std::string::npos) << o.extractError;
	}
	// Without a tar name it is one compressed file, as any single .gz.
	samples::WriteFile(*this / "bytes.gz", samples::Gzip(tar));
	// The entry takes the file's name without .gz, and its content is the damaged tar byte for
	// byte: here the gzip stream is all there is to check.
	Outcome o = ListAndExtract(Format::Any, *this / "bytes.gz", *this / "single");
	EXPECT_EQ(o.list, B_OK) << o.listError;
	EXPECT_EQ(o.extract, B_OK) << o.extractError;
	EXPECT_EQ(o.tree["bytes"], "F " + tar);
}

TEST_F(Damaged, XarWhoseLengthExceedsItsDataEnds)
{
	MakeFiles(*this / "in", 1);
	ASSERT_EQ(
	    samples::Run({"bsdtar", "--format", "xar", "-cf", *this / "x.xar", "f0"}, *this / "in"), 0);
	std::string xar = samples::ReadFile(*this / "x.xar");
	// Numbers in a xar header are stored highest byte first, unlike those Le32 reads.
	auto be64 = [&](size_t at) {
		uint64_t v = 0;
		for (int i = 0; i < 8; i++)
			v = v << 8 | (unsigned char)xar[at + i];
		return v;
	};
	uint64_t packed = be64(8), plain = be64(16);
	std::string toc(plain, '\0');
	uLongf tocSize = plain;
	// The table of contents is zlib-compressed XML right after the 28-byte header; the header
	// gives its packed size at 8 and its plain size at 16.
	ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(toc.data()), &tocSize,
	                     reinterpret_cast<const Bytef*>(xar.data() + 28), packed),
	          Z_OK);
	size_t length = toc.find("<length>");
	ASSERT_NE(length, std::string::npos);
	// Replaces the digits between the 8-character tag and the next '<'. The archive now claims
	// 2000001 bytes for data that ends long before.
	toc.replace(length + 8, toc.find('<', length + 8) - length - 8, "2000001");
	std::string repacked(compressBound(toc.size()), '\0');
	uLongf repackedSize = repacked.size();
	compress(reinterpret_cast<Bytef*>(repacked.data()), &repackedSize,
	         reinterpret_cast<const Bytef*>(toc.data()), toc.size());
	repacked.resize(repackedSize);
	std::string header = xar.substr(0, 28);
	for (int i = 0; i < 8; i++) {
		// The repacked table has new sizes, so both are written again: i = 0 takes the top byte
		// with a shift of 56, i = 7 the lowest with none.
		header[8 + i] = char(uint64_t(repacked.size()) >> (56 - 8 * i));
		header[16 + i] = char(uint64_t(toc.size()) >> (56 - 8 * i));
	}
	for (int i = 24; i < 28; i++)
		header[i] = '\0'; // no table-of-contents checksum to fix up
	// What follows the old table is copied unchanged, so the length in the table is the one thing
	// that does not fit.
	samples::WriteFile(*this / "bad.xar", header + repacked + xar.substr(28 + packed));
	// The extraction runs on its own thread so that a hang fails the test instead of the run.
	auto result = std::async(std::launch::async, [this] {
		return ListAndExtract(Format::Any, *this / "bad.xar", *this / "out");
	});
	// Returning from the test would not help, since the future's destructor waits for its thread;
	// leaving the process ends the hang.
	if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
		fprintf(stderr, "the xar extraction does not end\n");
		_exit(1); // the hung thread cannot be joined
	}
	Outcome o = result.get();
	EXPECT_NE(o.extract, B_OK);
	EXPECT_FALSE(o.extractError.empty());
}

TEST_F(Damaged, GzipWhoseOnlyDamageIsItsTrailerFails)
{
	MakeFiles(*this / "in", 3);
	ASSERT_EQ(samples::Run({"tar", "-czf", *this / "x.tar.gz", "f0", "f1", "f2"}, *this / "in"), 0);
	std::string single;
	ASSERT_EQ(samples::Run({"gzip", "-c", *this / "in/f2"}, "", &single), 0);
	samples::WriteFile(*this / "f2.gz", single);
	// A gzip stream ends in eight bytes, the CRC and then the size, both lowest byte first.
	struct {
		const char* file;
		Format format;
		size_t fromEnd; // 8: the CRC, 4: the size
	} cases[] = {{"x.tar.gz", Format::TarGz, 8},
	             {"x.tar.gz", Format::TarGz, 4},
	             {"f2.gz", Format::Any, 8},
	             {"f2.gz", Format::Any, 4}};
	for (const auto& c : cases) {
		std::string bytes = samples::ReadFile(*this / c.file);
		// Flips the lowest bit of the chosen field: for f2, a size of 42 becomes 43. The
		// compressed data is intact and decodes fully before the mismatch shows, so files may be
		// put in place only after the trailer has been checked.
		bytes[bytes.size() - c.fromEnd] ^= 0x01;
		std::string name = std::string("bad-") + std::to_string(c.fromEnd) + "-" + c.file;
		samples::WriteFile(*this / name, bytes);
		Outcome o = ListAndExtract(c.format, *this / name, *this / (name + "-out"));
		EXPECT_NE(o.extract, B_OK) << name;
		EXPECT_FALSE(o.extractError.empty()) << name;
		EXPECT_TRUE(o.tree.empty()) << name << ": nothing of a damaged stream is put in place";
	}
}

namespace
{

// A real two-file zip, rewritten so that the first entry's local extra field swallows the
// second entry's local header and its data is the second's: two entries, one range of bytes.
std::string HideSecondHeaderInFirstExtra(std::string zip)
{
	// The search starts at 4 to pass over the first entry's own signature at 0.
	size_t second = zip.find("PK\3\4", 4);
	size_t central = zip.find("PK\1\2");
	EXPECT_NE(second, std::string::npos);
	EXPECT_NE(central, std::string::npos);
	// A local header is 30 bytes, followed by the name and the extra field, whose 16-bit lengths
	// are at 26 and 28; the remainder by 65536 keeps just those two bytes of what Le32 reads.
	size_t secondData =
	    second + 30 + Le32(zip, second + 26) % 65536 + Le32(zip, second + 28) % 65536;
	size_t firstData = 30 + Le32(zip, 26) % 65536;
	// For a 300-byte a and a 60-byte b, the first data starts at 31, the second header at 331 and
	// its data at 362. An extra length of 331 makes the first entry's data start at 362 as well.
	Put16(zip, 28, uint16_t(secondData - firstData));
	for (int field : {14, 18, 22}) // CRC, sizes: the second's
		Put32(zip, field, Le32(zip, second + field));
	// CRC and sizes sit two bytes later in a central record than in a local header, hence the -2.
	// With both copies changed, headers and checksum agree with the data, and only the shared
	// range gives it away.
	for (int field : {16, 20, 24})
		Put32(zip, central + field, Le32(zip, second + field - 2));
	return zip;
}

} // namespace

// The overlap has to be found before the first file is written, since each entry taken by itself
// passes its checks.
TEST_F(Damaged, ZipEntryWhoseLocalExtraHidesTheNextIsRefused)
{
	samples::MakeDirs(*this / "in");
	samples::WriteFile(*this / "in/a", std::string(300, 'a'));
	samples::WriteFile(*this / "in/b", std::string(60, 'b'));
	ASSERT_EQ(samples::Run({"zip", "-q", "-X", "-0", *this / "x.zip", "a", "b"}, *this / "in"), 0);
	std::string zip = HideSecondHeaderInFirstExtra(samples::ReadFile(*this / "x.zip"));
	samples::WriteFile(*this / "hidden.zip", zip);
	for (Format format : {Format::Zip, Format::Any}) {
		std::string out = *this / (format == Format::Zip ? "zip" : "any");
		Outcome o = ListAndExtract(format, *this / "hidden.zip", out);
		EXPECT_NE(o.extract, B_OK);
		EXPECT_NE(o.extractError.find("overlap"), std::string::npos) << o.extractError;
		EXPECT_TRUE(o.tree.empty()) << "nothing is decoded from a zip whose entries share bytes";
	}
}

// The counterpart of the test before: unequal local and central extra fields are normal. The start
// of an entry's data must be worked out from its local header, or a sound zip would be refused as
// overlapping.
TEST_F(Damaged, ZipWhoseLocalExtraDiffersFromTheCentralOneExtracts)
{
	MakeFiles(*this / "in", 3);
	// Without -X, zip writes longer extended-time and unix fields locally than centrally.
	ASSERT_EQ(samples::Run({"zip", "-q", *this / "x.zip", "f0", "f1", "f2"}, *this / "in"), 0);
	std::string zip = samples::ReadFile(*this / "x.zip");
	size_t central = zip.find("PK\1\2");
	ASSERT_NE(central, std::string::npos);
	// Local headers hold the extra length at 28, central records at 30. Were the two equal, this
	// sample would not exercise the case.
	ASSERT_NE(Le32(zip, 28) % 65536, Le32(zip, central + 30) % 65536)
	    << "the local and central extra fields have the same length";
	Outcome o = ListAndExtract(Format::Zip, *this / "x.zip", *this / "out");
	EXPECT_EQ(o.extract, B_OK) << o.extractError;
	EXPECT_EQ(samples::TreeDiff(o.tree, samples::ReadTree(*this / "in")), "");
}

TEST_F(Damaged, ZipFolderNameOnAFileWithDataFails)
{
	// A real zip of a 300-byte file, its central-directory name turned into a folder's.
	samples::MakeDirs(*this / "in");
	samples::WriteFile(*this / "in/dirx", std::string(300, 'd'));
	samples::WriteFile(*this / "in/ok.txt", "fine");
	// Stored and deflated data are both tried, as the packed size equals the plain one in the
	// first only.
	for (const char* level : {"-0", "-6"}) {
		std::string name = std::string("x") + level + ".zip";
		ASSERT_EQ(
		    samples::Run({"zip", "-q", "-X", level, *this / name, "dirx", "ok.txt"}, *this / "in"),
		    0);
		std::string zip = samples::ReadFile(*this / name);
		size_t central = zip.find("PK\1\2");
		ASSERT_NE(central, std::string::npos);
		ASSERT_EQ(zip.substr(central + 46, 4), "dirx");
		// The name follows 46 bytes of central record, so 49 is its last letter and "dirx" becomes
		// "dir/". The local header keeps the old name.
		zip[central + 49] = '/';
		std::string bad = std::string("folder") + level + ".zip";
		samples::WriteFile(*this / bad, zip);
		for (Format format : {Format::Zip, Format::Any}) {
			std::string out = *this / (bad + (format == Format::Zip ? "-zip" : "-any"));
			Outcome o = ListAndExtract(format, *this / bad, out);
			EXPECT_NE(o.extract, B_OK) << bad << ": the folder's 300 bytes would be lost";
			EXPECT_NE(o.extractError.find("folder that holds data"), std::string::npos)
			    << o.extractError;
			EXPECT_EQ(o.tree.count("dir"), 0u) << bad;
			EXPECT_EQ(o.tree["ok.txt"], "F fine") << bad;
		}
	}
}

TEST_F(Damaged, CpioFolderWithDataFails)
{
	// A real cpio of a 300-byte file, its mode turned into a folder's; GNU tar's incremental
	// dump, whose folders carry their listing as data, still extracts.
	samples::MakeDirs(*this / "in/d");
	samples::WriteFile(*this / "in/dirx", std::string(300, 'd'));
	samples::WriteFile(*this / "in/ok.txt", "fine");
	samples::WriteFile(*this / "in/d/f", "x");
	ASSERT_EQ(
	    samples::Run({"sh", "-c", "printf 'dirx\nok.txt\n' | cpio -o -H newc --quiet > \"$0\"",
	                  *this / "x.cpio"},
	                 *this / "in"),
	    0);
	std::string cpio = samples::ReadFile(*this / "x.cpio");
	ASSERT_EQ(cpio.substr(0, 6), "070701");
	ASSERT_EQ(cpio.substr(110, 4), "dirx");
	// The mode is the second field, at 14: 81A4 is a regular file with 0644, 41ED a folder with
	// 0755. The size of 300 stays, so the header now describes a folder with data.
	ASSERT_EQ(cpio.substr(14, 8), "000081A4");
	cpio.replace(14, 8, "000041ED");
	samples::WriteFile(*this / "folder.cpio", cpio);
	Outcome o = ListAndExtract(Format::Any, *this / "folder.cpio", *this / "out");
	EXPECT_NE(o.extract, B_OK) << "the folder's 300 bytes would be lost";
	EXPECT_NE(o.extractError.find("folder that holds data"), std::string::npos) << o.extractError;
	EXPECT_EQ(o.tree.count("dirx"), 0u);

	// With -g, tar writes each folder with a list of its content as data. The rule against folders
	// holding data must let these through.
	ASSERT_EQ(samples::Run({"tar", "-g", *this / "snapshot", "-cf", *this / "dump.tar", "d"},
	                       *this / "in"),
	          0);
	Outcome dump = ListAndExtract(Format::Any, *this / "dump.tar", *this / "dump");
	EXPECT_EQ(dump.extract, B_OK) << dump.extractError;
	EXPECT_EQ(dump.tree["d/f"], "F x");
}

TEST_F(Damaged, ZipFoldersWithAnEmptyDeflateStreamExtract)
{
	if (!samples::Have("python3"))
		GTEST_SKIP() << "python3 is not installed";
	// Python's zipfile deflates a folder entry too: two bytes that inflate to nothing. Enough
	// of them that several threads read them.
	ASSERT_EQ(samples::Run({"python3", "-c",
	                        "import sys, zipfile\n"
	                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
	                        "for i in range(100):\n"
	                        "    d = zipfile.ZipInfo('d%d/' % i)\n"
	                        "    d.compress_type = zipfile.ZIP_DEFLATED\n"
	                        "    z.writestr(d, b'')\n"
	                        "    z.writestr('d%d/f' % i, b'x')\n"
	                        "z.close()\n",
	                        *this / "py.zip"}),
	          0);
	// These folders have a packed size of two but a plain size of nothing, so a check for folders
	// with data that went by the packed size would wrongly refuse them.
	Outcome o = ListAndExtract(Format::Zip, *this / "py.zip", *this / "out");
	EXPECT_EQ(o.extract, B_OK) << o.extractError;
	// One hundred folders and one file in each; ReadTree describes a folder as "D".
	EXPECT_EQ(o.tree.size(), 200u);
	EXPECT_EQ(o.tree["d0"], "D");
	EXPECT_EQ(o.tree["d99/f"], "F x");
}
