// The reader process: real faults acted out by a build of it that misbehaves on purpose,
// what the kernel lets it reach, a quiet but honest decode, and many readers at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "Archive.h"
#include "Samples.h"
#include "WorkerClient.h"

using samples::TempDir;

namespace
{

// Points the archivers at the misbehaving reader for one test.
class FaultyReader
{
public:
	explicit FaultyReader(const char* fault)
	{
		norpa::SetWorkerPath(NORPA_FAULT_WORKER);
		setenv("NORPA_WORKER_FAULT", fault, 1);
	}
	~FaultyReader()
	{
		unsetenv("NORPA_WORKER_FAULT");
		norpa::SetWorkerPath("");
	}
};

std::string MakeZip(const TempDir& dir)
{
	samples::MakeSampleTree(dir / "tree", false);
	std::string zip = dir / "sample.zip";
	EXPECT_TRUE(samples::MakeToolArchive("zip", dir / "tree", zip));
	return zip;
}

norpa::Limits QuickLimits()
{
	norpa::Limits limits;
	limits.stallMillis = 1000;
	limits.workerMemory = 256u << 20;
	return limits;
}

struct FaultCase {
	const char* fault;
	const char* reason;
	norpa::Reason why;
};

// A crash's reason may go on with what the reader wrote as it died (a sanitizer's report in
// those builds); every other reason is exact.
void ExpectReason(const FaultCase& c, const std::string& error)
{
	std::string expected = std::string("the archive could not be read: ") + c.reason;
	if (std::string(c.fault) == "crash" && error.rfind(expected + ": ", 0) == 0)
		return;
	EXPECT_EQ(expected, error);
}

class Faults : public testing::TestWithParam<FaultCase>
{
};

// Listing and extraction both end cleanly; the host goes on, and the next (sound) reader
// works on the same archive.
TEST_P(Faults, EndAsACleanFailure)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	norpa::Archive archive(norpa::Format::Zip);
	archive.SetLimits(QuickLimits());
	{
		FaultyReader faulty(GetParam().fault);
		archive.SetPath(zip);
		const norpa::Listing* listing;
		auto start = std::chrono::steady_clock::now();
		EXPECT_NE(B_OK, archive.List(&listing));
		ExpectReason(GetParam(), archive.LastError());
		EXPECT_EQ(GetParam().why, archive.LastFailure().reason);
		EXPECT_TRUE(listing->entries.empty());
		if (std::string(GetParam().fault) == "spin" || std::string(GetParam().fault) == "sleep") {
			EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
		}

		norpa::Archive fresh(norpa::Format::Zip);
		fresh.SetLimits(QuickLimits());
		fresh.SetPath(zip);
		EXPECT_NE(B_OK, fresh.ExtractAll((dir / "out").c_str(), false));
		ExpectReason(GetParam(), fresh.LastError());
		EXPECT_EQ(GetParam().why, fresh.LastFailure().reason);
		EXPECT_TRUE(samples::AllPaths(dir / "out").empty());
	}
	archive.SetPath(zip);
	const norpa::Listing* listing;
	ASSERT_EQ(B_OK, archive.List(&listing)) << archive.LastError();
	EXPECT_FALSE(listing->entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Faults,
    testing::Values(FaultCase{"spin", "it made no progress", norpa::Reason::ReaderStalled},
                    FaultCase{"sleep", "it made no progress", norpa::Reason::ReaderStalled},
                    FaultCase{"crash", "the reader crashed", norpa::Reason::ReaderCrashed},
                    // Its standard error is the host's to read: 8 MiB of it stall nothing,
                    // and its first words are the reason.
                    FaultCase{"complain", "the reader crashed: the reader says: cannot go on",
                              norpa::Reason::ReaderCrashed},
                    FaultCase{"allocate", "it needed more memory than the 256 MiB allowed",
                              norpa::Reason::TooLarge}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.fault); });

