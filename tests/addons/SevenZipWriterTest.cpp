// Our own 7z writer against the real 7z program and our reader, and its threaded LZMA2
// encoder on its own: blocks joined into one stream, cancels at any point, many saves.
#include <gtest/gtest.h>

#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "Archive.h"
#include "Lzma2Blocks.h"
#include "Samples.h"
#include "SevenZipWriter.h"

using namespace norpa;

namespace
{

// Spaces and letters outside ASCII make the writer, the 7z program and the reader agree on how a
// password is encoded, not only on its bytes in plain ASCII.
const char kPassword[] = "sésame 秘密 42";

// The same size and seed give the same text, so a test can call this again for the expected
// contents instead of keeping them. Size 0 gives an empty string.
std::string Text(size_t size, uint32_t seed)
{
	std::string text;
	uint32_t x = seed;
	while (text.size() < size) {
		x = x * 1103515245 + 12345;
		// Only the top ten bits are used, so the row number runs from 0 to 1023 and the rest of
		// each row repeats, which is what makes the text pack well.
		text += "row " + std::to_string(x >> 22) + " of a file that packs\n";
	}
	// The loop stops at or past the size, so the last row is usually cut in the middle.
	text.resize(size);
	return text;
}

// The seed is a copy that serves as the generator's state. Each byte is bits 16 to 23 of a new
// state, so the result is repeatable yet has nothing for LZMA to find.
std::string Noise(size_t size, uint32_t seed)
{
	std::string noise(size, '\0');
	for (char& c : noise)
		c = char((seed = seed * 1103515245u + 12345u) >> 16);
	return noise;
}

// Decodes a raw LZMA2 stream with liblzma, as a 7z reader would.
bool RawDecode(const std::string& packed, uint8_t property, std::string* out)
{
	// A raw stream has no header that names its dictionary, so the size must be worked out from
	// the property byte. The low bit picks 2 or 3 as the factor and the other bits the shift: 8
	// gives 2 << 15, which is 65536, and 9 gives 3 << 15, which is 98304. The formula fits 32 bits
	// for properties 0 to 39.
	lzma_options_lzma options = {};
	options.dict_size = uint32_t(2 | (property & 1)) << (property / 2 + 11);
	// liblzma reads the filters up to the LZMA_VLI_UNKNOWN entry, so the array must end with it.
	lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
	lzma_stream strm = LZMA_STREAM_INIT;
	if (lzma_raw_decoder(&strm, filters) != LZMA_OK)
		return false;
	std::vector<uint8_t> buffer(1 << 20);
	strm.next_in = reinterpret_cast<const uint8_t*>(packed.data());
	strm.avail_in = packed.size();
	lzma_ret r;
	do {
		strm.next_out = buffer.data();
		strm.avail_out = buffer.size();
		// All the input is there from the start, hence LZMA_FINISH on every call. A stream cut
		// short ends the loop with an error code, not with LZMA_STREAM_END.
		r = lzma_code(&strm, LZMA_FINISH);
		// Appended before the result is looked at, because the call that returns LZMA_STREAM_END
		// can also have written output.
		out->append(reinterpret_cast<char*>(buffer.data()), buffer.size() - strm.avail_out);
	} while (r == LZMA_OK);
	// The decoder stops at the first end marker. If a block in the middle carried one, the blocks
	// after it would be left in avail_in, so the leftover input has to count as a failure.
	bool whole = r == LZMA_STREAM_END && strm.avail_in == 0;
	lzma_end(&strm);
	return whole;
}

// The tree every save here writes: the sample tree with its link, empty file and folder,
// Japanese and long names, and a file over several blocks.
std::string MakeTree(const samples::TempDir& dir)
{
	// The tree gets a folder of its own, so archives and output folders made beside it in dir
	// never become part of what is saved.
	std::string tree = dir / "tree";
	samples::MakeSampleTree(tree, true);
	std::string longName;
	// Twenty times four characters of three UTF-8 bytes is 240 bytes, 244 with ".txt", just under
	// the 255 bytes that common file systems allow for a name.
	for (int i = 0; i < 20; i++)
		longName += "長い名前";
	samples::MakeDirs(tree + "/深い/フォルダ/の/中");
	samples::WriteFile(tree + "/深い/フォルダ/の/中/" + longName + ".txt", "奥\n");
	// 3 MiB is twelve times the 256 KiB block of Small(). The cancel test also relies on this size
	// for its marks.
	samples::WriteFile(tree + "/深い/big.csv", Text(3u << 20, 5));
	return tree;
}

std::vector<FreezeItem> ItemsOf(const std::string& tree)
{
	std::vector<FreezeItem> items;
	for (const std::string& name : samples::AllPaths(tree)) {
		FreezeItem item;
		item.name = name;
		item.path = tree + "/" + name;
		// lstat, not stat, so that the sample tree's symbolic link is described as a link and not
		// as its target.
		EXPECT_EQ(lstat(item.path.c_str(), &item.st), 0);
		items.push_back(item);
	}
	return items;
}

// Small blocks on four threads: a few MB take many blocks.
Lzma2Settings Small()
{
	Lzma2Settings s;
	s.blockSize = 256 * 1024;
	s.dictionary = 256 * 1024;
	s.threads = 4;
	return s;
}

// Cancels once the bytes done pass a mark.
class CancelAt : public WorkReport
{
public:
	// A mark of 0 cancels from the first look, since fBytes starts at 0; UINT64_MAX in effect
	// never cancels.
	explicit CancelAt(uint64_t mark) : fMark(mark) {}
	void SetTotals(uint64_t, uint64_t) override {}
	void SetArchiveSize(uint64_t) override {}
	void SetDone(uint64_t, uint64_t bytes) override { fBytes = bytes; }
	void SetArchiveRead(uint64_t) override {}
	void SetEntry(const char*) override {}
	bool Canceled() const override { return fBytes >= fMark; }

private:
	uint64_t fMark;
	// Not atomic, so SetDone and Canceled must not run on two threads at once.
	uint64_t fBytes = 0;
};

// The label ends up in the test's name, where gtest takes only letters, digits and underscores,
// and each must be unique.
struct Mode {
	const char* label;
	bool encrypted;
};

class SevenZipWriter : public testing::TestWithParam<Mode>
{
};

std::string ModeName(const testing::TestParamInfo<Mode>& info)
{
	return info.param.label;
}

} // namespace

