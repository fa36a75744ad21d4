// Times the basic pack's core against bsdtar on the data bench/setup made, in one run.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Archive.h"
#include "Names.h"
#include "Sniff.h"

using Clock = std::chrono::steady_clock;

static double Seconds(const std::function<void()>& run, const std::function<void()>& reset,
                      int times)
{
	std::vector<double> all;
	for (int i = 0; i < times; i++) {
		reset();
		auto start = Clock::now();
		run();
		all.push_back(std::chrono::duration<double>(Clock::now() - start).count());
	}
	std::sort(all.begin(), all.end());
	return all[all.size() / 2];
}

struct Timing {
	double wall = 0, cpu = 0; // medians, seconds
};

static double CpuSeconds(int who)
{
	struct rusage u;
	getrusage(who, &u);
	return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

// Wall and CPU time of run: the CPU of this process (every thread) or of the children it
// waited for.
static Timing Measure(const std::function<void()>& run, const std::function<void()>& reset,
                      int times, bool child)
{
	std::vector<double> walls, cpus;
	for (int i = 0; i < times; i++) {
		reset();
		double cpu = CpuSeconds(child ? RUSAGE_CHILDREN : RUSAGE_SELF);
		auto start = Clock::now();
		run();
		walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
		cpus.push_back(CpuSeconds(child ? RUSAGE_CHILDREN : RUSAGE_SELF) - cpu);
	}
	std::sort(walls.begin(), walls.end());
	std::sort(cpus.begin(), cpus.end());
	return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

static int Spawn(const std::vector<std::string>& argv)
{
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		std::vector<char*> args;
		for (const std::string& a : argv)
			args.push_back(const_cast<char*>(a.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return status;
}

static void Clean(const std::string& dir)
{
	Spawn({"rm", "-rf", dir});
	Spawn({"mkdir", "-p", dir});
}

static void Report(const char* what, double ours, double tool, const char* goal)
{
	printf("%-34s ours %8.3f s   bsdtar %8.3f s   ratio %5.2f   (%s)\n", what, ours, tool,
	       ours / tool, goal);
	fflush(stdout);
}

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s DATA_FOLDER [list|extract|large|identify]...\n", argv[0]);
		return 2;
	}
	std::string data = argv[1];
	auto wants = [&](const char* what) {
		if (argc == 2)
			return true;
		for (int i = 2; i < argc; i++)
			if (std::string(argv[i]) == what)
				return true;
		return false;
	};
	auto nothing = [] {};

	if (wants("list")) {
		struct {
			const char* file;
			norpa::Format format;
			const char* goal;
		} cases[] = {{"many.zip", norpa::Format::Zip, "at most 0.5"},
		             {"many.tar", norpa::Format::Tar, "at most 1.1"},
		             {"many.tar.gz", norpa::Format::TarGz, "at most 1.1"}};
		for (const auto& c : cases) {
			std::string path = data + "/" + c.file;
			size_t count = 0;
			double ours = Seconds(
			    [&] {
				    norpa::Archive a(c.format);
				    a.SetPath(path);
				    const norpa::Listing* listing;
				    a.List(&listing);
				    count = listing->entries.size();
				    // What the add-on then hands the host: one fixed-size record per entry.
				    struct Record {
					    char path[256];
					    char method[240];
					    int64_t times[3], sizes[2];
				    };
				    std::vector<Record> records(count);
				    for (size_t i = 0; i < count; i++) {
					    const norpa::Entry& e = listing->entries[i];
					    std::string key = norpa::CutUtf8(e.key, 255),
					                method = norpa::CutUtf8(e.method, 239);
					    memcpy(records[i].path, key.c_str(), key.size() + 1);
					    memcpy(records[i].method, method.c_str(), method.size() + 1);
					    records[i].times[0] = e.mtime * 1000000;
					    records[i].sizes[0] = e.size;
				    }
			    },
			    nothing, 5);
			double tool = Seconds([&] { Spawn({"bsdtar", "-tf", path}); }, nothing, 5);
			std::string what = std::string("list ") + c.file + " (" + std::to_string(count) + ")";
			Report(what.c_str(), ours, tool, c.goal);
		}
	}

	if (wants("extract")) {
		std::string dest = data + "/out";
		struct {
			const char* file;
			norpa::Format format;
		} cases[] = {{"mixed.zip", norpa::Format::Zip}, {"mixed.tar.zst", norpa::Format::TarZst}};
		for (const auto& c : cases) {
			std::string path = data + "/" + c.file;
			norpa::Limits limits;
			double ours = Seconds(
			    [&] {
				    norpa::Archive a(c.format);
				    a.SetLimits(limits);
				    a.SetPath(path);
				    if (a.ExtractAll(dest.c_str(), false) != B_OK)
					    fprintf(stderr, "extraction failed: %s\n", a.LastError().c_str());
			    },
			    [&] { Clean(dest); }, 3);
			double tool = Seconds(
			    [&] {
				    Spawn({"bsdtar", "-xf", path, "-C", dest});
			    },
			    [&] { Clean(dest); }, 3);
			Report((std::string("extract ") + c.file).c_str(), ours, tool, "at most 1.0");
		}
		Spawn({"rm", "-rf", dest});
	}

	// Bytes mostly in large files, in every compressed form: ours and bsdtar -xf, wall and
	// CPU, and cp -a of the same tree where the goal is measured against a copy.
	if (wants("large")) {
		std::string dest = data + "/out";
		std::string tree = data + "/large";
		auto clean = [&] { Clean(dest); };
		Timing copy = Measure([&] { Spawn({"cp", "-a", tree + "/.", dest}); }, clean, 3, true);
		printf("%-28s %8s %8s %6s %8s %8s %6s %8s\n", "extract (large tree)", "ours", "bsdtar",
		       "ratio", "cpu ours", "bsdtar", "ratio", "/ cp -a");
		printf("%-28s %8.3f\n", "cp -a of the tree", copy.wall);
		struct {
			const char* file;
			norpa::Format format;
		} cases[] = {{"large.tar.gz", norpa::Format::TarGz},
		             {"large.tar.xz", norpa::Format::TarXz},
		             {"large-1block.tar.xz", norpa::Format::TarXz},
		             {"large.tar.zst", norpa::Format::TarZst},
		             {"large.tar.bz2", norpa::Format::TarBz2},
		             {"large.tar.lz4", norpa::Format::Any},
		             {"large.zip", norpa::Format::Zip}};
		for (const auto& c : cases) {
			std::string path = data + "/" + c.file;
			if (access(path.c_str(), R_OK) != 0)
				continue;
			Timing ours = Measure(
			    [&] {
				    norpa::Archive a(c.format);
				    a.SetPath(path);
				    if (a.ExtractAll(dest.c_str(), false) != B_OK)
					    fprintf(stderr, "extraction failed: %s\n", a.LastError().c_str());
			    },
			    clean, 3, false);
			Timing tool = Measure(
			    [&] {
				    Spawn({"bsdtar", "-xf", path, "-C", dest});
			    },
			    clean, 3, true);
			printf("%-28s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %8.2f\n", c.file, ours.wall,
			       tool.wall, ours.wall / tool.wall, ours.cpu, tool.cpu, ours.cpu / tool.cpu,
			       ours.wall / copy.wall);
			fflush(stdout);
		}
		for (const char* file : {"large.tar.gz", "many.tar.gz"}) {
			std::string path = data + "/" + file;
			if (access(path.c_str(), R_OK) != 0)
				continue;
			norpa::Format format = norpa::Format::TarGz;
			Timing ours = Measure(
			    [&] {
				    norpa::Archive a(format);
				    a.SetPath(path);
				    const norpa::Listing* listing;
				    a.List(&listing);
			    },
			    nothing, 5, false);
			Timing tool = Measure([&] { Spawn({"bsdtar", "-tf", path}); }, nothing, 5, true);
			printf("list %-23s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f\n", file, ours.wall, tool.wall,
			       ours.wall / tool.wall, ours.cpu, tool.cpu, ours.cpu / tool.cpu);
		}
		Spawn({"rm", "-rf", dest});
	}

	if (wants("identify")) {
		for (const char* file : {"many.zip", "many.tar", "many.tar.gz", "mixed.tar.zst"}) {
			std::string path = data + "/" + file;
			int fd = open(path.c_str(), O_RDONLY);
			size_t bytes = 0;
			const int rounds = 2000;
			auto start = Clock::now();
			for (int i = 0; i < rounds; i++) {
				bytes = 0;
				norpa::Sniff([&](off_t at, void* b, size_t n) {
					ssize_t r = pread(fd, b, n, at);
					bytes += r > 0 ? r : 0;
					return r;
				});
			}
			double each = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
			close(fd);
			printf("identify %-25s %8.1f us per call, %zu bytes read\n", file, each * 1e6, bytes);
		}
	}
	return 0;
}
