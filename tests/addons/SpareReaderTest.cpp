// The reader started ahead of a thread's next call: it serves that call, is never one of
// another build or environment, goes with a reader that failed, and ends with its thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Archive.h"
#include "Samples.h"
#include "WorkerClient.h"

using samples::TempDir;

namespace
{

struct Child {
	pid_t pid;
	std::string command; // its arguments, joined by spaces
};

// This process's children, from /proc.
std::vector<Child> Children()
{
	std::vector<Child> found;
	DIR* dir = opendir("/proc");
	if (dir == nullptr)
		return found;
	while (struct dirent* de = readdir(dir)) {
		pid_t pid = atoi(de->d_name);
		if (pid <= 0)
			continue;
		std::string stat = samples::ReadFile("/proc/" + std::to_string(pid) + "/stat");
		size_t end = stat.rfind(") ");
		if (end == std::string::npos)
			continue;
		char state = 0;
		int parent = 0;
		if (sscanf(stat.c_str() + end + 2, "%c %d", &state, &parent) != 2 || parent != getpid())
			continue;
		std::string command = samples::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
		for (char& c : command)
			if (c == '\0')
				c = ' ';
		found.push_back({pid, command});
	}
	closedir(dir);
	return found;
}

bool IsSpare(const Child& c)
{
	return c.command.find("norpa-worker") != std::string::npos &&
	       c.command.find(" spare ") != std::string::npos;
}

std::vector<pid_t> Spares()
{
	std::vector<pid_t> spares;
	for (const Child& c : Children())
		if (IsSpare(c))
			spares.push_back(c.pid);
	return spares;
}

std::string MakeTar(const TempDir& dir)
{
	samples::MakeSampleTree(dir / "tree", false);
	std::string tar = dir / "sample.tar";
	EXPECT_TRUE(samples::MakeToolArchive("tar", dir / "tree", tar));
	return tar;
}

status_t List(const std::string& path, norpa::Format format, size_t* count = nullptr,
              int64_t* firstTime = nullptr)
{
	norpa::Archive archive(format);
	archive.SetPath(path);
	const norpa::Listing* listing;
	status_t status = archive.List(&listing);
	if (count != nullptr)
		*count = listing->entries.size();
	if (firstTime != nullptr && !listing->entries.empty())
		*firstTime = listing->entries.front().mtime;
	return status;
}

bool CopyFile(const std::string& from, const std::string& to)
{
	// A new file renamed over the old one, as an update installs a program.
	std::string temp = to + ".new";
	return samples::Run({"cp", from, temp}) == 0 && rename(temp.c_str(), to.c_str()) == 0;
}

} // namespace

TEST(SpareReader, ServesTheNextCall)
{
	TempDir dir;
	std::string tar = MakeTar(dir);
	ASSERT_EQ(B_OK, List(tar, norpa::Format::Tar));
	std::vector<pid_t> first = Spares();
	ASSERT_EQ(1u, first.size());
	size_t count = 0;
	ASSERT_EQ(B_OK, List(tar, norpa::Format::Tar, &count));
	EXPECT_GT(count, 0u);
	std::vector<pid_t> second = Spares();
	// The spare did the call and ended; another waits for the next one.
	ASSERT_EQ(1u, second.size());
	EXPECT_NE(first[0], second[0]);
	for (const Child& c : Children())
		EXPECT_NE(first[0], c.pid) << c.command;
}

TEST(SpareReader, IsNeverOfAnotherBuild)
{
	TempDir dir;
	std::string tar = MakeTar(dir);
	std::string folder = dir / "program";
	ASSERT_EQ(0, samples::Run({"mkdir", "-p", folder}));
	std::string reader = folder + "/norpa-worker";
	ASSERT_TRUE(CopyFile(norpa::WorkerPath(), reader));
	std::string fault = dir / "fault";
	samples::WriteFile(fault, "");
	setenv("NORPA_WORKER_FAULT_FILE", fault.c_str(), 1);
	norpa::SetWorkerPath(reader);
	EXPECT_EQ(B_OK, List(tar, norpa::Format::Tar));
	EXPECT_EQ(1u, Spares().size());
	// The misbehaving build put in its place while the sound one waits as the spare.
	samples::WriteFile(fault, "crash");
	ASSERT_TRUE(CopyFile(NORPA_FAULT_WORKER, reader));
	EXPECT_NE(B_OK, List(tar, norpa::Format::Tar));
	// A reader that failed leaves no spare behind.
	EXPECT_TRUE(Spares().empty());
	norpa::SetWorkerPath("");
	unsetenv("NORPA_WORKER_FAULT_FILE");
	EXPECT_EQ(B_OK, List(tar, norpa::Format::Tar));
}

