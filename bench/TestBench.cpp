// "Test archive" on the benchmark data, side by side with 7-Zip's test and bsdtar in one run:
// our test through the reader process (every entry decoded, every check made, nothing
// written), `7z t`, `bsdtar -tf` (which decodes a compressed tar's whole stream but only
// lists a zip or a 7z) and `bsdtar -xOf` to /dev/null (every entry decoded). Prints medians
// and our time over each tool's.
//
//   test_bench DATA_FOLDER [ROUNDS] [ARCHIVE ...]   (data from bench/setup)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Archive.h"
#include "SafeTree.h"

using Clock = std::chrono::steady_clock;

namespace
{

struct Timing {
	double wall = 0, cpu = 0; // medians, seconds
	bool ok = true;
};

double CpuSeconds()
{
	double total = 0;
	for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
		struct rusage u;
		getrusage(who, &u);
		total += u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
		         u.ru_stime.tv_usec / 1e6;
	}
	return total;
}

// Runs argv with its output thrown away; true when it exits 0.
bool Spawn(const std::vector<std::string>& argv)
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
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Have(const char* tool)
{
	return Spawn({"sh", "-c", std::string("command -v ") + tool});
}

// The runs take turns in every round, so a busy moment of the shared machine falls on all.
std::vector<Timing> Measure(const std::vector<std::function<bool()>>& runs, int rounds)
{
	std::vector<std::vector<double>> walls(runs.size()), cpus(runs.size());
	std::vector<Timing> out(runs.size());
	for (int round = 0; round < rounds; round++)
		for (size_t i = 0; i < runs.size(); i++) {
			double cpu = CpuSeconds();
			auto start = Clock::now();
			bool ok = runs[i]();
			walls[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
			cpus[i].push_back(CpuSeconds() - cpu);
			out[i].ok = out[i].ok && ok;
		}
	for (size_t i = 0; i < runs.size(); i++) {
		std::sort(walls[i].begin(), walls[i].end());
		std::sort(cpus[i].begin(), cpus[i].end());
		out[i].wall = walls[i][walls[i].size() / 2];
		out[i].cpu = cpus[i][cpus[i].size() / 2];
	}
	return out;
}

norpa::Format FormatOf(const std::string& name)
{
	auto ends = [&name](const char* suffix) {
		size_t n = strlen(suffix);
		return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
	};
	if (ends(".zip"))
		return norpa::Format::Zip;
	if (ends(".7z"))
		return norpa::Format::SevenZip;
	return norpa::Format::Any;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s DATA_FOLDER [ROUNDS] [ARCHIVE ...]\n", argv[0]);
		return 2;
	}
	std::string data = argv[1];
	int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
	std::vector<std::string> names;
	for (int i = 3; i < argc; i++)
		names.push_back(argv[i]);
	if (names.empty())
		names = {"many.zip",     "mixed.zip",     "mixed.tar.zst", "large.zip",   "large.tar.gz",
		         "large.tar.xz", "large.tar.zst", "large-aes.zip", "large-aes.7z"};
	const char* sevenZip = Have("7zz") ? "7zz" : "7z";
	printf("%-18s %9s %9s %9s %9s   %s\n", "archive", "ours", "7z t", "bsdtar-t", "bsdtar-x",
	       "ours/7z ours/bsdtar-t ours/bsdtar-x (wall; cpu in brackets)");
	for (const std::string& name : names) {
		std::string path = data + "/" + name;
		struct stat st;
		if (stat(path.c_str(), &st) != 0) {
			printf("%-18s missing\n", name.c_str());
			continue;
		}
		bool encrypted = name.find("-aes") != std::string::npos;
		std::string password = "-pbench";
		uint64_t tested = 0, damaged = 0;
		std::vector<std::function<bool()>> runs = {
		    [&] {
			    norpa::Archive archive(FormatOf(name));
			    archive.SetPath(path);
			    archive.SetPasswordAsker([](const std::string&, bool wrong, norpa::Secret* out) {
				    out->Set("bench", 5);
				    return !wrong;
			    });
			    norpa::TestReport report;
			    bool ok = archive.Test(&report) == B_OK && report.complete;
			    tested = report.tested;
			    damaged = report.damagedCount;
			    return ok;
		    },
		    [&] {
			    std::vector<std::string> args = {sevenZip, "t", "-bd", path};
			    if (encrypted)
				    args.insert(args.begin() + 3, password);
			    return Spawn(args);
		    },
		    // bsdtar reads no encrypted 7z nor AES zip: its rows say so.
		    [&] {
			    return !encrypted && Spawn({"bsdtar", "-tf", path});
		    },
		    [&] {
			    return !encrypted && Spawn({"bsdtar", "-xOf", path});
		    },
		};
		std::vector<Timing> t = Measure(runs, rounds);
		auto cell = [](const Timing& x) {
			static char buffer[4][32];
			static int at = 0;
			char* b = buffer[at++ % 4];
			if (x.ok)
				snprintf(b, 32, "%8.3fs", x.wall);
			else
				snprintf(b, 32, "%9s", "-");
			return b;
		};
		auto ratio = [&t](size_t i) {
			static char buffer[3][48];
			static int at = 0;
			char* b = buffer[at++ % 3];
			if (!t[i].ok || !t[0].ok || t[i].wall <= 0)
				snprintf(b, 48, "%7s", "-");
			else
				snprintf(b, 48, "%5.2f (%4.2f)", t[0].wall / t[i].wall,
				         t[i].cpu > 0 ? t[0].cpu / t[i].cpu : 0.0);
			return b;
		};
		printf("%-18s %s %s %s %s   %s %s %s   %llu entries, %llu damaged, %.0f MB\n", name.c_str(),
		       cell(t[0]), cell(t[1]), cell(t[2]), cell(t[3]), ratio(1), ratio(2), ratio(3),
		       (unsigned long long)tested, (unsigned long long)damaged, st.st_size / 1e6);
		fflush(stdout);
	}
	return 0;
}
