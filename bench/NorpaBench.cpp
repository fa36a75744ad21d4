// Times the basic pack's core, through its reader process and in this process, against
// bsdtar on the data bench/setup made, in one run.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Archive.h"
#include "LocalArchive.h"
#include "NameCharset.h"
#include "Names.h"
#include "Progress.h"
#include "SafeTree.h"
#include "Sniff.h"
#include "Writers.h"

using Clock = std::chrono::steady_clock;

// The two medians are taken separately, so they may come from different rounds.
struct Timing {
	double wall = 0, cpu = 0; // medians, seconds
};

// This process's threads and the children it waited for: the reader process, bsdtar.
static double CpuSeconds()
{
	// User and system time added up. A child's time appears under RUSAGE_CHILDREN only once it has
	// ended and been waited for, so a difference of two readings covers a child process just when
	// it was reaped between them.
	double total = 0;
	for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
		struct rusage u;
		getrusage(who, &u);
		total += u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
		         u.ru_stime.tv_usec / 1e6;
	}
	return total;
}

// Medians of each run's wall and CPU time. The runs take turns in every round, so a busy
// moment of the shared machine falls on all of them alike.
static std::vector<Timing> Measure(const std::vector<std::function<void()>>& runs,
                                   const std::function<void()>& reset, int rounds)
{
	// Indexed like runs, and the returned vector keeps that order; callers rely on it when they
	// read t[0], t[1] and so on.
	std::vector<std::vector<double>> walls(runs.size()), cpus(runs.size());
	for (int round = 0; round < rounds; round++)
		for (size_t i = 0; i < runs.size(); i++) {
			// Runs before each single run, not once a round, and ahead of both clock readings, so
			// the rm and mkdir that Clean() spawns are left out of wall and CPU time alike.
			reset();
			double cpu = CpuSeconds();
			auto start = Clock::now();
			runs[i]();
			walls[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
			cpus[i].push_back(CpuSeconds() - cpu);
		}
	// Sorts in place and takes the element at half the size: 9, 7, 8 becomes 7, 8, 9 and gives 8.
	// An even count gives the upper of the middle two. rounds must be at least 1, since an empty
	// vector has no such element.
	auto median = [](std::vector<double>& v) {
		std::sort(v.begin(), v.end());
		return v[v.size() / 2];
	};
	std::vector<Timing> medians;
	for (size_t i = 0; i < runs.size(); i++)
		medians.push_back({median(walls[i]), median(cpus[i])});
	return medians;
}

// Runs a command silently and returns its raw wait status, where a failed exec shows as exit code
// 127. The waitpid() does more than fetch the status: it moves the child's CPU time into what
// CpuSeconds() reads, so a run's figure includes the tools it started.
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

// Leaves an existing, empty folder, which bsdtar's -C and cp need as their target and which gives
// each extraction the same starting point.
static void Clean(const std::string& dir)
{
	Spawn({"rm", "-rf", dir});
	Spawn({"mkdir", "-p", dir});
}

// The two readers behind one call: norpa::Archive hands the work to the reader process,
// norpa::LocalArchive does it here, as the add-ons did before there was one.
static void Open(norpa::Archive* a, const std::string& path)
{
	a->SetPath(path);
}
static void Open(norpa::LocalArchive* a, const std::string& path)
{
	a->SetSource(path, path);
}

static status_t ExtractAll(norpa::Archive* a, const std::string& dest)
{
	return a->ExtractAll(dest.c_str(), false);
}

// LocalArchive writes below an open descriptor instead of a path, so the destination is opened
// first. If that fails, its status is returned and no extraction is tried.
static status_t ExtractAll(norpa::LocalArchive* a, const std::string& dest)
{
	int fd;
	status_t status = norpa::OpenDestination(dest.c_str(), &fd);
	return status == B_OK ? a->Extract(nullptr, fd, false) : status;
}

// Lists, then copies every entry into the fixed-size record the add-on hands the host.
template <typename Reader> static size_t List(norpa::Format format, const std::string& path)
{
	// A new reader for each call, so no listing kept from an earlier round can shorten a later
	// one.
	Reader a(format);
	Open(&a, path);
	const norpa::Listing* listing;
	if (a.List(&listing) != B_OK)
		fprintf(stderr, "listing failed: %s\n", a.LastError().c_str());
	size_t count = listing->entries.size();
	struct Record {
		char path[256];
		char method[240];
		int64_t times[3], sizes[2];
	};
	// The constructor zero-fills the records, so the slots not set below (times[1], times[2] and
	// sizes[1]) stay 0, and touching that memory is part of the measured time.
	std::vector<Record> records(count);
	for (size_t i = 0; i < count; i++) {
		const norpa::Entry& e = listing->entries[i];
		// The limits are one below the array sizes, 255 for 256 and 239 for 240, because the
		// copies below take size() + 1 bytes to bring the terminator along. Raising a limit means
		// growing its array too.
		std::string key = norpa::CutUtf8(e.key, 255), method = norpa::CutUtf8(e.method, 239);
		memcpy(records[i].path, key.c_str(), key.size() + 1);
		memcpy(records[i].method, method.c_str(), method.size() + 1);
		records[i].times[0] = e.mtime * 1000000;
		records[i].sizes[0] = e.size;
	}
	return count;
}

// Builds the reader anew in each run, so opening the archive is part of the time. The ExtractAll()
// overload for the reader's type picks how the destination is handed over. A failure is reported
// on stderr and the row is still printed.
template <typename Reader>
static void Extract(norpa::Format format, const std::string& path, const std::string& dest)
{
	Reader a(format);
	Open(&a, path);
	if (ExtractAll(&a, dest) != B_OK)
		fprintf(stderr, "extraction failed: %s\n", a.LastError().c_str());
}

// One row of a table: file is relative to the data folder, and goal is text printed beside the
// figures. Nothing compares the two, so judging a row is left to whoever reads it.
struct Case {
	const char* file;
	norpa::Format format;
	const char* goal;
};

// Prints the column titles for Row(). Both must get the same cpu value, as it adds three columns
// to each and they would otherwise not line up.
static void Header(const char* group, bool cpu)
{
	printf("%-30s %9s %9s %9s %8s %8s", group, "worker ms", "in-proc", "bsdtar", "w/bsdtar",
	       "w/in-p");
	if (cpu)
		printf(" %8s %8s %8s", "cpu w/bt", "cpu w/ip", "w/cp -a");
	printf("   goal\n");
}

// t: worker, in-process, bsdtar; copy: cp -a of the tree, or 0.
static void Row(const std::string& what, const std::vector<Timing>& t, bool cpu, double copy,
                const char* goal)
{
	// Times are kept in seconds and shown in milliseconds; the ratios divide the worker's time by
	// the other's. A worker at 105 ms against 100 ms in this process shows 1.05, so smaller is
	// better for the worker.
	printf("%-30s %9.2f %9.2f %9.2f %8.2f %8.2f", what.c_str(), t[0].wall * 1e3, t[1].wall * 1e3,
	       t[2].wall * 1e3, t[0].wall / t[2].wall, t[0].wall / t[1].wall);
	// With no copy time to compare with, the last column shows 0.00 instead of dividing by zero.
	if (cpu)
		printf(" %8.2f %8.2f %8.2f", t[0].cpu / t[2].cpu, t[0].cpu / t[1].cpu,
		       copy > 0 ? t[0].wall / copy : 0.0);
	printf("   %s\n", goal);
	fflush(stdout);
}

// Files absent from the data folder are skipped without a row, so a partly built data set still
// gives results for what is there.
static void ListCases(const std::string& data, const std::vector<Case>& cases, int rounds, bool cpu)
{
	for (const Case& c : cases) {
		std::string path = data + "/" + c.file;
		if (access(path.c_str(), R_OK) != 0)
			continue;
		// Set by the worker's run and read only for the label, after Measure() has returned.
		size_t count = 0;
		std::vector<Timing> t = Measure(
		    {[&] { count = List<norpa::Archive>(c.format, path); },
		     [&] { List<norpa::LocalArchive>(c.format, path); },
		     [&] {
			     Spawn({"bsdtar", "-tf", path});
		     }},
		    [] {}, rounds);
		Row(std::string("list ") + c.file + " (" + std::to_string(count) + ")", t, cpu, 0, c.goal);
	}
}

static void ExtractCases(const std::string& data, const std::vector<Case>& cases, int rounds,
                         bool cpu, double copy)
{
	std::string dest = data + "/out";
	for (const Case& c : cases) {
		std::string path = data + "/" + c.file;
		if (access(path.c_str(), R_OK) != 0)
			continue;
		// The order worker, in-process, bsdtar is what Row() expects; swapping two entries would
		// swap their columns without any error.
		std::vector<Timing> t = Measure(
		    {[&] { Extract<norpa::Archive>(c.format, path, dest); },
		     [&] { Extract<norpa::LocalArchive>(c.format, path, dest); },
		     [&] {
			     Spawn({"bsdtar", "-xf", path, "-C", dest});
		     }},
		    [&] { Clean(dest); }, rounds);
		Row(std::string("extract ") + c.file, t, cpu, copy, c.goal);
	}
	Spawn({"rm", "-rf", dest});
}

// Saves a tree with Archive::Freeze, as the save panel does (the tree's top names below it).
static status_t Save(norpa::Format format, const std::string& tree, const std::string& path)
{
	// Each save starts with no file at path, so a round does not meet the archive left by the one
	// before it.
	unlink(path.c_str());
	std::vector<std::string> top;
	if (DIR* d = opendir(tree.c_str())) {
		while (struct dirent* de = readdir(d))
			if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
				top.push_back(tree + "/" + de->d_name);
		closedir(d);
	}
	// readdir() returns names in no fixed order; sorting gives Freeze() the same sequence in each
	// round and on each machine, which keeps sizes comparable.
	std::sort(top.begin(), top.end());
	// Holds pointers into the strings of top, so top must stay unchanged from here until Freeze()
	// has returned.
	std::vector<const char*> paths;
	for (const std::string& p : top)
		paths.push_back(p.c_str());
	norpa::Archive archive(format);
	archive.SetPath(path);
	// An encrypting format's password, as the window's asker would give it.
	archive.SetNewPasswordAsker([](const std::string&, norpa::Secret* out) {
		out->Set("bench pass", 10);
		return true;
	});
	status_t status = archive.Freeze(paths, tree.c_str(), false);
	if (status != B_OK)
		fprintf(stderr, "saving %s failed: %s\n", path.c_str(), archive.LastError().c_str());
	return status;
}

// A missing file counts as 0 bytes. When a peer made no archive, the size ratio divides by that
// zero and prints as inf, which shows that the row has nothing to compare with.
static double SizeOf(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// A peer's command that saves the tree into out (run in the tree: its names start at ".").
struct SavePeer {
	const char* name;
	std::vector<std::string> argv; // "OUT" stands for the archive
	const char* goal;              // time / peer's, or "" for a row only reported
};

// Takes argv by value, so putting the real path in place of "OUT" leaves the caller's table intact
// for the next round. The chdir() happens in the child and does not move this process. Exit code
// 126 means the folder could not be entered, 127 that the program could not be started.
static int SpawnIn(const std::string& dir, std::vector<std::string> argv, const std::string& out)
{
	for (std::string& a : argv)
		if (a == "OUT")
			a = out;
	pid_t pid = fork();
	if (pid == 0) {
		if (chdir(dir.c_str()) != 0)
			_exit(126);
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

// Each format saved from the large tree by Archive::Freeze and by the peers that save it on
// every core, taking turns in each round: times and sizes as ratios to each peer's (bsdtar's
// xz, on one core, takes minutes and is left out). NORPA_BENCH_SAVE_ONLY=",zip,tar.gz,"
// picks rows, NORPA_BENCH_SAVE_ROUNDS the rounds.
static void SaveCases(const std::string& data, int rounds)
{
	std::string tree = data + "/large";
	if (access(tree.c_str(), R_OK) != 0)
		return;
	// Text that is not a number makes atoi() return 0, which is raised to 1 because Measure()
	// needs at least one round.
	if (const char* r = getenv("NORPA_BENCH_SAVE_ROUNDS"))
		rounds = std::max(1, atoi(r));
	const std::string z = access("/usr/bin/7zz", X_OK) == 0 ? "7zz" : "7z";
	printf("%-16s %-26s %9s %9s %7s %9s %9s %7s   goal\n", "save large tree", "peer", "MB",
	       "peer MB", "size/p", "ms", "peer ms", "time/p");
	// One entry per format, with the peers it is compared to. An empty goal makes the row say
	// "reported". The argument lists go to exec without a shell, so "xz -T0" stays a single
	// argument, as tar's -I wants it.
	struct {
		const char* suffix;
		norpa::Format format;
		std::vector<SavePeer> peers;
	} cases[] = {
	    {"tar", norpa::Format::Tar, {{"bsdtar -cf", {"bsdtar", "-cf", "OUT", "."}, ""}}},
	    {"zip",
	     norpa::Format::Zip,
	     {{"bsdtar -a -cf", {"bsdtar", "-a", "-cf", "OUT", "."}, "0.5"},
	      {"7z a -tzip -mx=5", {z, "a", "-bd", "-bso0", "-tzip", "-mx=5", "OUT", "."}, "1.0"}}},
	    {"tar.gz",
	     norpa::Format::TarGz,
	     {{"bsdtar -a -cf", {"bsdtar", "-a", "-cf", "OUT", "."}, ""},
	      {"tar -I pigz -cf", {"tar", "-I", "pigz", "-cf", "OUT", "."}, "1.0"}}},
	    {"tar.xz",
	     norpa::Format::TarXz,
	     {{"tar -I 'xz -T0' -cf", {"tar", "-I", "xz -T0", "-cf", "OUT", "."}, "1.0"}}},
	    {"tar.zst",
	     norpa::Format::TarZst,
	     {{"bsdtar -a -cf", {"bsdtar", "-a", "-cf", "OUT", "."}, ""},
	      {"tar --zstd -cf", {"tar", "--zstd", "-cf", "OUT", "."}, "1.0"}}},
	    {"aes.zip",
	     norpa::Format::ZipAes,
	     {{"7z a -tzip -mem=AES256",
	       {z, "a", "-bd", "-bso0", "-tzip", "-mx=5", "-mem=AES256", "-pbench pass", "OUT", "."},
	       ""}}},
	};
	for (const auto& c : cases) {
		// The commas on both sides make the match whole: ",tar," is not found in ",zip,tar.gz,",
		// so asking for tar.gz does not also run tar. The variable's value therefore has to begin
		// and end with a comma.
		if (const char* only = getenv("NORPA_BENCH_SAVE_ONLY"))
			if (std::string(only).find(std::string(",") + c.suffix + ",") == std::string::npos)
				continue;
		std::string ours = data + "/saved." + c.suffix;
		std::vector<std::string> theirs;
		bool failed = false;
		// Save() stands left of the ||, so it runs in each round even after an earlier failure;
		// written the other way round, the short circuit would skip it and time nothing. Once set,
		// failed stays set for the row.
		std::vector<std::function<void()>> runs = {
		    [&] { failed = Save(c.format, tree, ours) != B_OK || failed; }};
		for (size_t i = 0; i < c.peers.size(); i++) {
			theirs.push_back(data + "/saved-peer" + std::to_string(i) + "." + c.suffix);
			// i is captured by value because the lambda runs after the loop has moved on. theirs
			// is captured by reference and indexed at run time, so its growth in later passes does
			// no harm.
			runs.push_back([&, i] {
				// 7-Zip's "a" command updates an archive that already exists, so the old file has
				// to go or later rounds would time an update.
				unlink(theirs[i].c_str());
				SpawnIn(tree, c.peers[i].argv, theirs[i]);
			});
		}
		// Index 0 is our save and index i + 1 is peer i, the order in which runs was filled.
		std::vector<Timing> t = Measure(runs, [] {}, rounds);
		double size = SizeOf(ours);
		for (size_t i = 0; i < c.peers.size(); i++) {
			double tool = SizeOf(theirs[i]);
			std::string goal = c.peers[i].goal[0] != '\0'
			                       ? std::string("time/p at most ") + c.peers[i].goal
			                       : std::string("reported");
			// Tied to the position of 7-Zip's entry in the zip row's peers; reordering them would
			// put the size goal on another tool.
			if (std::string(c.suffix) == "zip" && i == 1)
				goal += ", size/p at most 1.03";
			printf("%-16s %-26s %9.1f %9.1f %7.3f %9.0f %9.0f %7.2f   %s%s\n",
			       (std::string("save ") + c.suffix).c_str(), c.peers[i].name, size / 1e6,
			       tool / 1e6, size / tool, t[0].wall * 1e3, t[i + 1].wall * 1e3,
			       t[0].wall / t[i + 1].wall, goal.c_str(), failed ? "  SAVE FAILED" : "");
			unlink(theirs[i].c_str());
		}
		printf("%-16s %-26s %9s %9s %7s %9.0f %9s %7s   CPU ms of ours\n", "", "", "", "", "",
		       t[0].cpu * 1e3, "", "");
		fflush(stdout);
		unlink(ours.c_str());
	}
}

// The large tree saved as 7z by our writer (plain, and AES with its names encrypted) and by
// libarchive's, against 7-Zip's own program at -mx=5 (7-Zip expands the wildcard itself).
static void SevenZipSaveCases(const std::string& data, int rounds)
{
	std::string tree = data + "/large";
	if (access(tree.c_str(), R_OK) != 0)
		return;
	const char* z = access("/usr/bin/7zz", X_OK) == 0 ? "7zz" : "7z";
	printf("%-30s %9s %9s %8s %9s %9s %8s   goal\n", "save the large tree as 7z", "MB", "7z MB",
	       "size w/7z", "ms", "7z ms", "w/7z");
	// Each entry pairs a way of saving with the switches that make 7-Zip do the equivalent work,
	// so the AES case also encrypts the names (-mhe=on) and uses the password that Save()
	// supplies.
	struct {
		const char* label;
		std::function<status_t(const std::string&)> save;
		std::vector<std::string> switches;
		const char* goal;
	} cases[] = {
	    {"save 7z (ours)",
	     [&](const std::string& out) { return Save(norpa::Format::SevenZip, tree, out); },
	     {"-mx=5"},
	     "w/7z at most 1.0, size w/7z at most 1.03"},
	    {"save 7z AES (ours)",
	     [&](const std::string& out) { return Save(norpa::Format::SevenZipAes, tree, out); },
	     {"-mx=5", "-mhe=on", "-pbench pass"},
	     "reported"},
	    {"save 7z (libarchive)",
	     [&](const std::string& out) {
		     unlink(out.c_str());
		     std::vector<norpa::FreezeItem> items;
		     std::string error;
		     // The same items the save panel's Freeze collects, written by libarchive.
		     std::function<void(const std::string&, const std::string&)> walk =
		         [&](const std::string& path, const std::string& name) {
			         // path is where the item lies on disk and name what it is called in the
			         // archive: the folder tree/lib is entered as "lib" and a file in it as
			         // "lib/lib0.so". A folder is added before its children.
			         norpa::FreezeItem item;
			         item.path = path;
			         item.name = name;
			         // lstat() describes a symlink itself and not its target, so a link to a
			         // folder is listed as a link and the walk does not descend through it.
			         lstat(path.c_str(), &item.st);
			         items.push_back(item);
			         if (!S_ISDIR(item.st.st_mode))
				         return;
			         std::vector<std::string> children;
			         if (DIR* d = opendir(path.c_str())) {
				         while (struct dirent* de = readdir(d))
					         if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
						         children.push_back(de->d_name);
				         closedir(d);
			         }
			         // Sorted at each level, as Save() sorts the top names, so the order of items
			         // does not depend on the file system.
			         std::sort(children.begin(), children.end());
			         for (const std::string& c : children)
				         walk(path + "/" + c, name + "/" + c);
		         };
		     std::vector<std::string> top;
		     if (DIR* d = opendir(tree.c_str())) {
			     while (struct dirent* de = readdir(d))
				     if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
					     top.push_back(de->d_name);
			     closedir(d);
		     }
		     std::sort(top.begin(), top.end());
		     for (const std::string& t : top)
			     walk(tree + "/" + t, t);
		     return norpa::FreezeLibarchive(out, norpa::Format::SevenZip, items, &error);
	     },
	     {"-mx=5"},
	     "reported"},
	};
	for (const auto& c : cases) {
		// The same two paths serve all the cases, which works because both files are removed at
		// the end of each pass.
		std::string ours = data + "/saved-ours.7z", theirs = data + "/saved-7z.7z";
		bool failed = false;
		std::vector<Timing> t = Measure(
		    {[&] { failed = c.save(ours) != B_OK || failed; },
		     [&] {
			     // Without this, "a" would add to the archive of the round before instead of
			     // writing a new one.
			     unlink(theirs.c_str());
			     std::vector<std::string> argv = {z, "a", "-bd", "-bso0", "-t7z"};
			     argv.insert(argv.end(), c.switches.begin(), c.switches.end());
			     argv.push_back(theirs);
			     argv.push_back(tree + "/*");
			     Spawn(argv);
		     }},
		    [] {}, rounds);
		// Both sizes are read before the files are unlinked below, and come from the last round.
		double size = SizeOf(ours), tool = SizeOf(theirs);
		printf("%-30s %9.1f %9.1f %8.3f %9.0f %9.0f %8.2f   %s%s\n", c.label, size / 1e6,
		       tool / 1e6, size / tool, t[0].wall * 1e3, t[1].wall * 1e3, t[0].wall / t[1].wall,
		       c.goal, failed ? "  SAVE FAILED" : "");
		fflush(stdout);
		unlink(ours.c_str());
		unlink(theirs.c_str());
	}
}

// Names in a legacy charset, as an archive from another system stores them.
static std::vector<std::string> LegacyNames(const char* charset, const char* folder,
                                            const char* file, size_t count)
{
	// iconv_open() takes the target charset first and the source second, so this converts out of
	// UTF-8.
	iconv_t cd = iconv_open(charset, "UTF-8");
	std::vector<std::string> names;
	names.reserve(count);
	for (size_t i = 0; i < count; i++) {
		// A hundred names share a folder: for i = 250 the folder ends in " 2" and the file in "
		// 250.txt".
		std::string utf8 = std::string(folder) + " " + std::to_string(i / 100) + "/" + file + " " +
		                   std::to_string(i) + ".txt";
		std::string out(utf8.size() * 2 + 8, '\0');
		char* in = utf8.data();
		char* o = out.data();
		size_t inLeft = utf8.size(), outLeft = out.size();
		// Puts the converter back in its initial state, so nothing left from one name can affect
		// the next.
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		iconv(cd, &in, &inLeft, &o, &outLeft);
		// iconv() has moved o past the last byte it wrote; cutting there removes the unused zero
		// bytes, which would otherwise count as part of the name.
		out.resize(o - out.data());
		names.push_back(std::move(out));
	}
	iconv_close(cd);
	return names;
}

// What the host's progress record does with a report: plain stores, read by another thread.
class Followed : public norpa::WorkReport
{
public:
	void SetTotals(uint64_t entries, uint64_t bytes) override
	{
		// Relaxed order is enough for the counters: each is read as a number on its own, and no
		// other data is reached through it.
		fEntriesTotal.store(entries, std::memory_order_relaxed);
		fBytesTotal.store(bytes, std::memory_order_relaxed);
	}
	void SetArchiveSize(uint64_t bytes) override { fSize.store(bytes, std::memory_order_relaxed); }
	void SetDone(uint64_t entries, uint64_t bytes) override
	{
		fEntries.store(entries, std::memory_order_relaxed);
		fBytes.store(bytes, std::memory_order_relaxed);
	}
	void SetArchiveRead(uint64_t bytes) override { fRead.store(bytes, std::memory_order_relaxed); }
	void SetEntry(const char* path) override
	{
		// A string cannot be stored atomically like the numbers, so it is guarded by a lock, whose
		// cost is part of what the followed extraction measures.
		std::lock_guard<std::mutex> hold(fLock);
		fEntry = path;
	}
	// The acquire pairs with the release in Cancel(), so a thread that sees the cancel also sees
	// what the cancelling thread wrote before it.
	bool Canceled() const override { return fCanceled.load(std::memory_order_acquire); }
	void Cancel() { fCanceled.store(true, std::memory_order_release); }
	uint64_t Bytes() const { return fBytes.load(std::memory_order_relaxed); }
	uint64_t BytesTotal() const { return fBytesTotal.load(std::memory_order_relaxed); }

private:
	std::atomic<uint64_t> fEntriesTotal{0}, fBytesTotal{0}, fSize{0}, fEntries{0}, fBytes{0},
	    fRead{0};
	std::atomic<bool> fCanceled{false};
	std::mutex fLock;
	std::string fEntry;
};

// Extraction followed against not followed (the same reader, the same tree), and how soon a
// cancel at a random moment ends an extraction and a save.
static void ProgressCases(const std::string& data)
{
	printf("%-30s %9s %9s %8s %8s   goal\n", "followed extraction", "off ms", "on ms", "on/off",
	       "cpu o/o");
	for (auto [file, format] : {std::pair{"mixed.zip", norpa::Format::Zip},
	                            {"large.tar.gz", norpa::Format::TarGz},
	                            {"large.zip", norpa::Format::Zip}}) {
		std::string path = data + "/" + file;
		if (access(path.c_str(), R_OK) != 0)
			continue;
		std::string dest = data + "/out";
		// Declared before the archives, so it is destroyed after the one that is given its
		// address.
		Followed report;
		// Both are kept for all the rounds and set up alike; the report is the one difference
		// between them, so the ratio shows what following costs.
		norpa::Archive off(format), on(format);
		Open(&off, path);
		Open(&on, path);
		on.SetReport(&report);
		// The run that comes second in a round pays for the first one's writing back, so each
		// order is measured and the ratios are averaged (geometric mean).
		std::vector<Timing> t = Measure({[&] { ExtractAll(&off, dest); },
		                                 [&] { ExtractAll(&on, dest); }},
		                                [&] { Clean(dest); }, 7);
		// The order is reversed here, so u[0] is the followed run and u[1] the other, the opposite
		// of t.
		std::vector<Timing> u = Measure({[&] { ExtractAll(&on, dest); },
		                                 [&] { ExtractAll(&off, dest); }},
		                                [&] { Clean(dest); }, 7);
		// Both factors are followed over not followed. If being second costs time, one is too high
		// and the other too low: 1.04 and 0.98 give the root of 1.0192, about 1.01.
		double wall = std::sqrt(t[1].wall / t[0].wall * (u[0].wall / u[1].wall));
		double cpu = std::sqrt(t[1].cpu / t[0].cpu * (u[0].cpu / u[1].cpu));
		printf("%-30s %9.1f %9.1f %8.3f %8.3f   on/off at most 1.01\n", file,
		       (t[0].wall + u[1].wall) / 2 * 1e3, (t[1].wall + u[0].wall) / 2 * 1e3, wall, cpu);
	}
	// A fixed seed repeats the same sequence of marks from one start of the benchmark to the next.
	// latency() uses it by reference, so its calls continue the sequence instead of sharing marks.
	std::mt19937 random(5);
	// A cancel somewhere in the first part (bytes: where the marks may fall).
	auto latency = [&](const char* what, const std::function<status_t(Followed*)>& run,
	                   const std::function<void()>& reset, uint64_t bytes) {
		std::vector<double> ms;
		for (int i = 0; i < 20; i++) {
			reset();
			Followed report;
			// Between 5% and 80% of bytes: for 1,000,000 the mark lies from 50,000 to 800,000. The
			// upper bound leaves work to be interrupted after the cancel.
			uint64_t mark = std::uniform_int_distribution<uint64_t>(bytes / 20, bytes * 8 / 10)(random);
			std::atomic<bool> done{false};
			std::atomic<int64_t> canceledAt{0};
			std::thread canceller([&] {
				// The test of done ends the loop when the run finishes or fails before reaching
				// the mark; without it the join below would wait for ever.
				while (!done && report.Bytes() < mark)
					std::this_thread::sleep_for(std::chrono::microseconds(200));
				// The time is taken before the cancel is given, so it cannot be later than the end
				// the cancel causes. The delay of up to one sleep before the mark is noticed lies
				// ahead of it and is not counted.
				canceledAt = Clock::now().time_since_epoch().count();
				report.Cancel();
			});
			status_t status = run(&report);
			int64_t end = Clock::now().time_since_epoch().count();
			done = true;
			canceller.join();
			// Runs that ended in another way, by finishing or failing, say nothing about latency
			// and are dropped. The last figure of the row tells how many of the 20 were kept.
			if (status == B_CANCELED)
				ms.push_back(std::chrono::duration<double, std::milli>(
				                 Clock::duration(end - canceledAt.load()))
				                 .count());
		}
		if (ms.empty())
			return;
		// After sorting, the middle element is the median and the last one the maximum.
		std::sort(ms.begin(), ms.end());
		printf("cancel %-23s %9.1f %9.1f %8zu   median, max ms of the cancels; at most 100\n",
		       what, ms[ms.size() / 2], ms.back(), ms.size());
	};
	printf("%-30s %9s %9s %8s\n", "cancel latency", "median", "max", "cancels");
	for (auto [file, format] : {std::pair{"large.tar.gz", norpa::Format::TarGz},
	                            {"large.zip", norpa::Format::Zip}}) {
		std::string path = data + "/" + file;
		if (access(path.c_str(), R_OK) != 0)
			continue;
		std::string dest = data + "/out";
		norpa::Archive probe(format);
		Open(&probe, path);
		Followed sized;
		probe.SetReport(&sized);
		const norpa::Listing* listing;
		probe.List(&listing);
		uint64_t bytes = 0;
		// Adds up the sizes of the entries, the scale on which latency() places its marks. A
		// negative size counts as 0; cast to unsigned, -1 would become an enormous number and
		// swamp the sum.
		for (const norpa::Entry& e : listing->entries)
			bytes += uint64_t(std::max<int64_t>(e.size, 0));
		latency(
		    (std::string("extract ") + file).c_str(),
		    [&](Followed* report) {
			    // A new archive for each attempt, so nothing of the previous, cancelled one is
			    // carried over. The old output is cleared by the reset, outside the measured time.
			    norpa::Archive a(format);
			    Open(&a, path);
			    a.SetReport(report);
			    return a.ExtractAll(dest.c_str(), false);
		    },
		    [&] { Clean(dest); }, bytes);
	}
	// A save of the large tree into a new zip and a new tar.gz.
	std::string tree = data + "/large";
	// The marks for the saves come from the sizes listed in large.zip, divided by three below: 600
	// MB gives 200 MB, so the cancels fall between 10 and 160 MB.
	if (access(tree.c_str(), R_OK) == 0) {
		uint64_t bytes = 0;
		for (const char* file : {"large.zip"}) {
			norpa::Archive probe(norpa::Format::Zip);
			Open(&probe, data + "/" + file);
			const norpa::Listing* listing;
			probe.List(&listing);
			for (const norpa::Entry& e : listing->entries)
				bytes += uint64_t(std::max<int64_t>(e.size, 0));
		}
		for (auto [name, format] : {std::pair{"saved.zip", norpa::Format::Zip},
		                            {"saved.tar.gz", norpa::Format::TarGz}}) {
			std::string target = data + "/" + name;
			latency(
			    (std::string("save ") + name).c_str(),
			    [&](Followed* report) {
				    norpa::Archive a(format);
				    a.SetPath(target);
				    a.SetReport(report);
				    // The tree folder itself is the one item here, taken relative to the data
				    // folder, whereas Save() passes the names found inside it.
				    return a.Freeze({tree.c_str()}, data.c_str(), false);
			    },
			    [&] { unlink(target.c_str()); }, bytes / 3);
			unlink(target.c_str());
		}
	}
}

// The reader's rows against their floors, as ratios of one run: listings through the reader
// against bsdtar -tf, extractions against the larger of the stream's own decoder (to
// /dev/null) and cp -a of the tree, and a call's fixed cost against starting bsdtar and
// /bin/true.
static void ReaderCases(const std::string& data)
{
	printf("%-30s %9s %9s %8s   goal\n", "reader against its floors", "ours ms", "floor ms",
	       "ratio");
	// The goal is a number here, but it too is only printed beside the ratio.
	struct {
		const char* file;
		norpa::Format format;
		double goal;
	} lists[] = {{"many.tar", norpa::Format::Tar, 0.7}, {"many.tar.gz", norpa::Format::TarGz, 0.6}};
	for (const auto& c : lists) {
		std::string path = data + "/" + c.file;
		if (access(path.c_str(), R_OK) != 0)
			continue;
		size_t count = 0;
		std::vector<Timing> t =
		    Measure({[&] { count = List<norpa::Archive>(c.format, path); },
		             [&] { Spawn({"bsdtar", "-tf", path}); }},
		            [] {}, 7);
		printf("%-30s %9.1f %9.1f %8.2f   at most %.1f (bsdtar -tf)\n",
		       (std::string("list ") + c.file + " (" + std::to_string(count) + ")").c_str(),
		       t[0].wall * 1e3, t[1].wall * 1e3, t[0].wall / t[1].wall, c.goal);
	}
	std::string dest = data + "/out", tree = data + "/large";
	// The decoder commands lack the archive's path, which is added per case. They write to stdout,
	// which Spawn() points at /dev/null, so they time decoding without any writing of files.
	struct {
		const char* file;
		norpa::Format format;
		std::vector<std::string> decoder;
	} extracts[] = {{"large.tar.gz", norpa::Format::TarGz, {"igzip", "-dc"}},
	                {"large.tar.xz", norpa::Format::TarXz, {"xz", "-T0", "-dc"}},
	                {"large.tar.zst", norpa::Format::TarZst, {"zstd", "-dc"}}};
	for (const auto& c : extracts) {
		std::string path = data + "/" + c.file;
		if (access(path.c_str(), R_OK) != 0 || access(tree.c_str(), R_OK) != 0)
			continue;
		std::vector<std::string> decode = c.decoder;
		decode.push_back(path);
		std::vector<Timing> t = Measure({[&] { Extract<norpa::Archive>(c.format, path, dest); },
		                                 [&] { Spawn(decode); },
		                                 [&] { Spawn({"cp", "-a", tree + "/.", dest}); }},
		                                [&] { Clean(dest); }, 3);
		// An extraction has to decode the stream and also write the tree, so even with both
		// overlapping it is held to the slower of the two. With a decoder at 400 ms and a copy at
		// 900 ms the floor is 900, and 945 ms for the reader gives 1.05.
		double floor = std::max(t[1].wall, t[2].wall);
		printf("%-30s %9.1f %9.1f %8.2f   at most 1.1 (%s %.0f ms, cp -a %.0f ms)\n",
		       (std::string("extract ") + c.file).c_str(), t[0].wall * 1e3, floor * 1e3,
		       t[0].wall / floor, c.decoder[0].c_str(), t[1].wall * 1e3, t[2].wall * 1e3);
	}
	Spawn({"rm", "-rf", dest});
	std::string one = data + "/one.zip";
	if (access(one.c_str(), R_OK) == 0) {
		// With 31 rounds the median is the 16th time in order, so a few disturbed calls do not
		// shift a figure of a few milliseconds. The run of "true" shows how much of bsdtar's time
		// is just starting a process.
		std::vector<Timing> t = Measure({[&] { List<norpa::Archive>(norpa::Format::Zip, one); },
		                                 [&] { Spawn({"bsdtar", "-tf", one}); },
		                                 [&] { Spawn({"true"}); }},
		                                [] {}, 31);
		printf("%-30s %9.2f %9.2f %8.2f   at most 3 ms (bsdtar -tf; /bin/true %.2f ms)\n",
		       "list one.zip: a call's cost", t[0].wall * 1e3, t[1].wall * 1e3,
		       t[0].wall / t[1].wall, t[2].wall * 1e3);
	}
}

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr,
		        "usage: %s DATA_FOLDER [list|extract|large|save|save7z|encrypted|start|identify|charset|progress|reader]...\n",
		        argv[0]);
		return 2;
	}
	std::string data = argv[1];
	setvbuf(stdout, nullptr, _IOLBF, 0); // rows as they are measured
	// With no group named, all of them run, the slow saves included. Otherwise a group runs if its
	// name appears among the arguments, in the program's own order and not the one given; an
	// unknown word matches nothing.
	auto wants = [&](const char* what) {
		if (argc == 2)
			return true;
		for (int i = 2; i < argc; i++)
			if (std::string(argv[i]) == what)
				return true;
		return false;
	};
	using norpa::Format;

	// List and extract rows share one heading, printed if either is wanted.
	if (wants("list") || wants("extract"))
		Header("case", false);
	if (wants("list"))
		ListCases(data,
		          {{"many.zip", Format::Zip, "w/bsdtar at most 0.15"},
		           {"many.tar", Format::Tar, "w/bsdtar at most 1.1"},
		           {"many.tar.gz", Format::TarGz, "w/bsdtar at most 1.1"}},
		          5, false);
	if (wants("extract"))
		ExtractCases(data,
		             {{"mixed.zip", Format::Zip, "w/in-p at most 1.05"},
		              {"mixed.tar.zst", Format::TarZst, "w/in-p at most 1.05"}},
		             3, false, 0);

	// What starting the reader process costs: an archive of one small file.
	if (wants("start")) {
		Header("one entry", false);
		ListCases(data, {{"one.zip", Format::Zip, ""}}, 31, false);
		ExtractCases(data, {{"one.zip", Format::Zip, ""}}, 31, false, 0);
	}

	// Bytes mostly in large files, in every compressed form: wall and CPU, and against cp -a
	// of the same tree where the goal is measured against a copy.
	if (wants("large")) {
		std::string dest = data + "/out";
		// The plain copy is measured on its own, and its median wall time becomes the base of the
		// "w/cp -a" column in the rows below. The "/." copies what is in the folder, not the
		// folder itself, into dest.
		double copy = Measure(
		                  {[&] {
			                  Spawn({"cp", "-a", data + "/large/.", dest});
		                  }},
		                  [&] { Clean(dest); }, 3)[0]
		                  .wall;
		printf("cp -a of the large tree: %.1f ms\n", copy * 1e3);
		Header("large tree", true);
		const char* goal = "w/in-p at most 1.05";
		ExtractCases(data,
		             {{"large.tar.gz", Format::TarGz, goal},
		              {"large.tar.xz", Format::TarXz, goal},
		              {"large-1block.tar.xz", Format::TarXz, goal},
		              {"large.tar.zst", Format::TarZst, goal},
		              {"large.tar.bz2", Format::TarBz2, goal},
		              {"large.tar.lz4", Format::Any, goal},
		              {"large.cpio.gz", Format::Any, goal},
		              {"large.zip", Format::Zip, goal}},
		             3, true, copy);
		ListCases(data,
		          {{"large.tar.gz", Format::TarGz, "w/bsdtar at most 0.5"},
		           {"many.tar.gz", Format::TarGz, "w/bsdtar at most 0.5"}},
		          5, true);
	}

	// The saved large tree's size (its libraries have hard-linked names) against bsdtar's.
	if (wants("save"))
		SaveCases(data, 3);
	// One round: libarchive's single-threaded 7z takes minutes.
	if (wants("save7z"))
		SevenZipSaveCases(data, 1);
	// The large tree encrypted (AES-256 zip, AES 7z with its names encrypted), against 7-Zip's
	// own program extracting it: the password comes from an asker, as the window's would.
	if (wants("encrypted")) {
		// The Extract() template cannot be used for these cases, because the two readers get their
		// password in different ways: Archive through an asker set on it, LocalArchive through a
		// separate PasswordSource object.
		const char* tool = access("/usr/bin/7zz", X_OK) == 0 ? "7zz" : "7z";
		printf("%-30s %9s %9s %9s %8s %8s %8s %8s   goal\n", "encrypted large tree", "worker ms",
		       "in-proc", "7z x", "w/7z", "w/in-p", "cpu w/7z", "cpu w/ip");
		std::string dest = data + "/out";
		const Case cases[] = {{"large-aes.zip", Format::Zip, "w/7z at most 1.0"},
		                      {"large-aes.7z", Format::SevenZip, "reported"}};
		for (const Case& c : cases) {
			std::string path = data + "/" + c.file;
			if (access(path.c_str(), R_OK) != 0)
				continue;
			std::vector<Timing> t = Measure(
			    {[&] {
				     norpa::Archive a(c.format);
				     a.SetPath(path);
				     a.SetPasswordAsker([](const std::string&, bool, norpa::Secret* out) {
					     out->Set("bench", 5);
					     return true;
				     });
				     if (a.ExtractAll(dest.c_str(), false) != B_OK)
					     fprintf(stderr, "extraction failed: %s\n", a.LastError().c_str());
			     },
			     [&] {
				     // Declared before the reader that gets its address, so it is destroyed after
				     // it. Both are made within the run, so each round asks for the password anew.
				     norpa::PasswordSource passwords(
				         [](const std::string&, bool, norpa::Secret* out) {
					         out->Set("bench", 5);
					         return true;
				         });
				     norpa::LocalArchive a(c.format);
				     a.SetSource(path, path);
				     a.SetPasswords(&passwords);
				     if (ExtractAll(&a, dest) != B_OK)
					     fprintf(stderr, "extraction failed: %s\n", a.LastError().c_str());
			     },
			     [&] {
				     // 7-Zip takes the values of -p and -o joined to the switch, without a space.
				     // The password has to be the one both askers give, and -y answers its
				     // questions, as there is no one to do so.
				     Spawn({tool, "x", "-bd", "-y", "-pbench", "-o" + dest, path});
			     }},
			    [&] { Clean(dest); }, 3);
			// Not printed through Row(), as the third time is 7-Zip's here and there is no copy to
			// compare with; the order of values must follow the heading above.
			printf("%-30s %9.2f %9.2f %9.2f %8.2f %8.2f %8.2f %8.2f   %s\n",
			       (std::string("extract ") + c.file).c_str(), t[0].wall * 1e3, t[1].wall * 1e3,
			       t[2].wall * 1e3, t[0].wall / t[2].wall, t[0].wall / t[1].wall,
			       t[0].cpu / t[2].cpu, t[0].cpu / t[1].cpu, c.goal);
			fflush(stdout);
		}
		Spawn({"rm", "-rf", dest});
	}

	// The per-archive choice of a charset for a million names stored in none.
	if (wants("charset")) {
		struct {
			const char *charset, *folder, *file;
		} sets[] = {{"CP1252", "Größe und Maße", "Élève année"},
		            {"CP437", "Größe und Maße", "Élève année"},
		            {"CP932", "写真", "夏休みの日記"},
		            {"KOI8-R", "Документы", "Отчёт за год"}};
		for (const auto& set : sets) {
			// Built ahead of the measurement, so the conversion of a million names is not in the
			// figures.
			std::vector<std::string> names =
			    LegacyNames(set.charset, set.folder, set.file, 1000000);
			std::string chosen;
			// A single run, so the result has one element; chosen keeps the answer of the last
			// round.
			std::vector<Timing> t = Measure(
			    {[&] { chosen = norpa::ChooseNameCharset(names, "C.UTF-8"); }}, [] {}, 5);
			printf("charset of 1,000,000 %-7s names %8.1f ms wall %8.1f ms CPU (chose %s)\n",
			       set.charset, t[0].wall * 1e3, t[0].cpu * 1e3, chosen.c_str());
		}
	}

	if (wants("progress"))
		ProgressCases(data);

	if (wants("reader"))
		ReaderCases(data);

	if (wants("identify")) {
		for (const char* file : {"many.zip", "many.tar", "many.tar.gz", "mixed.tar.zst"}) {
			std::string path = data + "/" + file;
			int fd = open(path.c_str(), O_RDONLY);
			size_t bytes = 0;
			const int rounds = 2000;
			auto start = Clock::now();
			for (int i = 0; i < rounds; i++) {
				// Reset for each call, so the figure printed is what one call read and not the sum
				// over 2,000.
				bytes = 0;
				norpa::Sniff([&](off_t at, void* b, size_t n) {
					// pread() takes the offset as an argument and leaves the file position alone,
					// so the calls do not affect each other. A failed read adds nothing to the
					// count, but its negative result is still passed on.
					ssize_t r = pread(fd, b, n, at);
					bytes += r > 0 ? r : 0;
					return r;
				});
			}
			// A mean, unlike the medians elsewhere, since the clock is read around the whole loop:
			// 0.01 s for 2,000 calls prints as 5.0 us.
			double each = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
			close(fd);
			printf("identify %-25s %8.1f us per call, %zu bytes read\n", file, each * 1e6, bytes);
		}
	}
	return 0;
}
