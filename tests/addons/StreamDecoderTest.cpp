// Compressed tars and files decoded by our own stream decoder: streams of several members,
// frames or blocks read whole, and damage anywhere (inside, cut short, at the checksum) fails
// with nothing put in place.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include "Archive.h"
#include "Samples.h"
#include "StreamDecoder.h"

using namespace norpa;

namespace
{

// Text-like data that spans several of the decoder's 1 MiB buffers.
std::string Text(size_t size, uint32_t seed)
{
	static const char* const kWords[] = {"tar", "stream", "block", "frame", "member", "check"};
	std::mt19937 random(seed);
	std::string s;
	while (s.size() < size) {
		s += kWords[random() % 6];
		s += random() % 7 == 0 ? '\n' : ' ';
		if (random() % 3 == 0)
			s += std::to_string(random());
	}
	s.resize(size);
	return s;
}

struct Compressor {
	const char* suffix;
	Format format;
	const char* tool; // compresses stdin to stdout
	size_t checkAt;   // bytes from the end where the stream's own check lies
	// Where bytes after the stream that start no member are ignored (as the tool and
	// libarchive ignore them), what starts one: the garbage after is a damaged member.
	const char* member;
};

const Compressor kKinds[] = {
    {"gz", Format::TarGz, "gzip -c", 8, "\x1F\x8B"},
    {"bz2", Format::TarBz2, "bzip2 -c", 6, "BZh9"},
    {"xz", Format::TarXz, "xz -c", 6, ""},
    {"zst", Format::TarZst, "zstd -q -c", 2, ""},
    {"lz4", Format::Any, "lz4 -q -c", 2, "\x04\x22\x4D\x18"},
};

// Test names and messages show the suffix.
void PrintTo(const Compressor& k, std::ostream* os)
{
	*os << k.suffix;
}

class DecodedStreams : public testing::Test
{
protected:
	void SetUp() override
	{
		samples::MakeDirs(fDir / "in/sub");
		samples::WriteFile(fDir / "in/big.txt", Text(3 << 20, 1));
		samples::WriteFile(fDir / "in/sub/small.txt", "small\n");
		samples::WriteFile(fDir / "in/sub/mid.txt", Text(200000, 2));
		ASSERT_EQ(samples::Run({"tar", "-cf", fDir / "x.tar", "big.txt", "sub"}, fDir / "in"), 0);
		ASSERT_EQ(samples::Run({"sh", "-c", "find big.txt sub | cpio -o -H newc --quiet > \"$0\"",
		                        fDir / "x.cpio"},
		                       fDir / "in"),
		          0);
	}
	bool Have(const char* tool)
	{
		return samples::Have(std::string(tool).substr(0, std::string(tool).find(' ')));
	}
	// Compresses the tar (or another of fDir's files) with command (a shell line reading
	// $0), into name.
	std::string Make(const std::string& name, const std::string& command,
	                 const char* source = "x.tar")
	{
		std::string out = fDir / name;
		EXPECT_EQ(samples::Run({"sh", "-c", "{ " + command + "; } > \"$1\"", fDir / source, out}),
		          0)
		    << command;
		return out;
	}
	// Damage anywhere in sound, k's stream of a container (suffix: "tar", "cpio"), fails
	// the extraction with nothing put in place.
	void ExpectDamageFails(const Compressor& k, const std::string& sound,
	                       const std::string& suffix);
	samples::TempDir fDir;
};

} // namespace

// The same checks for each compressor, a test case each.
class DecodedStreamsOf : public DecodedStreams, public testing::WithParamInterface<Compressor>
{
};

// The streams the first test below makes of each compressor's tar.
static std::vector<std::string> CommandsFor(const Compressor& k)
{
	// The tar cut in two at an odd place, each half compressed on its own, then joined.
	const std::string halves = "head -c 1234567 \"$0\" | %s; tail -c +1234568 \"$0\" | %s";
	std::vector<std::string> commands = {std::string(k.tool) + " < \"$0\""};
	char joined[512];
	snprintf(joined, sizeof(joined), halves.c_str(), k.tool, k.tool);
	commands.push_back(joined);
	if (std::string(k.suffix) == "xz")
		commands.push_back("xz -c -T4 --block-size=300KiB < \"$0\""); // many blocks
	return commands;
}

