// Saving on every core: what the threads write reads back whole with the real tools, a
// large file in many blocks among empty files and Japanese names; a cancel at any point
// leaves the old archive and no thread behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "Archive.h"
#include "ParallelDeflate.h"
#include "Samples.h"

using namespace norpa;

namespace
{

// Bytes that deflate several times over but not to nothing: words with noise between them.
std::string Compressible(size_t length, uint32_t seed)
{
	static const char* kWords[] = {"archive ", "deflate ", "block ", "stream ", "core ", "名前 "};
	std::mt19937 random(seed);
	std::string out;
	out.reserve(length + 16);
	while (out.size() < length) {
		out += kWords[random() % 6];
		if (random() % 4 == 0)
			out += char(random() & 0xff);
	}
	out.resize(length);
	return out;
}

// The tree: a file of four and a half blocks and one of exactly two, random bytes that do
// not deflate, empty files, Japanese names, a symbolic link.
void MakeTree(const std::string& root)
{
	const size_t block = DeflateWorkers::kBlockBytes;
	samples::MakeDirs(root + "/大きい/空のフォルダ");
	samples::MakeDirs(root + "/small");
	samples::WriteFile(root + "/大きい/ファイル.bin", Compressible(block * 4 + block / 2, 1));
	samples::WriteFile(root + "/two blocks.txt", Compressible(block * 2, 2));
	std::mt19937 random(3);
	std::string noise(block + 1000, '\0');
	for (char& c : noise)
		c = char(random());
	samples::WriteFile(root + "/noise.bin", noise);
	samples::WriteFile(root + "/空.txt", "");
	samples::WriteFile(root + "/大きい/empty", "");
	for (int i = 0; i < 40; i++)
		samples::WriteFile(root + "/small/日本語 " + std::to_string(i) + ".txt",
		                   Compressible(size_t(i) * 97, uint32_t(10 + i)), i % 3 ? 0644 : 0755);
	ASSERT_EQ(symlink("大きい/ファイル.bin", (root + "/link").c_str()), 0);
}

std::vector<std::string> TopOf(const std::string& root)
{
	std::vector<std::string> top;
	if (DIR* d = opendir(root.c_str())) {
		while (struct dirent* de = readdir(d))
			if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
				top.push_back(root + "/" + de->d_name);
		closedir(d);
	}
	std::sort(top.begin(), top.end());
	return top;
}

status_t Save(Format format, const std::string& root, const std::string& path,
              WorkReport* report = nullptr, std::vector<std::string> top = {})
{
	if (top.empty())
		top = TopOf(root);
	std::vector<const char*> paths;
	for (const std::string& p : top)
		paths.push_back(p.c_str());
	Archive archive(format);
	archive.SetPath(path);
	archive.SetReport(report);
	archive.SetNewPasswordAsker([](const std::string&, Secret* out) {
		out->Set("pw", 2);
		return true;
	});
	return archive.Freeze(paths, root.c_str(), false);
}

// The threads of this process.
int Threads()
{
	int n = 0;
	if (DIR* d = opendir("/proc/self/task")) {
		while (struct dirent* de = readdir(d))
			n += de->d_name[0] != '.';
		closedir(d);
	}
	return n;
}

// Cancels once the save has read at least cancelAt bytes (asked on the save's thread).
class CancelAt : public WorkReport
{
public:
	explicit CancelAt(uint64_t cancelAt) : fCancelAt(cancelAt) {}
	void SetTotals(uint64_t, uint64_t) override {}
	void SetArchiveSize(uint64_t) override {}
	void SetDone(uint64_t, uint64_t bytes) override { fBytes = bytes; }
	void SetArchiveRead(uint64_t) override {}
	void SetEntry(const char*) override {}
	bool Canceled() const override { return fBytes >= fCancelAt; }
	uint64_t Bytes() const { return fBytes; }

private:
	uint64_t fCancelAt;
	uint64_t fBytes = 0;
};

struct ToolCase {
	const char* kind;
	Format format;
	std::vector<std::vector<std::string>> checks; // "ARCHIVE" stands for the file
	std::vector<std::string> extract;             // into "DEST"
};

const ToolCase kCases[] = {
    {"zip",
     Format::Zip,
     {{"unzip", "-tq", "ARCHIVE"}, {"7z", "t", "ARCHIVE"}},
     {"bsdtar", "-xf", "ARCHIVE", "-C", "DEST"}},
    {"aes.zip",
     Format::ZipAes,
     {{"7z", "t", "-ppw", "ARCHIVE"}},
     {"7z", "x", "-ppw", "-oDEST", "ARCHIVE"}},
    {"tar.gz",
     Format::TarGz,
     {{"gzip", "-t", "ARCHIVE"}, {"pigz", "-t", "ARCHIVE"}},
     {"bsdtar", "-xf", "ARCHIVE", "-C", "DEST"}},
    {"tar.xz", Format::TarXz, {{"xz", "-t", "ARCHIVE"}}, {"bsdtar", "-xf", "ARCHIVE", "-C", "DEST"}},
    {"tar.zst",
     Format::TarZst,
     {{"zstd", "-tq", "ARCHIVE"}},
     {"bsdtar", "-xf", "ARCHIVE", "-C", "DEST"}},
};

std::vector<std::string> Filled(std::vector<std::string> argv, const std::string& archive,
                                const std::string& dest)
{
	for (std::string& a : argv) {
		size_t at;
		if ((at = a.find("ARCHIVE")) != std::string::npos)
			a.replace(at, 7, archive);
		if ((at = a.find("DEST")) != std::string::npos)
			a.replace(at, 4, dest);
	}
	return argv;
}

class ToolsRead : public testing::TestWithParam<ToolCase>
{
};

std::string CaseName(const testing::TestParamInfo<ToolCase>& info)
{
	std::string n = info.param.kind;
	std::replace(n.begin(), n.end(), '.', '_');
	return n;
}

// Tools that are not there are a failure: scripts/setup installs every one.
TEST_P(ToolsRead, WhatTheThreadsWroteByteForByte)
{
	const ToolCase& c = GetParam();
	samples::TempDir dir;
	const std::string root = dir / "tree", archive = dir / (std::string("saved.") + c.kind);
	MakeTree(root);
	const int threads = Threads();
	ASSERT_EQ(Save(c.format, root, archive), B_OK);
	EXPECT_EQ(Threads(), threads);
	for (const auto& check : c.checks)
		EXPECT_EQ(samples::Run(Filled(check, archive, "")), 0) << check[0] << " " << check[1];
	const std::string dest = dir / "out";
	samples::MakeDirs(dest);
	ASSERT_EQ(samples::Run(Filled(c.extract, archive, dest)), 0);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(root), samples::ReadTree(dest)), "");
}