TEST(Lzma2Blocks, BlocksJoinIntoOneStreamThatDecodes)
{
	// Half of each input is text and half noise. With 131072 bytes the halves fall exactly on the
	// blocks: the first is all text, the second all noise. The empty case never calls Write, so
	// Finish alone must produce a stream that decodes.
	struct {
		const char* label;
		size_t size;
		size_t block;
		int threads;
	} cases[] = {{"nothing", 0, 65536, 4},
	             {"under a block", 1000, 65536, 4},
	             {"exactly two blocks", 131072, 65536, 3},
	             {"many blocks", 3u << 20, 65536, 4},
	             {"one thread", 1u << 20, 65536, 1},
	             {"more threads than blocks", 200000, 65536, 8}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		// Text, then noise that does not pack (stored chunks).
		std::string input = Text(c.size / 2, 3) + Noise(c.size - c.size / 2, 9);
		Lzma2Settings s;
		s.blockSize = c.block;
		s.dictionary = 65536;
		s.threads = c.threads;
		std::string packed;
		Lzma2Blocks encoder(s, [&](const unsigned char* data, size_t size) {
			packed.append(reinterpret_cast<const char*>(data), size);
			return true;
		});
		// In uneven pieces, as files come.
		for (size_t at = 0; at < input.size();) {
			// The pieces depend only on the position: 1 byte at 0, then 7920 at 1, then 26400 at
			// 7921. The added 1 keeps a piece from being empty, which would loop forever.
			size_t n = std::min<size_t>(input.size() - at, 1 + (at * 7919) % 100000);
			ASSERT_TRUE(encoder.Write(input.data() + at, n));
			at += n;
		}
		ASSERT_TRUE(encoder.Finish()) << encoder.Error();
		EXPECT_EQ(encoder.BytesIn(), input.size());
		EXPECT_EQ(encoder.BytesOut(), packed.size());
		std::string decoded;
		ASSERT_TRUE(RawDecode(packed, encoder.Property(), &decoded));
		// Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
		EXPECT_TRUE(decoded == input);
	}
}

TEST(Lzma2Blocks, AFailingSinkStopsEveryThread)
{
	Lzma2Settings s;
	s.blockSize = 65536;
	s.dictionary = 65536;
	s.threads = 4;
	int calls = 0;
	// Accepts two calls and refuses the third. The count of exactly 3 at the end therefore shows
	// that the sink is not called again after it has refused. The counter is a plain int, so calls
	// to the sink must not overlap.
	Lzma2Blocks encoder(s, [&](const unsigned char*, size_t) { return ++calls < 3; });
	std::string input = Text(4u << 20, 1);
	bool ok = true;
	for (size_t at = 0; ok && at < input.size(); at += 100000)
		ok = encoder.Write(input.data() + at, std::min<size_t>(100000, input.size() - at));
	// The failure may surface in a Write or only in Finish, as the threads work behind the caller.
	// Either passes; after a refused Write, Finish is not called at all.
	EXPECT_FALSE(ok && encoder.Finish());
	EXPECT_FALSE(encoder.Error().empty());
	EXPECT_EQ(calls, 3);
}