TEST(SpareReader, IsNeverOfAnotherEnvironment)
{
	TempDir dir;
	std::string tar = MakeTar(dir);
	norpa::SetWorkerPath(NORPA_FAULT_WORKER);
	unsetenv("NORPA_WORKER_FAULT");
	EXPECT_EQ(B_OK, List(tar, norpa::Format::Tar));
	ASSERT_EQ(1u, Spares().size());
	// The spare started without the word; the next call's reader must see it.
	setenv("NORPA_WORKER_FAULT", "crash", 1);
	norpa::Archive archive(norpa::Format::Tar);
	archive.SetPath(tar);
	const norpa::Listing* listing;
	EXPECT_NE(B_OK, archive.List(&listing));
	EXPECT_EQ(norpa::Reason::ReaderCrashed, archive.LastFailure().reason);
	unsetenv("NORPA_WORKER_FAULT");
	norpa::SetWorkerPath("");
}

// Many listings and extractions on several threads, some cancelled at a random moment: each
// ends as asked, and once the threads have ended no reader of theirs is left.
class CancelAt : public norpa::WorkReport
{
public:
	explicit CancelAt(int looks) : fLooks(looks) {}
	void SetTotals(uint64_t, uint64_t) override {}
	void SetArchiveSize(uint64_t) override {}
	void SetDone(uint64_t, uint64_t) override {}
	void SetArchiveRead(uint64_t) override {}
	void SetEntry(const char*) override {}
	bool Canceled() const override { return fLooks >= 0 && fSeen++ >= fLooks; }

private:
	int fLooks;
	mutable std::atomic<int> fSeen{0};
};

TEST(SpareReader, ManyCallsCancelledAtRandomLeaveNoReader)
{
	TempDir dir;
	samples::MakeSampleTree(dir / "tree", false);
	std::string tgz = dir / "sample.tar.gz", zip = dir / "sample.zip";
	ASSERT_TRUE(samples::MakeToolArchive("tar.gz", dir / "tree", tgz));
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "tree", zip));
	auto expected = samples::ReadTree(dir / "tree");
	std::vector<std::string> failures(4);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&, t] {
			std::mt19937 random(unsigned(t) * 7919u + 1u);
			for (int round = 0; round < 12; round++) {
				bool isZip = random() % 2 == 0;
				// Half the calls are cancelled after 0 to 3 looks of the host.
				int looks = random() % 2 == 0 ? -1 : int(random() % 4);
				CancelAt report(looks);
				norpa::Archive archive(isZip ? norpa::Format::Zip : norpa::Format::TarGz);
				archive.SetPath(isZip ? zip : tgz);
				archive.SetReport(&report);
				std::string out = dir / ("out-" + std::to_string(t) + "-" + std::to_string(round));
				status_t status;
				if (random() % 2 == 0) {
					const norpa::Listing* listing;
					status = archive.List(&listing);
				} else {
					status = archive.ExtractAll(out.c_str(), false);
					if (status == B_OK && !samples::TreeDiff(expected, samples::ReadTree(out)).empty())
						failures[t] += "tree differs in " + out + "\n";
				}
				if (status != B_OK && !(looks >= 0 && status == B_CANCELED))
					failures[t] += archive.LastError() + "\n";
			}
		});
	for (std::thread& t : threads)
		t.join();
	for (const std::string& f : failures)
		EXPECT_EQ("", f);
	// Each thread's spare ended with it; only this thread's may wait.
	EXPECT_LE(Spares().size(), 1u);
	for (const Child& c : Children())
		EXPECT_TRUE(IsSpare(c)) << c.command;
}