// The most threads this process had while the save reported its progress.
class ThreadWatch : public CancelAt
{
public:
	ThreadWatch() : CancelAt(UINT64_MAX) {}
	void SetDone(uint64_t entries, uint64_t bytes) override
	{
		CancelAt::SetDone(entries, bytes);
		fMost = std::max(fMost, Threads());
	}
	int Most() const { return fMost; }

private:
	int fMost = 0;
};

// Each writer compresses on more than the save's own thread where it may run on more cores.
TEST_P(ToolsRead, TheSaveRunsOnMoreThanOneThread)
{
	if (UsableCores() < 2)
		GTEST_SKIP() << "one core";
	const ToolCase& c = GetParam();
	samples::TempDir dir;
	const std::string root = dir / "tree", archive = dir / (std::string("saved.") + c.kind);
	MakeTree(root);
	const int threads = Threads();
	ThreadWatch watch;
	ASSERT_EQ(Save(c.format, root, archive, &watch), B_OK);
	EXPECT_GT(watch.Most(), threads);
	EXPECT_EQ(Threads(), threads);
}

INSTANTIATE_TEST_SUITE_P(All, ToolsRead, testing::ValuesIn(kCases), CaseName);

// libzip writes an existing zip's entries in their old order: a replaced file keeps its
// place, and the threads must deflate in that order.
TEST(ParallelZip, ReplacedFilesKeepTheirPlaceAndTheirData)
{
	for (Format format : {Format::Zip, Format::ZipAes}) {
		samples::TempDir dir;
		const std::string root = dir / "tree", archive = dir / "saved.zip";
		const size_t block = DeflateWorkers::kBlockBytes;
		samples::MakeDirs(root);
		samples::WriteFile(root + "/a", Compressible(block * 3, 4));
		samples::WriteFile(root + "/b", Compressible(100, 5));
		samples::WriteFile(root + "/c", Compressible(block + 1, 6));
		ASSERT_EQ(Save(format, root, archive), B_OK);
		samples::WriteFile(root + "/c", Compressible(block * 2 + 7, 7));
		samples::WriteFile(root + "/d", Compressible(block / 2, 8));
		ASSERT_EQ(Save(format, root, archive, nullptr, {root + "/d", root + "/c"}), B_OK);
		EXPECT_EQ(samples::Run({"7z", "t", "-ppw", archive}), 0);
		const std::string dest = dir / "out";
		samples::MakeDirs(dest);
		ASSERT_EQ(samples::Run({"7z", "x", "-ppw", "-o" + dest, archive}), 0);
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(root), samples::ReadTree(dest)), "");
	}
}