TEST_P(SevenZipWriter, TheToolTestsAndExtractsWhatWeWrite)
{
	const Mode& m = GetParam();
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string archive = dir / "out.7z";
	Secret password;
	password.Set(kPassword, strlen(kPassword));
	std::string error;
	ASSERT_EQ(FreezeSevenZip(archive, ItemsOf(tree), &error, nullptr,
	                         m.encrypted ? &password : nullptr, Small()),
	          B_OK)
	    << error;
	// Run uses no shell, so the password's spaces need no quoting. A plain archive gets a bare -p.
	const std::string p = std::string("-p") + (m.encrypted ? kPassword : "");
	EXPECT_EQ(samples::Run({"7z", "t", "-bd", p, archive}), 0);
	std::string out = dir / "tool";
	samples::MakeDirs(out);
	ASSERT_EQ(samples::Run({"7z", "x", "-bd", "-y", p, "-o" + out, archive}), 0);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), samples::ReadTree(tree)), "");
	// Modes and times too (p7zip sets them from the attributes' Unix half).
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out, true), samples::ReadTree(tree, true)), "");

	// Our reader (the window's way: through the reader process) takes it back.
	Archive ours(Format::SevenZip);
	ours.SetPath(archive);
	int asked = 0;
	// Counts the questions and answers false once a password was called wrong, so a rejected
	// password is not offered as good a second time.
	ours.SetPasswordAsker([&](const std::string&, bool wasWrong, Secret* answer) {
		asked++;
		answer->Set(kPassword, strlen(kPassword));
		return !wasWrong;
	});
	std::string back = dir / "ours";
	samples::MakeDirs(back);
	EXPECT_EQ(ours.ExtractAll(back.c_str(), false), B_OK) << ours.LastError();
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(back, true), samples::ReadTree(tree, true)), "");
	EXPECT_EQ(asked, m.encrypted ? 1 : 0);

	const std::string bytes = samples::ReadFile(archive);
	const std::string name = "big.csv";
	std::string wide;
	// 7z keeps names as UTF-16LE, where an ASCII letter is followed by a zero byte. The search
	// below needs that form as well as the plain one.
	for (char c : name)
		wide += std::string(1, c) + '\0';
	if (!m.encrypted)
		return;
	// Without the password nothing shows: not the names, not a listing.
	EXPECT_EQ(bytes.find(wide), std::string::npos);
	EXPECT_EQ(bytes.find(name), std::string::npos);
	std::string listing;
	EXPECT_NE(samples::Run({"7z", "l", "-bd", archive}, "", &listing), 0) << listing;
	EXPECT_EQ(listing.find(name), std::string::npos) << listing;
	EXPECT_NE(samples::Run({"7z", "t", "-bd", "-pnot it", archive}), 0);
	listing.clear();
	// The counterpart of the checks above: with the password the name is listed, so its absence
	// before was not just 7z leaving names out.
	EXPECT_EQ(samples::Run({"7z", "l", "-bd", p, archive}, "", &listing), 0);
	EXPECT_NE(listing.find(name), std::string::npos) << listing;
}

// A save cancelled anywhere answers B_CANCELED and leaves the old archive as it was, and its
// threads gone (the TSan run of this test sees them end).
TEST_P(SevenZipWriter, ACancelAnywhereLeavesTheOldArchive)
{
	const Mode& m = GetParam();
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string archive = dir / "old.7z";
	Secret password;
	password.Set(kPassword, strlen(kPassword));
	std::vector<FreezeItem> items = ItemsOf(tree);
	std::string error;
	// The old archive holds just the first item, so a full save that slipped through would change
	// its bytes.
	ASSERT_EQ(FreezeSevenZip(archive, {items[0]}, &error, nullptr,
	                         m.encrypted ? &password : nullptr, Small()),
	          B_OK)
	    << error;
	const std::string before = samples::ReadFile(archive);
	// Counted with the old archive in place, so a temporary file left by a cancelled save would
	// raise the number.
	const size_t paths = samples::AllPaths(dir.Path()).size();
	std::mt19937 random(24);
	for (int round = 0; round < 12; round++) {
		// Marks stay below 3 MiB, the size of big.csv alone, so a save of the whole tree passes
		// every one of them. The fixed seed gives the same marks on each run.
		uint64_t mark = random() % (3u << 20);
		CancelAt report(mark);
		error.clear();
		EXPECT_EQ(FreezeSevenZip(archive, items, &error, &report, m.encrypted ? &password : nullptr,
		                         Small()),
		          B_CANCELED)
		    << "cancelled at " << mark << ": " << error;
		EXPECT_TRUE(samples::ReadFile(archive) == before);
		EXPECT_EQ(samples::AllPaths(dir.Path()).size(), paths) << "a file was left beside it";
	}
}