// Part files of a reader that crashed are removed; nothing else the folder held is.
TEST(Reader, PartFilesOfACrashedReaderGo)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	samples::MakeDirs(dir / "out");
	samples::WriteFile(dir / "out/kept.txt", "the user's");
	FaultyReader faulty("litter");
	norpa::Archive archive(norpa::Format::Zip);
	archive.SetPath(zip);
	EXPECT_NE(B_OK, archive.ExtractAll((dir / "out").c_str(), false));
	EXPECT_EQ("the archive could not be read: the reader crashed", archive.LastError());
	std::vector<std::string> paths = samples::AllPaths(dir / "out");
	std::sort(paths.begin(), paths.end());
	EXPECT_EQ((std::vector<std::string>{"kept.txt", "sub"}), paths);
}

// What the host takes from a reader: anything malformed ends the answer, nothing of it is
// trusted further.
TEST(Reader, MalformedAnswersAreRefused)
{
	using namespace norpa::worker;
	norpa::Entry good;
	good.name = good.key = "docs/a.txt";
	std::string goodEntry, result;
	AppendEntry(&goodEntry, good);
	AppendResult(&result, {B_OK, "", ""});
	auto entryWith = [](auto change) {
		norpa::Entry e;
		e.name = e.key = "a";
		change(e);
		std::string s;
		AppendEntry(&s, e);
		return s;
	};
	std::string longKey = entryWith([](norpa::Entry& e) { e.key = std::string(256, 'k'); });
	std::string notUtf8 = entryWith([](norpa::Entry& e) { e.name = "\xff\xfe"; });
	std::string badType = goodEntry;
	badType[4 + 1 + 4 * 4 + 10 + 10] = 9; // past the four strings: the type byte
	std::string huge = std::string("\xff\xff\xff\x7f") + "\x02";
	std::string grown = goodEntry;
	grown.insert(grown.size(), "x");
	grown[0] = char(grown[0] + 1);
	struct Case {
		const char* what;
		std::string bytes;
		bool listing;
	} cases[] = {
	    {"a key longer than the host's field", longKey + result, true},
	    {"a name that is not UTF-8", notUtf8 + result, true},
	    {"an entry type out of range", badType + result, true},
	    {"a frame longer than any answer", huge, true},
	    {"an entry with bytes left over", grown + result, true},
	    {"an entry in an extraction's answer", goodEntry + result, false},
	    {"more after the result", result + goodEntry, true},
	    {"an unknown frame", std::string("\x01\x00\x00\x00\x09", 5), true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		norpa::Listing listing;
		ReplyParser parser(c.listing ? &listing : nullptr);
		EXPECT_FALSE(parser.Feed(c.bytes.data(), c.bytes.size()));
		EXPECT_FALSE(parser.Problem().empty());
	}
	// A sound answer is taken whole in pieces of any size, frames cut anywhere.
	std::string sound;
	for (int i = 0; i < 100; i++)
		sound += goodEntry;
	sound += result;
	for (size_t piece : {size_t(1), size_t(7), size_t(4093)}) {
		SCOPED_TRACE(piece);
		norpa::Listing listing;
		ReplyParser parser(&listing);
		for (size_t at = 0; at < sound.size(); at += piece)
			ASSERT_TRUE(parser.Feed(sound.data() + at, std::min(piece, sound.size() - at)))
			    << parser.Problem();
		EXPECT_TRUE(parser.Done());
		ASSERT_EQ(100u, listing.entries.size());
		EXPECT_EQ("docs/a.txt", listing.entries[99].key);
	}
}

// A test's report is taken as it was sent, and refused when it claims what it cannot hold.
TEST(Reader, TestReportsAreBoundedAndChecked)
{
	using namespace norpa::worker;
	std::string result;
	AppendResult(&result, {B_OK, "", ""});
	norpa::TestReport sent;
	sent.tested = 7;
	sent.damagedCount = 2;
	sent.damaged = {{"sub/b.bin", "damaged or truncated data"}, {"", "damaged archive"}};
	std::string frame;
	AppendTestReport(&frame, sent);
	{
		ReplyParser parser(nullptr);
		ASSERT_TRUE(parser.Feed((frame + result).data(), frame.size() + result.size()))
		    << parser.Problem();
		ASSERT_TRUE(parser.HasTestReport());
		EXPECT_EQ(7u, parser.Test().tested);
		EXPECT_EQ(2u, parser.Test().damagedCount);
		EXPECT_FALSE(parser.Test().complete);
		ASSERT_EQ(2u, parser.Test().damaged.size());
		EXPECT_EQ("sub/b.bin", parser.Test().damaged[0].entry);
		EXPECT_EQ("damaged archive", parser.Test().damaged[1].reason);
	}
	auto reportWith = [](auto change) {
		norpa::TestReport r;
		r.damagedCount = 1;
		r.damaged = {{"a", "b"}};
		change(r);
		std::string s;
		AppendTestReport(&s, r);
		return s;
	};
	std::string moreListedThanFound = reportWith([](norpa::TestReport& r) { r.damagedCount = 0; });
	std::string notUtf8 = reportWith([](norpa::TestReport& r) { r.damaged[0].entry = "\xff"; });
	std::string tooMany = reportWith([](norpa::TestReport& r) { r.damagedCount = 5000; });
	// The writer bounds the list itself; the count field is raised past the bound by hand.
	uint32_t claimed = 5000;
	memcpy(&tooMany[4 + 1 + 8 + 8 + 1], &claimed, 4);
	for (const std::string& bad : {moreListedThanFound, notUtf8, tooMany, frame + frame}) {
		ReplyParser parser(nullptr);
		EXPECT_FALSE(parser.Feed((bad + result).data(), bad.size() + result.size()));
		EXPECT_FALSE(parser.Problem().empty());
	}
}

// The reader, made to try, reaches nothing but the destination.
TEST(Confinement, ReaderReachesOnlyTheDestination)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	samples::MakeDirs(dir / "home");
	samples::WriteFile(dir / "home/secret", "not for the reader");
	norpa::Archive plain(norpa::Format::Zip);
	plain.SetPath(zip);
	const norpa::Listing* listing;
	ASSERT_EQ(B_OK, plain.List(&listing)) << plain.LastError();
	if (!plain.Confinement().empty())
		GTEST_SKIP() << plain.Confinement();
	RecordProperty("confinement", "Landlock and the socket filter");

	setenv("NORPA_ESCAPE_WRITE", (dir / "outside").c_str(), 1);
	setenv("NORPA_ESCAPE_READ", (dir / "home/secret").c_str(), 1);
	std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
	setenv("HOME", (dir / "home").c_str(), 1);
	std::string report;
	{
		FaultyReader faulty("escape");
		norpa::Archive archive(norpa::Format::Zip);
		archive.SetPath(zip);
		EXPECT_NE(B_OK, archive.ExtractAll((dir / "dest").c_str(), false));
		report = archive.LastError();
	}
	setenv("HOME", home.c_str(), 1);
	// The memory the host watches for is the bound the reader set itself.
	EXPECT_EQ("memory=" + std::to_string(norpa::DefaultWorkerMemory() >> 20) +
	              " write=EACCES read=EACCES home=EACCES inet=EACCES unix=EACCES inside=ok ",
	          report);
	struct stat st;
	EXPECT_NE(0, stat((dir / "outside").c_str(), &st));
	EXPECT_EQ(0, stat((dir / "dest/inside").c_str(), &st));
}

