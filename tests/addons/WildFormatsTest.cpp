// Files met in the wild that bsdtar reads: streams with data after them, legacy lz4 frames,
// lzop tars, 7z and rar archives behind an executable stub (self-extracting archives), a zip
// with padded extra fields and no end record, a zip64 whose classic end record is wrong.
// Each made by the real tools, known by its content, listed and extracted as bsdtar does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

#include "Archive.h"
#include "Samples.h"
#include "Sniff.h"

using namespace norpa;

namespace
{

uint32_t Le(const std::string& s, size_t at, int bytes)
{
	uint32_t v = 0;
	for (int i = bytes - 1; i >= 0; i--)
		v = v << 8 | uint8_t(s[at + i]);
	return v;
}

void Put(std::string& s, size_t at, uint32_t v, int bytes)
{
	for (int i = 0; i < bytes; i++)
		s[at + i] = char(v >> (8 * i));
}

// Names and sizes of the plain files, as `bsdtar -tvf` shows them.
std::map<std::string, int64_t> ToolListing(const std::string& archive)
{
	std::string out;
	EXPECT_EQ(samples::Run({"bsdtar", "-tvf", archive}, "", &out), 0) << archive;
	std::map<std::string, int64_t> files;
	size_t start = 0;
	while (start < out.size()) {
		size_t end = out.find('\n', start);
		std::string line = out.substr(start, end - start);
		start = end == std::string::npos ? out.size() : end + 1;
		if (line.empty() || (line[0] != '-' && line[0] != '?')) // '?': a rar5 file of no type
			continue;
		// mode, links, owner, group, size, month, day, time or year, name
		size_t at = 0;
		std::vector<std::string> fields;
		while (fields.size() < 8) {
			size_t from = line.find_first_not_of(' ', at);
			at = line.find(' ', from);
			fields.push_back(line.substr(from, at - from));
		}
		std::string name = line.substr(line.find_first_not_of(' ', at));
		while (name.rfind("./", 0) == 0)
			name.erase(0, 2);
		files[name] = std::stoll(fields[4]);
	}
	return files;
}

// A real Windows executable, linked by binutils for x86-64 PE and padded to size bytes (a
// self-extracting stub carries its archive as the bytes after its image).
bool MakePeStub(const samples::TempDir& dir, size_t size, std::string* stub)
{
	if (!samples::Have("as") || !samples::Have("ld"))
		return false;
	samples::WriteFile(dir / "stub.s", ".globl _start\n.text\n_start:\n\txor %eax, %eax\n\tret\n");
	if (samples::Run({"as", "--64", dir / "stub.s", "-o", dir / "stub.o"}) != 0 ||
	    samples::Run({"ld", "-m", "i386pep", "-o", dir / "stub.exe", dir / "stub.o"}) != 0)
		return false;
	*stub = samples::ReadFile(dir / "stub.exe");
	if (stub->compare(0, 2, "MZ") != 0 || stub->size() > size)
		return false;
	stub->resize(size, '\0');
	return true;
}

std::string Tool(const std::vector<std::string>& argv)
{
	std::string out;
	EXPECT_EQ(samples::Run(argv, "", &out), 0) << argv[0];
	return out;
}

// The padded extra field libarchive's sample has: an empty field of type 0, an extended
// timestamp, a type 0 field of four bytes, and three bytes too few for a field.
std::string PaddedExtra(uint32_t mtime)
{
	std::string x("\0\0\0\0"
	              "UT\x09\0\x03",
	              9);
	std::string times(8, '\0');
	Put(times, 0, mtime, 4);
	Put(times, 4, mtime + 9, 4);
	return x + times +
	       std::string("\0\0\x04\0\0\0\0\0"
	                   "\0\0\0",
	                   11);
}

// The real zip of one file with its extra fields replaced by PaddedExtra, the end record
// kept or cut off (the central directory then ends the file, as libarchive's sample's does
// for its seeking reader).
std::string PadZip(const std::string& zip, bool endRecord)
{
	std::string extra = PaddedExtra(0x5c1558d2);
	size_t nameLen = Le(zip, 26, 2), localExtra = Le(zip, 28, 2), packed = Le(zip, 18, 4);
	std::string name = zip.substr(30, nameLen);
	std::string local =
	    zip.substr(0, 30) + name + extra + zip.substr(30 + nameLen + localExtra, packed);
	Put(local, 28, uint32_t(extra.size()), 2);
	size_t cd = zip.find(std::string("PK\1\2", 4));
	std::string central = zip.substr(cd, 46) + name + extra;
	Put(central, 30, uint32_t(extra.size()), 2);
	Put(central, 32, 0, 2);
	if (!endRecord)
		return local + central;
	std::string end = zip.substr(zip.size() - 22);
	Put(end, 12, uint32_t(central.size()), 4);
	Put(end, 16, uint32_t(local.size()), 4);
	return local + central + end;
}

struct WildCase {
	const char* name;
	Kind kind;
	const char* method; // "" where it is not checked
};

// Makes the case's file and the archive bsdtar is compared with: the same file, or where
// Debian's bsdtar (3.6) cannot read it, the same archive without what it fails on. False
// when a tool is missing.
bool MakeCase(const std::string& name, const samples::TempDir& dir, std::string* file,
              std::string* reference)
{
	samples::MakeSampleTree(dir / "tree", false);
	std::string tar = dir / "sample.tar";
	if (samples::Run({"tar", "cf", tar, "-C", dir / "tree", "."}) != 0)
		return false;
	std::string plain = samples::ReadFile(tar);
	*file = dir / "sample";
	*reference = *file;
	const std::string garbage = "Some unrelated text appended to the end.\n";
	std::string stub;
	if (name == "gzip-trailing")
		samples::WriteFile(*file, Tool({"gzip", "-c", tar}) + garbage);
	else if (name == "bzip2-trailing")
		samples::WriteFile(*file, Tool({"bzip2", "-c", tar}) + garbage);
	else if (name == "bzip2-streams") {
		// Split, each piece compressed alone, then joined, as pbzip2 writes.
		samples::WriteFile(dir / "head", plain.substr(0, plain.size() / 2));
		samples::WriteFile(dir / "tail", plain.substr(plain.size() / 2));
		samples::WriteFile(*file, Tool({"bzip2", "-c", dir / "head"}) +
		                              Tool({"bzip2", "-c", dir / "tail"}));
	} else if (name == "lz4-trailing" || name == "lz4-legacy") {
		if (!samples::Have("lz4"))
			return false;
		bool legacy = name == "lz4-legacy";
		std::string lz4 =
		    legacy ? Tool({"lz4", "-l", "-q", "-c", tar}) : Tool({"lz4", "-q", "-c", tar});
		samples::WriteFile(*file, legacy ? lz4 : lz4 + garbage);
	} else if (name == "lzop" || name == "lzop-trailing" || name == "lzop-members") {
		if (!samples::Have("lzop"))
			return false;
		std::string lzo = Tool({"lzop", "-c", tar});
		if (name == "lzop-members") {
			samples::WriteFile(dir / "head", plain.substr(0, plain.size() / 2));
			samples::WriteFile(dir / "tail", plain.substr(plain.size() / 2));
			samples::WriteFile(*file, Tool({"lzop", "-c", dir / "head"}) +
			                              Tool({"lzop", "-c", dir / "tail"}));
		} else
			samples::WriteFile(*file, name == "lzop" ? lzo : lzo + garbage);
		// bsdtar runs lzop, which decodes both but fails on bytes after the stream and
		// warns of several members, which bsdtar takes for a failure.
		if (name != "lzop") {
			*reference = dir / "plain.tar.lzo";
			samples::WriteFile(*reference, lzo);
		}
	} else if (name == "7z-sfx-pe") {
		// Where 7-Zip's own Windows stubs put it: 192 KiB in.
		if (!MakePeStub(dir, 192 * 1024, &stub) ||
		    samples::Run({"7z", "a", "-bd", dir / "plain.7z", "."}, dir / "tree") != 0)
			return false;
		samples::WriteFile(*file, stub + samples::ReadFile(dir / "plain.7z"), 0755);
	} else if (name == "7z-sfx-elf") {
		// p7zip's own stub, 480 KiB: past where libarchive looks.
		if (!samples::Have("7z") || access("/usr/lib/p7zip/7zCon.sfx", R_OK) != 0 ||
		    samples::Run({"7z", "a", "-bd", "-sfx", *file, "."}, dir / "tree") != 0 ||
		    samples::Run({"7z", "a", "-bd", dir / "plain.7z", "."}, dir / "tree") != 0)
			return false;
		*reference = dir / "plain.7z";
	} else if (name == "rar-sfx-pe" || name == "rar5-sfx-pe") {
		// No free tool writes rar: the archive is the house's own, checked by unrar-free
		// and 7z in CoreFormatsTest; the stub is 64 KiB, where rar's own stubs end.
		if (!MakePeStub(dir, 64 * 1024, &stub))
			return false;
		std::string rar = dir / "plain.rar";
		if (name == "rar-sfx-pe")
			samples::MakeRar4(rar, "inside.txt", plain.substr(0, 3000));
		else
			samples::MakeRar5(rar, "inside.txt", plain.substr(0, 3000));
		samples::WriteFile(*file, stub + samples::ReadFile(rar), 0755);
	} else if (name == "zip-extra-padding" || name == "zip-extra-padding-no-end") {
		samples::WriteFile(dir / "a", "b\n");
		if (samples::Run({"zip", "-q", "-X", dir / "z.zip", "a"}, dir.Path()) != 0)
			return false;
		samples::WriteFile(*file,
		                   PadZip(samples::ReadFile(dir / "z.zip"), name == "zip-extra-padding"));
	} else if (name == "zip64-wrong-classic-end") {
		if (samples::Run({"zip", "-q", "-X", "-r", "-fz", dir / "z.zip", "."}, dir / "tree") != 0)
			return false;
		std::string zip = samples::ReadFile(dir / "z.zip");
		size_t end = zip.size() - 22;
		if (Le(zip, end, 4) != 0x06054b50)
			return false;
		Put(zip, end + 8, 5, 2);
		Put(zip, end + 10, 5, 2);
		Put(zip, end + 12, 0x100000, 4); // larger than what comes before it
		Put(zip, end + 16, 0x12345, 4);
		samples::WriteFile(*file, zip);
	} else
		return false;
	return true;
}

class WildFormats : public ::testing::TestWithParam<WildCase>
{
};

TEST_P(WildFormats, KnownByContentAndReadAsBsdtarDoes)
{
	const WildCase& c = GetParam();
	samples::TempDir dir;
	std::string file, reference;
	if (!MakeCase(c.name, dir, &file, &reference))
		GTEST_SKIP() << "no tool makes " << c.name;
	// What Identify sees: the content through a read at any offset, and the file's size.
	int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	off_t size = lseek(fd, 0, SEEK_END);
	SniffResult sniff =
	    Sniff([fd](off_t at, void* b, size_t n) { return pread(fd, b, n, at); }, size);
	close(fd);
	EXPECT_EQ(sniff.outer, c.kind);
	EXPECT_TRUE(Archive::Recognises(Format::Any, sniff));
	// A stub would be lost by the 7z writer's rewrite; a zip without its end record is
	// not one the zip reader takes.
	EXPECT_FALSE(sniff.start > 0 && Archive::Recognises(Format::SevenZip, sniff));
	EXPECT_FALSE(sniff.zipStream && Archive::Recognises(Format::Zip, sniff));

	// Without its end record a zip may be cut short: what its local headers hold is read,
	// and the listing and the extraction say it is damaged.
	status_t expected = sniff.zipStream ? B_BAD_DATA : B_OK;
	Archive a(Format::Any);
	a.SetPath(file);
	const Listing* listing;
	ASSERT_EQ(a.List(&listing), expected) << a.LastError();
	std::map<std::string, int64_t> ours;
	for (const Entry& e : listing->entries) {
		if (e.type == EntryType::File)
			ours[e.name] = e.size;
		if (*c.method != '\0') {
			EXPECT_EQ(e.method, c.method) << e.name;
		}
	}
	EXPECT_EQ(ours, ToolListing(reference));
	std::string mine = dir / "ours", tool = dir / "tool";
	samples::MakeDirs(mine);
	samples::MakeDirs(tool);
	ASSERT_EQ(a.ExtractAll(mine.c_str(), false), expected) << a.LastError();
	ASSERT_EQ(samples::Run({"bsdtar", "-xf", reference, "-C", tool}), 0);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(mine), samples::ReadTree(tool)), "");
	EXPECT_FALSE(samples::ReadTree(mine).empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, WildFormats,
                         ::testing::Values(WildCase{"gzip-trailing", Kind::Gzip, "Deflate"},
                                           WildCase{"bzip2-trailing", Kind::Bzip2, "BZip2"},
                                           WildCase{"bzip2-streams", Kind::Bzip2, "BZip2"},
                                           WildCase{"lz4-trailing", Kind::Lz4, "LZ4"},
                                           WildCase{"lz4-legacy", Kind::Lz4, "LZ4"},
                                           WildCase{"lzop", Kind::Lzop, "LZO"},
                                           WildCase{"lzop-trailing", Kind::Lzop, "LZO"},
                                           WildCase{"lzop-members", Kind::Lzop, "LZO"},
                                           WildCase{"7z-sfx-pe", Kind::SevenZip, "7-Zip"},
                                           WildCase{"7z-sfx-elf", Kind::SevenZip, "7-Zip"},
                                           WildCase{"rar-sfx-pe", Kind::Rar, "RAR"},
                                           WildCase{"rar5-sfx-pe", Kind::Rar, "RAR5"},
                                           WildCase{"zip-extra-padding", Kind::Zip, "Store"},
                                           WildCase{"zip-extra-padding-no-end", Kind::Zip, ""},
                                           WildCase{"zip64-wrong-classic-end", Kind::Zip, ""}),
                         [](const ::testing::TestParamInfo<WildCase>& info) {
	                         std::string name = info.param.name;
	                         for (char& ch : name)
		                         if (!isalnum((unsigned char)ch))
			                         ch = '_';
	                         return name;
                         });