// Many small saves into one archive, each adding a file to what the last one wrote, some
// cancelled: every one that finished holds all the files added so far.
TEST_P(SevenZipWriter, ManySmallSavesAccumulate)
{
	const Mode& m = GetParam();
	samples::TempDir dir;
	std::string archive = dir / "many.7z";
	samples::MakeDirs(dir / "in");
	Secret password;
	password.Set(kPassword, strlen(kPassword));
	std::mt19937 random(7);
	std::map<std::string, std::string> want;
	for (int i = 0; i < 24; i++) {
		std::string name = "f" + std::to_string(i) + ".txt";
		std::string data = Text(random() % 300000, uint32_t(i));
		samples::WriteFile(dir / ("in/" + name), data);
		FreezeItem item;
		item.name = name;
		item.path = dir / ("in/" + name);
		ASSERT_EQ(lstat(item.path.c_str(), &item.st), 0);
		// An empty file is never cancelled: it has no bytes to pass a mark with, and the next line
		// would divide by its size of zero.
		const bool cancel = random() % 3 == 0 && !data.empty();
		// The mark is below the file's size, so saving the file must reach it.
		CancelAt report(cancel ? random() % data.size() : UINT64_MAX);
		std::string error;
		Lzma2Settings s = Small();
		// Blocks of 16, 32, 64 or 128 KiB, changing from save to save, while the dictionary stays
		// at 256 KiB.
		s.blockSize = 16384 << (random() % 4);
		status_t status =
		    FreezeSevenZip(archive, {item}, &error, &report, m.encrypted ? &password : nullptr, s);
		ASSERT_EQ(status, cancel ? B_CANCELED : B_OK) << error;
		// A cancelled file is left out of want, so the comparison at the end also fails if a
		// cancelled save got its file into the archive.
		if (!cancel)
			want[name] = "F " + data;
	}
	Archive ours(Format::SevenZip);
	ours.SetPath(archive);
	ours.SetPasswordAsker([&](const std::string&, bool wasWrong, Secret* answer) {
		answer->Set(kPassword, strlen(kPassword));
		return !wasWrong;
	});
	std::string back = dir / "back";
	samples::MakeDirs(back);
	ASSERT_EQ(ours.ExtractAll(back.c_str(), false), B_OK) << ours.LastError();
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(back), want), "");
	EXPECT_EQ(samples::Run(
	              {"7z", "t", "-bd", std::string("-p") + (m.encrypted ? kPassword : ""), archive}),
	          0);
}

// An encrypted archive saved into with another password is refused whole.
TEST(SevenZipWriterOld, AnotherPasswordIsRefusedAndTheArchiveStays)
{
	samples::TempDir dir;
	samples::WriteFile(dir / "a.txt", "a\n");
	FreezeItem item;
	item.name = "a.txt";
	item.path = dir / "a.txt";
	ASSERT_EQ(lstat(item.path.c_str(), &item.st), 0);
	std::string archive = dir / "x.7z", error;
	Secret first, second;
	first.Set("one", 3);
	second.Set("two", 3);
	ASSERT_EQ(FreezeSevenZip(archive, {item}, &error, nullptr, &first), B_OK) << error;
	const std::string before = samples::ReadFile(archive);
	// Only the name in the archive changes; path and st still describe a.txt, which is enough for
	// a save that must be refused.
	item.name = "b.txt";
	EXPECT_EQ(FreezeSevenZip(archive, {item}, &error, nullptr, &second), B_NOT_ALLOWED);
	EXPECT_NE(error.find("another password"), std::string::npos) << error;
	// Giving no password at all is refused like a wrong one, so new files are not added in the
	// clear to an encrypted archive.
	EXPECT_EQ(FreezeSevenZip(archive, {item}, &error, nullptr, nullptr), B_NOT_ALLOWED);
	EXPECT_TRUE(samples::ReadFile(archive) == before);
}