TEST_P(DecodedStreamsOf, SeveralMembersFramesAndBlocksReadWhole)
{
	const Compressor& k = GetParam();
	if (!Have(k.tool))
		GTEST_SKIP() << k.tool << " is not installed";
	auto reference = samples::ReadTree(fDir / "in");
	std::vector<std::string> commands = CommandsFor(k);
	for (size_t i = 0; i < commands.size(); i++) {
		std::string name = "x" + std::to_string(i) + ".tar." + k.suffix;
		std::string archive = Make(name, commands[i]);
		Archive a(k.format);
		a.SetPath(archive);
		const Listing* listing;
		ASSERT_EQ(a.List(&listing), B_OK) << name << ": " << a.LastError();
		EXPECT_EQ(listing->entries.size(), 4u) << name;
		EXPECT_EQ(listing->entries[0].method,
		          StreamDecoder::MethodOf(SniffFile(archive.c_str()).outer));
		std::string out = fDir / (name + "-out");
		ASSERT_EQ(a.ExtractAll(out.c_str(), false), B_OK) << name << ": " << a.LastError();
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), reference), "") << name;
	}
}

// Enough of the compressors are installed for the test above to mean something.
TEST_F(DecodedStreams, SeveralMembersFramesAndBlocksMadeOfEnoughTools)
{
	size_t made = 0;
	for (const Compressor& k : kKinds)
		if (Have(k.tool))
			made += CommandsFor(k).size();
	EXPECT_GE(made, 6u);
}

void DecodedStreams::ExpectDamageFails(const Compressor& k, const std::string& sound,
                                       const std::string& suffix)
{
	struct Damage {
		const char* what;
		std::string bytes;
	} damages[] = {{"flipped inside", sound},
	               {"cut short", sound.substr(0, sound.size() - 10)},
	               {"check changed", sound},
	               {"garbage after", sound + k.member + "garbage!"}};
	damages[0].bytes[sound.size() / 2] ^= 0x10;
	damages[2].bytes[sound.size() - k.checkAt] ^= 0x01;
	for (const Damage& d : damages) {
		std::string name = std::string("bad-") + k.suffix + "-" + d.what;
		std::string archive = fDir / (name + "." + suffix + "." + k.suffix);
		samples::WriteFile(archive, d.bytes);
		// A flipped bit in a match's distance can point at equal bytes of this repetitive
		// text (the tar's times move them from run to run): no damage at all, as the
		// tool itself says.
		if (d.what == std::string("flipped inside") &&
		    samples::Run(
		        {"sh", "-c", std::string(k.tool) + " -d < \"$0\" > /dev/null 2>&1", archive}) == 0)
			continue;
		Archive a(suffix == "tar" ? k.format : Format::Any);
		a.SetPath(archive);
		std::string out = fDir / (name + "-" + suffix + "-out");
		EXPECT_NE(a.ExtractAll(out.c_str(), false), B_OK) << name << "." << suffix;
		EXPECT_FALSE(a.LastError().empty()) << name << "." << suffix;
		EXPECT_TRUE(samples::AllPaths(out).empty())
		    << name << "." << suffix << ": nothing is put in place";
	}
}

TEST_P(DecodedStreamsOf, DamageFailsWithNothingPutInPlace)
{
	const Compressor& k = GetParam();
	if (!Have(k.tool))
		GTEST_SKIP() << k.tool << " is not installed";
	ExpectDamageFails(k,
	                  samples::ReadFile(Make(std::string("x.tar.") + k.suffix,
	                                         std::string(k.tool) + " < \"$0\"")),
	                  "tar");
}

// Any other container in a stream (here a cpio) goes through the same decoder: read whole,
// its method the stream's, and damage anywhere fails.
TEST_P(DecodedStreamsOf, CpioInsideIsReadAndCheckedAsATarIs)
{
	const Compressor& k = GetParam();
	if (!Have(k.tool))
		GTEST_SKIP() << k.tool << " is not installed";
	std::string archive =
	    Make(std::string("x.cpio.") + k.suffix, std::string(k.tool) + " < \"$0\"", "x.cpio");
	EXPECT_EQ(SniffFile(archive.c_str()).inner, Kind::Cpio);
	Archive a(Format::Any);
	a.SetPath(archive);
	const Listing* listing;
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	EXPECT_EQ(listing->entries.size(), 4u);
	for (const Entry& e : listing->entries)
		EXPECT_EQ(e.method, StreamDecoder::MethodOf(SniffFile(archive.c_str()).outer)) << e.name;
	std::string out = fDir / "cpio-out";
	ASSERT_EQ(a.ExtractAll(out.c_str(), false), B_OK) << a.LastError();
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), samples::ReadTree(fDir / "in")), "");
	ExpectDamageFails(k, samples::ReadFile(archive), "cpio");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodedStreamsOf, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Compressor>& info) {
	                         return std::string(info.param.suffix);
                         });