// A test gets no destination at all: the reader, made to try, writes nowhere, and a sound
// test leaves every folder as it was.
TEST(Confinement, ATestingReaderWritesNowhere)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	norpa::Archive plain(norpa::Format::Zip);
	plain.SetPath(zip);
	norpa::TestReport report;
	std::map<std::string, std::string> before = samples::ReadTree(dir.Path(), true);
	ASSERT_EQ(B_OK, plain.Test(&report)) << plain.LastError();
	EXPECT_TRUE(report.complete);
	EXPECT_EQ(0u, report.damagedCount);
	EXPECT_GT(report.tested, 0u);
	EXPECT_EQ("", samples::TreeDiff(before, samples::ReadTree(dir.Path(), true)));
	if (!plain.Confinement().empty())
		GTEST_SKIP() << plain.Confinement();

	setenv("NORPA_ESCAPE_WRITE", (dir / "outside").c_str(), 1);
	std::string said;
	{
		FaultyReader faulty("escape");
		norpa::Archive archive(norpa::Format::Zip);
		archive.SetPath(zip);
		EXPECT_NE(B_OK, archive.Test(&report));
		said = archive.LastError();
	}
	unsetenv("NORPA_ESCAPE_WRITE");
	EXPECT_NE(std::string::npos, said.find(" write=EACCES ")) << said;
	EXPECT_EQ(std::string::npos, said.find("inside=ok")) << said;
	struct stat st;
	EXPECT_NE(0, stat((dir / "outside").c_str(), &st));
}