// An old entry replaced by a new file of its name: the others stay, in the new folder.
TEST_P(SevenZipWriter, ANewFileReplacesTheOldEntryOfItsName)
{
	const Mode& m = GetParam();
	samples::TempDir dir;
	samples::WriteFile(dir / "a.txt", "old a\n");
	samples::WriteFile(dir / "b.txt", Text(100000, 2));
	// Runs lstat at each call, so asking for a.txt again after it is rewritten picks up its new
	// state.
	auto item = [&](const std::string& name) {
		FreezeItem i;
		i.name = name;
		i.path = dir / name;
		EXPECT_EQ(lstat(i.path.c_str(), &i.st), 0);
		return i;
	};
	Secret password;
	password.Set(kPassword, strlen(kPassword));
	const Secret* p = m.encrypted ? &password : nullptr;
	std::string archive = dir / "x.7z", error;
	ASSERT_EQ(FreezeSevenZip(archive, {item("a.txt"), item("b.txt")}, &error, nullptr, p, Small()),
	          B_OK)
	    << error;
	// As long as the old contents, six bytes, so sizes alone would not show which version was
	// kept.
	samples::WriteFile(dir / "a.txt", "new a\n");
	// Only a.txt is handed in, so b.txt can reach the new archive only from the old one.
	ASSERT_EQ(FreezeSevenZip(archive, {item("a.txt")}, &error, nullptr, p, Small()), B_OK) << error;
	std::string out = dir / "out";
	samples::MakeDirs(out);
	ASSERT_EQ(samples::Run({"7z", "x", "-bd", std::string("-p") + (m.encrypted ? kPassword : ""),
	                        "-o" + out, archive}),
	          0);
	EXPECT_EQ(samples::ReadTree(out),
	          (std::map<std::string, std::string>{{"a.txt", "F new a\n"},
	                                              {"b.txt", "F " + Text(100000, 2)}}));
}

INSTANTIATE_TEST_SUITE_P(All, SevenZipWriter,
                         testing::Values(Mode{"plain", false}, Mode{"encrypted", true}), ModeName);

// A save into an archive counts only the new files as its bytes done; the old entries it
// copies show as the old archive read, so the bar never passes its end.
TEST(SevenZipWriterProgress, OldEntriesCountAsTheArchiveRead)
{
	class Watch : public WorkReport
	{
	public:
		void SetTotals(uint64_t entries, uint64_t bytes) override
		{
			totalEntries = entries;
			totalBytes = bytes;
		}
		void SetArchiveSize(uint64_t) override {}
		void SetDone(uint64_t entries, uint64_t bytes) override
		{
			// Keeps the highest values seen, so a count that ran past its total and then fell back
			// would still fail the test.
			doneEntries = std::max(doneEntries, entries);
			doneBytes = std::max(doneBytes, bytes);
		}
		void SetArchiveRead(uint64_t bytes) override { archiveRead = bytes; }
		void SetEntry(const char*) override {}
		bool Canceled() const override { return false; }
		uint64_t totalEntries = 0, totalBytes = 0, doneEntries = 0, doneBytes = 0, archiveRead = 0;
	};
	samples::TempDir dir;
	// The sizes are far apart so that a mix-up shows: old bytes counted as done would give 501000
	// instead of 1000.
	samples::WriteFile(dir / "old.txt", Text(500000, 4));
	samples::WriteFile(dir / "new.txt", Text(1000, 5));
	auto item = [&](const std::string& name) {
		FreezeItem i;
		i.name = name;
		i.path = dir / name;
		EXPECT_EQ(lstat(i.path.c_str(), &i.st), 0);
		return i;
	};
	std::string archive = dir / "p.7z", error;
	ASSERT_EQ(FreezeSevenZip(archive, {item("old.txt")}, &error), B_OK) << error;
	Watch watch;
	ASSERT_EQ(FreezeSevenZip(archive, {item("new.txt")}, &error, &watch), B_OK) << error;
	EXPECT_EQ(watch.totalEntries, 1u);
	EXPECT_EQ(watch.totalBytes, 1000u);
	EXPECT_EQ(watch.doneEntries, 1u);
	EXPECT_EQ(watch.doneBytes, 1000u);
	// The old entry counts by its unpacked size, 500000, and not by the smaller number of bytes it
	// takes in the archive.
	EXPECT_EQ(watch.archiveRead, 500000u);
}