// A small stream whose container ends early but which decodes on and on (zeros after its
// end) is a bomb, although nothing of the tail is written. (Deflate cannot pack more than
// about 1000 to 1, so zstd makes the bomb.) container: a shell line writing it, in in/.
static void ExpectEndlessTailRefused(const samples::TempDir& dir, const std::string& name,
                                     const std::string& container, Format format)
{
	std::string archive = dir / name;
	ASSERT_EQ(samples::Run({"sh", "-c",
	                        "{ cd \"$0/in\" && " + container +
	                            "; head -c 300M /dev/zero; } | zstd -q -1 -c > \"$1\"",
	                        dir.Path(), archive}),
	          0);
	ASSERT_LT(samples::ReadFile(archive).size(), size_t(1) << 20);
	Archive a(format);
	a.SetPath(archive);
	std::string out = dir / (name + "-out");
	EXPECT_NE(a.ExtractAll(out.c_str(), false), B_OK);
	EXPECT_NE(a.LastError().find("bomb"), std::string::npos) << a.LastError();
	EXPECT_EQ(a.LastFailure().reason, norpa::Reason::Bomb);
	// Folders are made as they come; the file waits for the stream to prove sound.
	EXPECT_FALSE(std::filesystem::exists(out + "/sub/small.txt"));
}

TEST_F(DecodedStreams, EndlessTailAfterTheTarIsRefused)
{
	if (!Have("zstd"))
		GTEST_SKIP() << "zstd is not installed";
	ExpectEndlessTailRefused(fDir, "tail.tar.zst", "tar -cf - sub/small.txt", Format::TarZst);
}

// The same bound holds for a cpio, whose stream libarchive no longer decodes itself.
TEST_F(DecodedStreams, EndlessTailAfterTheCpioIsRefused)
{
	if (!Have("zstd"))
		GTEST_SKIP() << "zstd is not installed";
	ExpectEndlessTailRefused(fDir, "tail.cpio.zst", "echo sub/small.txt | cpio -o -H newc --quiet",
	                         Format::Any);
}

// Identify sees what the sniffer decodes of a stream's head: the tar inside, for every kind
// whose first block fits in what it reads (bzip2's and the lz4 tool's 4 MiB blocks do not).
TEST_F(DecodedStreams, HeadsShowTheTarInside)
{
	struct Head {
		const char* command; // a shell line compressing $0
		Kind outer;
		bool known;
		const char* source = "small.tar";
	} heads[] = {{"gzip -c < \"$0\"", Kind::Gzip, true},
	             {"bzip2 -c < \"$0\"", Kind::Bzip2, false},
	             {"xz -c < \"$0\"", Kind::Xz, true},
	             {"xz -9 -c < \"$0\"", Kind::Xz, true},
	             {"zstd -q -c < \"$0\"", Kind::Zstd, true},
	             {"lz4 -q -c < \"$0\"", Kind::Lz4, true},
	             {"lz4 -q -c < \"$0\"", Kind::Lz4, false, "x.tar"}, // a 3 MiB block
	             {"lz4 -l -q -c < \"$0\"", Kind::Lz4, true, "x.tar"},
	             {"lzma -c < \"$0\"", Kind::Lzma, true},
	             {"gzip -c < \"$0\" | head -c 3000", Kind::Gzip, true},
	             {"xz -c < \"$0\" | head -c 3000", Kind::Xz, true},
	             {"lz4 -l -q -c < \"$0\" | head -c 3000", Kind::Lz4, true}};
	Make("small.tar", "tar -cf - -C \"${0%/*}/in\" sub");
	int tried = 0;
	for (const Head& h : heads) {
		if (!Have(h.command))
			continue;
		std::string archive = Make("head-" + std::to_string(tried++), h.command, h.source);
		int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
		ASSERT_GE(fd, 0);
		SniffResult sniff = Sniff([fd](off_t at, void* b, size_t n) { return pread(fd, b, n, at); },
		                          lseek(fd, 0, SEEK_END));
		close(fd);
		EXPECT_EQ(sniff.outer, h.outer) << h.command << " of " << h.source;
		EXPECT_EQ(sniff.innerKnown, h.known) << h.command << " of " << h.source;
		EXPECT_EQ(sniff.inner, h.known ? Kind::Tar : Kind::Unknown)
		    << h.command << " of " << h.source;
	}
	EXPECT_GE(tried, 5);
}

// An rpm in a stream (x.rpm.gz) is a container libarchive reads through its rpm filter and
// the payload's own stream: it lists and extracts as the rpm does.
TEST_F(DecodedStreams, RpmInAStreamIsReadAsTheRpm)
{
	std::string rpm = fDir / "x.rpm";
	samples::MakeSampleTree(fDir / "tree", false);
	if (!samples::MakeToolArchive("rpm-xz", fDir / "tree", rpm))
		GTEST_SKIP() << "rpmbuild is not installed";
	std::string archive = Make("x.rpm.gz", "gzip -c < \"$0\"", "x.rpm");
	EXPECT_EQ(SniffFile(archive.c_str()).inner, Kind::Rpm);
	auto names = [](const std::string& path, const std::string& out) {
		Archive a(Format::Any);
		a.SetPath(path);
		const Listing* listing;
		EXPECT_EQ(a.List(&listing), B_OK) << path << ": " << a.LastError();
		std::set<std::string> names;
		for (const Entry& e : listing->entries)
			names.insert(e.name);
		EXPECT_EQ(a.ExtractAll(out.c_str(), false), B_OK) << path << ": " << a.LastError();
		return names;
	};
	std::set<std::string> plain = names(rpm, fDir / "rpm-out");
	EXPECT_FALSE(plain.empty());
	EXPECT_EQ(names(archive, fDir / "rpm-gz-out"), plain);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(fDir / "rpm-gz-out"),
	                            samples::ReadTree(fDir / "rpm-out")),
	          "");
}