// A cancel in the middle: the old archive as it was, nothing beside it, no thread left.
TEST(ParallelSave, CancelledMidwayKeepsTheOldArchiveAndNoThreads)
{
	for (const ToolCase& c : kCases) {
		samples::TempDir dir;
		const std::string root = dir / "tree", archive = dir / "saved";
		MakeTree(root);
		samples::MakeDirs(dir / "old");
		samples::WriteFile(dir / "old/kept.txt", "the old archive");
		ASSERT_EQ(Save(c.format, dir / "old", archive), B_OK) << c.kind;
		const std::string old = samples::ReadFile(archive);
		const int threads = Threads();
		CancelAt report(DeflateWorkers::kBlockBytes * 2);
		EXPECT_EQ(Save(c.format, root, archive, &report), B_CANCELED) << c.kind;
		EXPECT_LT(report.Bytes(), DeflateWorkers::kBlockBytes * 8) << c.kind;
		EXPECT_EQ(Threads(), threads) << c.kind;
		EXPECT_TRUE(samples::ReadFile(archive) == old) << c.kind;
		for (const std::string& p : samples::AllPaths(dir.Path()))
			EXPECT_TRUE(p.rfind("tree", 0) == 0 || p.rfind("old", 0) == 0 || p == "saved")
			    << c.kind << ": " << p;
	}
}

// Many saves, each cancelled at a point of its own or let through: every one ends as it
// should and leaves no thread; the whole ones read back.
TEST(ParallelSave, StressOfCancelsAtRandomPoints)
{
	samples::TempDir dir;
	const std::string root = dir / "tree";
	MakeTree(root);
	const uint64_t total = DeflateWorkers::kBlockBytes * 8 + 20000;
	std::mt19937 random(27);
	const int threads = Threads();
	int whole = 0, cancelled = 0;
	for (int round = 0; round < 15; round++) {
		const ToolCase& c = kCases[round % (sizeof(kCases) / sizeof(kCases[0]))];
		const std::string archive = dir / (std::to_string(round) + "." + c.kind);
		uint64_t at = random() % (total + total / 4);
		CancelAt report(at);
		status_t status = Save(c.format, root, archive, &report);
		ASSERT_TRUE(status == B_OK || status == B_CANCELED) << c.kind << " at " << at;
		ASSERT_EQ(Threads(), threads);
		if (status == B_CANCELED) {
			cancelled++;
			EXPECT_NE(access(archive.c_str(), F_OK), 0) << c.kind << " at " << at;
			continue;
		}
		whole++;
		for (const auto& check : c.checks)
			EXPECT_EQ(samples::Run(Filled(check, archive, "")), 0) << c.kind;
		unlink(archive.c_str());
	}
	EXPECT_GT(whole, 0);
	EXPECT_GT(cancelled, 0);
}

// The gzip stream alone, written in pieces of every size: one member that zlib and gzip read.
TEST(ParallelGzip, PiecesOfAnySizeMakeOneMember)
{
	const std::string data = Compressible(DeflateWorkers::kBlockBytes * 3 + 12345, 9);
	for (int threads : {1, 3, 8}) {
		std::string out;
		ParallelGzip gzip(6, threads, [&](const void* p, size_t n) {
			out.append(static_cast<const char*>(p), n);
			return true;
		});
		std::mt19937 pieces{uint32_t(threads)};
		for (size_t at = 0; at < data.size();) {
			size_t n = std::min<size_t>(data.size() - at, pieces() % 300000);
			ASSERT_TRUE(gzip.Write(data.data() + at, n));
			at += n;
		}
		ASSERT_TRUE(gzip.Finish());
		samples::TempDir dir;
		samples::WriteFile(dir / "x.gz", out);
		std::string back;
		ASSERT_EQ(samples::Run({"gzip", "-dc", dir / "x.gz"}, "", &back), 0);
		EXPECT_TRUE(back == data) << threads << " threads";
	}
	// A failed write stops it.
	int writes = 0;
	ParallelGzip failing(6, 2, [&](const void*, size_t) { return ++writes < 3; });
	bool ok = true;
	for (int i = 0; i < 12 && ok; i++)
		ok = failing.Write(data.data(), DeflateWorkers::kBlockBytes);
	EXPECT_FALSE(ok && failing.Finish());
}

} // namespace