// What is read past the stub or by the new decoders is still checked: damage fails and
// leaves nothing in place.
TEST(WildFormats, DamageInTheNewPathsFails)
{
	struct Damage {
		const char* from;
		const char* what;
	} damages[] = {{"lzop", "flipped"},      {"lzop", "cut"},      {"lz4-legacy", "cut"},
	               {"lzop-trailing", "cut"}, {"7z-sfx-pe", "cut"}, {"bzip2-streams", "flipped"}};
	for (const Damage& d : damages) {
		samples::TempDir dir;
		std::string file, reference;
		if (!MakeCase(d.from, dir, &file, &reference))
			continue;
		std::string bytes = samples::ReadFile(file);
		if (d.what == std::string("cut"))
			bytes.resize(bytes.size() - 60);
		else
			bytes[bytes.size() / 2] ^= 0x10;
		samples::WriteFile(file, bytes);
		Archive a(Format::Any);
		a.SetPath(file);
		std::string out = dir / "out";
		samples::MakeDirs(out);
		EXPECT_NE(a.ExtractAll(out.c_str(), false), B_OK) << d.from << " " << d.what;
		EXPECT_FALSE(a.LastError().empty()) << d.from << " " << d.what;
		EXPECT_TRUE(samples::AllPaths(out).empty()) << d.from << " " << d.what;
	}
}

} // namespace