// Everything that arrives on fd before marker, which was sent after all else.
std::string ReadUntil(int fd, const std::string& marker)
{
	std::string got;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < until) {
		struct pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, 1000) <= 0)
			continue;
		char buffer[4096];
		ssize_t n = read(fd, buffer, sizeof(buffer));
		if (n <= 0)
			break;
		got.append(buffer, size_t(n));
	}
	size_t at = got.find(marker);
	return at == std::string::npos ? got + " (the marker never came)" : got.substr(0, at);
}

// A reader taken over gets nothing through to the terminal the program was started from (a
// real pseudo-terminal here), nor to the log file its standard error goes to.
TEST(Confinement, ReaderCannotTypeIntoTheTerminalNorCutTheLog)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	{
		norpa::Archive plain(norpa::Format::Zip);
		plain.SetPath(zip);
		const norpa::Listing* listing;
		ASSERT_EQ(B_OK, plain.List(&listing)) << plain.LastError();
		if (!plain.Confinement().empty())
			GTEST_SKIP() << plain.Confinement();
	}
	int master = -1, slave = -1;
	ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
	struct termios raw;
	ASSERT_EQ(0, tcgetattr(slave, &raw));
	cfmakeraw(&raw); // typed bytes readable at once, output as written, no echo
	ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &raw));
	const std::string logged = "what the program logged\n";
	samples::WriteFile(dir / "log", logged);
	int log = open((dir / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	ASSERT_GE(log, 0);
	int answer[2];
	ASSERT_EQ(0, pipe2(answer, O_CLOEXEC));

	pid_t program = fork();
	ASSERT_GE(program, 0);
	if (program == 0) {
		// The program as started from a shell: the terminal is its session's, on 0 and 1;
		// its standard error goes to the log.
		alarm(60);
		setsid();
		ioctl(slave, TIOCSCTTY, 0);
		dup2(slave, 0);
		dup2(slave, 1);
		dup2(log, 2);
		close(master);
		close(slave);
		FaultyReader faulty("terminal");
		norpa::Archive archive(norpa::Format::Zip);
		archive.SetPath(zip);
		archive.ExtractAll((dir / "dest").c_str(), false);
		std::string report = archive.LastError();
		(void)!write(answer[1], report.data(), report.size());
		_exit(0);
	}
	close(answer[1]);
	close(log);
	std::string report;
	char buffer[4096];
	for (ssize_t n; (n = read(answer[0], buffer, sizeof(buffer))) > 0;)
		report.append(buffer, size_t(n));
	close(answer[0]);
	int status = 0;
	ASSERT_EQ(program, waitpid(program, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	// Typed bytes are in the terminal's input at once; a marker written after them ends it.
	const std::string marker = "\x01end\x01";
	ASSERT_EQ(ssize_t(marker.size()), write(master, marker.data(), marker.size()));
	EXPECT_EQ("", ReadUntil(slave, marker)) << "typed into the terminal";
	ASSERT_EQ(ssize_t(marker.size()), write(slave, marker.data(), marker.size()));
	EXPECT_EQ("", ReadUntil(master, marker)) << "written on the terminal";
	close(master);
	close(slave);
	EXPECT_EQ(logged, samples::ReadFile(dir / "log"));
	// The reader was in a session of its own, and the filter refused every typing and every
	// ioctl on 0-2; what it wrote went to nothing (0 and 1) or to the host (2).
	EXPECT_EQ("memory=" + std::to_string(norpa::DefaultWorkerMemory() >> 20) +
	              " session=own type0=EACCES write0=EBADF truncate0=EINVAL type1=EACCES "
	              "write1=ok truncate1=EINVAL type2=EACCES write2=ok truncate2=EINVAL "
	              "type3=EACCES console3=EACCES ",
	          report);
}

// Links a reader taken over made in the destination, leading out: a later extraction there
// (GNU tar's archive, a sound reader) writes nothing through them.
TEST(Confinement, LinksAReaderPlantedAreNotWrittenThrough)
{
	if (!samples::Have("tar"))
		GTEST_SKIP() << "needs GNU tar";
	TempDir dir;
	std::string zip = MakeZip(dir);
	samples::MakeDirs(dir / "outside");
	samples::WriteFile(dir / "outside/victim", "safe");
	setenv("NORPA_PLANT_TARGET", (dir / "outside").c_str(), 1);
	{
		FaultyReader faulty("plant");
		norpa::Archive archive(norpa::Format::Zip);
		archive.SetPath(zip);
		EXPECT_NE(B_OK, archive.ExtractAll((dir / "dest").c_str(), false));
		EXPECT_NE(std::string::npos, archive.LastError().find("folder-link=ok file-link=ok"))
		    << archive.LastError();
	}
	unsetenv("NORPA_PLANT_TARGET");
	samples::MakeDirs(dir / "later/link");
	samples::WriteFile(dir / "later/link/evil", "evil");
	samples::WriteFile(dir / "later/flink", "evil");
	ASSERT_EQ(0, samples::Run(
	                 {"tar", "-cf", dir / "later.tar", "-C", dir / "later", "link/evil", "flink"}));
	norpa::Archive archive(norpa::Format::Tar);
	archive.SetPath(dir / "later.tar");
	// The user lets the entry replace what is there: the link, never what it leads to.
	archive.SetAsker([](const norpa::OverwriteQuestion&) { return norpa::OverwriteAnswer::Replace; });
	EXPECT_NE(B_OK, archive.ExtractAll((dir / "dest").c_str(), false));
	EXPECT_NE(std::string::npos, archive.LastError().find("\"link/evil\": refused"))
	    << archive.LastError();
	EXPECT_EQ((std::vector<std::string>{"victim"}), samples::AllPaths(dir / "outside"));
	EXPECT_EQ("safe", samples::ReadFile(dir / "outside/victim"));
	// The file took the link's place.
	struct stat st;
	ASSERT_EQ(0, lstat((dir / "dest/flink").c_str(), &st));
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ("evil", samples::ReadFile(dir / "dest/flink"));
}

TEST(Reader, MissingReaderIsAClearError)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	norpa::SetWorkerPath(dir / "no-such-reader");
	norpa::Archive archive(norpa::Format::Zip);
	archive.SetPath(zip);
	const norpa::Listing* listing;
	EXPECT_NE(B_OK, archive.List(&listing));
	norpa::SetWorkerPath("");
	EXPECT_NE(std::string::npos, archive.LastError().find("no-such-reader could not be started"))
	    << archive.LastError();
}

// A quarter gigabyte of zeros decodes from 2 KB read in one go: for most of a second the
// reader makes no system call, yet it is working, and a tight bound must not end it.
TEST(Reader, QuietDecodingIsProgress)
{
	if (!samples::Have("bzip2") || !samples::Have("tar"))
		GTEST_SKIP() << "needs bzip2 and tar";
	TempDir dir;
	samples::MakeDirs(dir / "tree");
	ASSERT_EQ(0, samples::Run({"truncate", "-s", "250M", dir / "tree/zeros"}));
	ASSERT_EQ(0, samples::Run({"sh", "-c", "tar -C tree -cf - zeros | bzip2 -1 > big.tar.bz2"},
	                          dir.Path()));
	norpa::Limits limits;
	limits.stallMillis = 200;
	norpa::Archive archive(norpa::Format::TarBz2);
	archive.SetLimits(limits);
	archive.SetPath(dir / "big.tar.bz2");
	const norpa::Listing* listing;
	ASSERT_EQ(B_OK, archive.List(&listing)) << archive.LastError();
	ASSERT_EQ(1u, listing->entries.size());
	EXPECT_EQ(250ll << 20, listing->entries[0].size);
}

// Readers for several windows at once, each its own process, listing and extracting.
// A reader that waits for the user's answer waits for as long as the user thinks: the stall
// watch, set tight, ends neither it nor the extraction, which goes on after the answer.
TEST(Reader, WaitingForTheUserIsNoStall)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	samples::MakeDirs(dir / "dest");
	samples::WriteFile(dir / "dest/a.txt", "the user's own");
	norpa::Limits limits;
	limits.stallMillis = 200;
	norpa::Archive archive(norpa::Format::Zip);
	archive.SetLimits(limits);
	archive.SetPath(zip);
	int asked = 0;
	archive.SetAsker([&](const norpa::OverwriteQuestion& question) {
		asked++;
		EXPECT_EQ("a.txt", question.target);
		// The user thinks for ten times the stall bound.
		std::this_thread::sleep_for(std::chrono::milliseconds(2000));
		return norpa::OverwriteAnswer::Replace;
	});
	EXPECT_EQ(B_OK, archive.ExtractAll((dir / "dest").c_str(), false)) << archive.LastError();
	EXPECT_EQ(1, asked);
	EXPECT_EQ("hello\n", samples::ReadFile(dir / "dest/a.txt"));
	EXPECT_EQ(samples::ReadTree(dir / "tree"), samples::ReadTree(dir / "dest"));
}

TEST(Reader, ManyAtOnce)
{
	TempDir dir;
	std::string zip = MakeZip(dir);
	std::string tgz = dir / "sample.tar.gz";
	ASSERT_TRUE(samples::MakeToolArchive("tar.gz", dir / "tree", tgz));
	auto expected = samples::ReadTree(dir / "tree");
	std::vector<std::thread> threads;
	std::vector<std::string> failures(8);
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t] {
			for (int round = 0; round < 4; round++) {
				bool isZip = (t + round) % 2 == 0;
				norpa::Archive archive(isZip ? norpa::Format::Zip : norpa::Format::TarGz);
				archive.SetPath(isZip ? zip : tgz);
				const norpa::Listing* listing;
				std::string out = dir / ("out-" + std::to_string(t) + "-" + std::to_string(round));
				if (archive.List(&listing) != B_OK || listing->entries.empty() ||
				    archive.ExtractAll(out.c_str(), false) != B_OK)
					failures[t] += archive.LastError() + "\n";
				else if (!samples::TreeDiff(expected, samples::ReadTree(out)).empty())
					failures[t] += "tree differs in " + out + "\n";
			}
		});
	for (std::thread& t : threads)
		t.join();
	for (const std::string& f : failures)
		EXPECT_EQ("", f);
}

} // namespace