// xz's largest preset keeps a 64 MiB dictionary: its tar is still known as one (not read as
// a single file, or refused as a tar without a header).
TEST_F(DecodedStreams, TarXzOfTheLargestPresetIsReadAsATar)
{
	if (!Have("xz"))
		GTEST_SKIP() << "xz is not installed";
	Make("small.tar", "tar -cf - -C \"${0%/*}/in\" sub");
	std::string archive = Make("x9.tar.xz", "xz -9 -c < \"$0\"", "small.tar");
	EXPECT_TRUE(Archive::Recognises(Format::TarXz, SniffFile(archive.c_str())));
	Archive a(Format::Any);
	a.SetPath(archive);
	const Listing* listing;
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	EXPECT_EQ(listing->entries.size(), 3u);
}

// The reader and the decoding thread hand buffers back and forth; readers that stop at any
// point (a selection read, a failure) cancel the decoder while it runs ahead. Bounded.
TEST_F(DecodedStreams, ReadersStoppingAnywhereEndTheDecoderCleanly)
{
	std::string archive = Make("x.tar.gz", "gzip -c < \"$0\"");
	std::string tar = samples::ReadFile(fDir / "x.tar");
	std::mt19937 random(7);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	int rounds = 0;
	while (std::chrono::steady_clock::now() < deadline && rounds < 200) {
		StreamDecoder decoder(archive, norpa::Kind::Gzip);
		struct archive* a = archive_read_new();
		archive_read_support_format_raw(a);
		ASSERT_EQ(decoder.Open(a), ARCHIVE_OK);
		struct archive_entry* entry;
		ASSERT_EQ(archive_read_next_header(a, &entry), ARCHIVE_OK);
		size_t stopAt = rounds % 4 == 0 ? tar.size() : random() % tar.size();
		std::string got;
		char buffer[70000];
		while (got.size() < stopAt) {
			la_ssize_t n = archive_read_data(a, buffer, sizeof(buffer));
			ASSERT_GE(n, 0);
			if (n == 0)
				break;
			got.append(buffer, size_t(n));
		}
		archive_read_free(a);
		EXPECT_EQ(got.compare(0, got.size(), tar, 0, got.size()), 0);
		if (stopAt == tar.size()) {
			EXPECT_EQ(got.size(), tar.size());
			EXPECT_EQ(decoder.Finish(), B_OK);
		} else if (rounds % 2 == 1)
			decoder.Cancel();
		rounds++;
	}
	EXPECT_GT(rounds, 4);
}

// The files of a compressed tar wait under temporary names until the stream's checksum has
// matched, and are then put in place on several threads, a folder each: every file arrives,
// and of two entries of one name the later one wins, as it does in a plain tar.
TEST_F(DecodedStreams, HeldFilesArriveWholeAndInOrder)
{
	std::string tree = fDir / "many";
	for (int d = 0; d < 60; d++) {
		samples::MakeDirs(tree + "/d" + std::to_string(d));
		for (int f = 0; f < 5; f++)
			samples::WriteFile(tree + "/d" + std::to_string(d) + "/f" + std::to_string(f),
			                   Text(100 + size_t(d * f), uint32_t(d * 10 + f)));
	}
	samples::WriteFile(tree + "/d7/same.txt", "first\n");
	std::string again = fDir / "again";
	samples::MakeDirs(again + "/d7");
	samples::WriteFile(again + "/d7/same.txt", "second\n");
	std::string tar = fDir / "many.tar";
	ASSERT_EQ(0, samples::Run({"tar", "-cf", tar, "-C", tree, "."}));
	ASSERT_EQ(0, samples::Run({"tar", "-rf", tar, "-C", again, "./d7/same.txt"}));
	ASSERT_EQ(0, samples::Run({"gzip", tar}));
	auto expected = samples::ReadTree(tree);
	expected["d7/same.txt"] = "F second\n";
	for (int round = 0; round < 3; round++) {
		std::string out = fDir / ("out" + std::to_string(round));
		Archive a(Format::TarGz);
		a.SetPath(tar + ".gz");
		ASSERT_EQ(a.ExtractAll(out.c_str(), false), B_OK) << a.LastError();
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), expected), "");
	}
}
