#include "WorkerClient.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Names.h"

extern char** environ;

namespace norpa
{

namespace
{

const char kWorkerName[] = "norpa-worker";
const char kCannotRead[] = "the archive could not be read: ";
const int kTickMillis = 100;
// What an answered reader gets to end by itself before it is ended.
const int kExitGraceMillis = 2000;
// What the host keeps of a reader's standard error; the rest is read and dropped.
const size_t kErrorTextKept = 16 * 1024;

std::mutex sPathLock;
std::string sPath;

class Fd
{
public:
	explicit Fd(int fd = -1) : fFd(fd) {}
	~Fd() { Reset(); }
	Fd(const Fd&) = delete;
	Fd& operator=(const Fd&) = delete;
	void Reset(int fd = -1)
	{
		if (fFd >= 0)
			close(fFd);
		fFd = fd;
	}
	int Get() const { return fFd; }

private:
	int fFd;
};

std::string FolderOf(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Reads a small /proc file of the reader; "" when it is gone.
std::string ReadProc(pid_t pid, const char* what)
{
	std::string path = "/proc/" + std::to_string(pid) + "/" + what;
	Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
	if (fd.Get() < 0)
		return std::string();
	char buffer[512];
	ssize_t n = read(fd.Get(), buffer, sizeof(buffer) - 1);
	return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

uint64_t Field(const std::string& text, const char* name)
{
	size_t at = text.find(name);
	return at == std::string::npos ? 0 : strtoull(text.c_str() + at + strlen(name), nullptr, 10);
}

// Bytes the reader has read and written through system calls.
uint64_t IoOf(pid_t pid)
{
	std::string io = ReadProc(pid, "io");
	return Field(io, "rchar: ") + Field(io, "wchar: ");
}

uint64_t ResidentOf(pid_t pid)
{
	std::string statm = ReadProc(pid, "statm");
	size_t space = statm.find(' ');
	if (space == std::string::npos)
		return 0;
	return strtoull(statm.c_str() + space + 1, nullptr, 10) * uint64_t(sysconf(_SC_PAGESIZE));
}

// Every thread of the reader sleeps, none runs or waits for a disk: it waits for nothing
// that will come (a deadlock), as the host answers it at once.
bool AllAsleep(pid_t pid)
{
	std::string folder = "/proc/" + std::to_string(pid) + "/task";
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return false;
	bool asleep = true;
	int threads = 0;
	while (struct dirent* de = readdir(dir)) {
		if (de->d_name[0] == '.')
			continue;
		std::string stat = ReadProc(pid, ("task/" + std::string(de->d_name) + "/stat").c_str());
		size_t end = stat.rfind(") ");
		if (end == std::string::npos || end + 2 >= stat.size())
			continue;
		threads++;
		char state = stat[end + 2];
		if (state != 'S' && state != 'T' && state != 't')
			asleep = false;
	}
	closedir(dir);
	return asleep && threads > 0;
}

double Seconds(clockid_t clock)
{
	struct timespec ts;
	if (clock_gettime(clock, &ts) != 0)
		return 0;
	return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A temporary file of the reader pid: SafeTree's own, or one a file system without unnamed
// files made (AtomicFile's ".NAME.partial-PID-N").
bool IsLeftover(const char* name, const std::string& prefix, const std::string& partial)
{
	if (strncmp(name, prefix.c_str(), prefix.size()) == 0)
		return true;
	return name[0] == '.' && strstr(name + 1, partial.c_str()) != nullptr;
}

std::string PartialMark(pid_t pid)
{
	return ".partial-" + std::to_string(pid) + "-";
}

// Unlinks names in folders on a few threads: after a cancel, thousands of part files can be
// waiting, and folders do not wait for each other. Each batch holds its folder's descriptor.
class Remover
{
public:
	~Remover()
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fDone = true;
		}
		fReady.notify_all();
		for (std::thread& t : fThreads)
			t.join();
	}
	// Takes folderFd (a descriptor of its own).
	void Add(int folderFd, std::vector<std::string>&& names)
	{
		// Started only once there is something to remove.
		if (!fStarted) {
			fStarted = true;
			try {
				for (int i = 0; i < 6; i++)
					fThreads.emplace_back([this] { Run(); });
			} catch (const std::system_error&) {
			}
		}
		if (fThreads.empty()) {
			Remove(folderFd, names);
			return;
		}
		std::unique_lock<std::mutex> hold(fLock);
		// Few descriptors held at once, however large the tree.
		fRoom.wait(hold, [this] { return fQueue.size() < 64; });
		fQueue.push_back({folderFd, std::move(names)});
		fReady.notify_one();
	}

private:
	struct Batch {
		int fd;
		std::vector<std::string> names;
	};
	static void Remove(int fd, const std::vector<std::string>& names)
	{
		for (const std::string& name : names)
			unlinkat(fd, name.c_str(), 0);
		close(fd);
	}
	void Run()
	{
		for (;;) {
			std::unique_lock<std::mutex> hold(fLock);
			fReady.wait(hold, [this] { return fDone || !fQueue.empty(); });
			if (fQueue.empty())
				return;
			Batch batch = std::move(fQueue.front());
			fQueue.pop_front();
			fRoom.notify_one();
			hold.unlock();
			Remove(batch.fd, batch.names);
		}
	}

	std::mutex fLock;
	std::condition_variable fReady, fRoom;
	std::deque<Batch> fQueue;
	bool fDone = false;
	bool fStarted = false;
	std::vector<std::thread> fThreads;
};

// Temporary files a reader that was ended left behind, removed without following any link.
void RemoveLeftovers(int folderFd, const std::string& prefix, const std::string& partial,
                     int depth, Remover* remover)
{
	if (depth > 1100)
		return;
	int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return;
	DIR* dir = fdopendir(fd);
	if (dir == nullptr) {
		close(fd);
		return;
	}
	std::vector<std::string> found;
	while (struct dirent* de = readdir(dir)) {
		if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
			continue;
		if (IsLeftover(de->d_name, prefix, partial) && de->d_type != DT_DIR) {
			found.push_back(de->d_name);
			continue;
		}
		if (de->d_type != DT_DIR && de->d_type != DT_UNKNOWN)
			continue;
		int child = openat(dirfd(dir), de->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (child >= 0) {
			RemoveLeftovers(child, prefix, partial, depth + 1, remover);
			close(child);
		}
	}
	int own = found.empty() ? -1 : fcntl(dirfd(dir), F_DUPFD_CLOEXEC, 0);
	closedir(dir);
	if (own >= 0)
		remover->Add(own, std::move(found));
}

void RemoveLeftovers(int folderFd, const std::string& prefix, pid_t pid)
{
	Remover remover;
	RemoveLeftovers(folderFd, prefix, PartialMark(pid), 0, &remover);
}

// The reader's standard error: a pipe only the host reads, never the user's terminal or log.
// Read whenever it has something, so a reader that writes without end never blocks on it.
class ErrorPipe
{
public:
	bool Open()
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
			return false;
		fRead.Reset(ends[0]);
		// Above the numbers the reader's descriptors get, like the others; blocking for
		// the reader, which waits when the host is slow.
		fWrite.Reset(fcntl(ends[1], F_DUPFD_CLOEXEC, 10));
		close(ends[1]);
		return fWrite.Get() >= 0 && fcntl(fWrite.Get(), F_SETFL, 0) == 0;
	}
	int ReadEnd() const { return fRead.Get(); }
	int WriteEnd() const { return fWrite.Get(); }
	void CloseWriteEnd() { fWrite.Reset(); }

	// One read of what is there: bytes taken, 0 once the reader's end is closed, < 0 when
	// nothing is there now.
	ssize_t Take()
	{
		char buffer[16 * 1024];
		ssize_t n = read(fRead.Get(), buffer, sizeof(buffer));
		if (n > 0)
			fText.append(buffer, std::min(size_t(n), kErrorTextKept - fText.size()));
		else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
			fRead.Reset();
			return 0;
		}
		return n;
	}
	// After the reader has ended: what is left, without waiting (a process it started could
	// still hold the pipe).
	void TakeRest()
	{
		for (int i = 0; i < 256 && fRead.Get() >= 0 && Take() > 0; i++) {
		}
	}

	// The text's lines that say something, as one readable line for an error text.
	std::string Summary() const
	{
		std::string said;
		size_t start = 0;
		while (start < fText.size()) {
			size_t end = fText.find('\n', start);
			if (end == std::string::npos)
				end = fText.size();
			std::string line = fText.substr(start, end - start);
			start = end + 1;
			if (std::none_of(line.begin(), line.end(),
			                 [](char c) { return isalnum((unsigned char)c); }))
				continue;
			for (char& c : line)
				if ((unsigned char)c < 0x20 || c == 0x7f)
					c = ' ';
			size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
			said += (said.empty() ? "" : " ") + line.substr(first, last - first + 1);
			if (said.size() > 300)
				break;
		}
		if (!IsValidUtf8(said))
			said = DecodeName(said);
		return said.size() > 300 ? CutUtf8(said, 300) + "\u2026" : said;
	}
private:
	Fd fRead, fWrite;
	std::string fText;
};

// The part files of the entries an ended reader was writing, in their own folders only;
// false when one could not be named, so every folder must be looked through.
bool RemoveEntriesAtHand(int destFd, const std::vector<std::string>& writing, pid_t pid)
{
	std::string prefix = SafeTree::TempPrefix(pid), partial = PartialMark(pid);
	for (const std::string& path : writing) {
		if (path.empty())
			return false;
		// The folders as SafeTree walks them: one at a time, never through a link.
		int folder = openat(destFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		size_t start = 0;
		std::string leaf = path;
		for (size_t slash; folder >= 0 && (slash = path.find('/', start)) != std::string::npos;
		     start = slash + 1) {
			// The page is the reader's word: a name that climbs or starts at the root is
			// nothing SafeTree wrote.
			std::string part = path.substr(start, slash - start);
			int next = part.empty() || part == "." || part == ".."
			               ? -1
			               : openat(folder, part.c_str(),
			                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
			close(folder);
			folder = next;
		}
		leaf = path.substr(start);
		if (folder >= 0 && (leaf.empty() || leaf == "." || leaf == "..")) {
			close(folder);
			folder = -1;
		}
		if (folder < 0)
			continue;
		std::string mine = "." + leaf + partial;
		DIR* dir = fdopendir(folder);
		if (dir == nullptr) {
			close(folder);
			continue;
		}
		while (struct dirent* de = readdir(dir))
			if (de->d_type != DT_DIR &&
			    (strncmp(de->d_name, mine.c_str(), mine.size()) == 0 ||
			     strncmp(de->d_name, prefix.c_str(), prefix.size()) == 0))
				unlinkat(dirfd(dir), de->d_name, 0);
		closedir(dir);
	}
	return true;
}

// Hands what the page says on to the report, naming the entry at hand only when it changed.
class ReportCopier
{
public:
	ReportCopier(WorkReport* report, const SharedProgress* page) : fReport(report), fPage(page) {}
	void Copy(bool listing)
	{
		ProgressView view = ReadSharedProgress(fPage, false);
		fReport->SetDone(view.entriesDone, view.bytesDone);
		fReport->SetArchiveRead(view.archiveRead);
		if (!listing && (view.newest >> 2) != fNewest && !view.entry.empty()) {
			fNewest = view.newest >> 2;
			fReport->SetEntry(view.entry.c_str());
		}
	}

private:
	WorkReport* fReport;
	const SharedProgress* fPage;
	uint64_t fNewest = 0;
};

enum class Ending { Answered, Stalled, TooLarge, Malformed, Refused, Vanished, Canceled };

class Watcher
{
public:
	Watcher(pid_t pid, const std::atomic<uint64_t>* decoded, const Limits& limits)
	    : fPid(pid), fDecoded(decoded), fLimits(limits)
	{
		fHaveCpu = clock_getcpuclockid(pid, &fCpu) == 0;
		fMemory = limits.workerMemory != 0 ? limits.workerMemory : DefaultWorkerMemory();
		fLastChange = std::chrono::steady_clock::now();
		fCpuAtChange = fHaveCpu ? Seconds(fCpu) : 0;
	}

	// Called about every tick: false once the reader must be ended.
	bool Healthy(uint64_t received, Ending* why)
	{
		uint64_t progress = IoOf(fPid) + fDecoded->load(std::memory_order_relaxed) + received;
		auto now = std::chrono::steady_clock::now();
		double cpu = fHaveCpu ? Seconds(fCpu) : 0;
		if (progress != fProgress) {
			fProgress = progress;
			fLastChange = now;
			fCpuAtChange = cpu;
		} else {
			// A reader that computes or waits for nothing stalls; one that waits for a slow
			// disk does not.
			double idle = std::chrono::duration<double>(now - fLastChange).count();
			double stall = fLimits.stallMillis / 1000.0;
			if (idle >= stall &&
			    ((fHaveCpu && cpu - fCpuAtChange >= stall / 2) || AllAsleep(fPid))) {
				*why = Ending::Stalled;
				return false;
			}
		}
		if (ResidentOf(fPid) > fMemory) {
			*why = Ending::TooLarge;
			return false;
		}
		return true;
	}

	uint64_t Memory() const { return fMemory; }
	// The reader waited for the host (a question to the user): that time is no stall.
	void Rest()
	{
		fLastChange = std::chrono::steady_clock::now();
		fCpuAtChange = fHaveCpu ? Seconds(fCpu) : 0;
	}

private:
	pid_t fPid;
	const std::atomic<uint64_t>* fDecoded;
	Limits fLimits;
	uint64_t fMemory;
	bool fHaveCpu;
	clockid_t fCpu;
	uint64_t fProgress = UINT64_MAX;
	std::chrono::steady_clock::time_point fLastChange;
	double fCpuAtChange;
};

// The host's environment, with malloc asked to back the reader's heap with huge pages: a
// fresh process otherwise pays a page fault for every 4 KiB a long listing fills.
std::vector<std::string> ReaderEnvironment()
{
	const char kName[] = "GLIBC_TUNABLES=";
	std::string tunables = std::string(kName) + "glibc.malloc.hugetlb=1";
	std::vector<std::string> env;
	for (char** e = environ; *e != nullptr; e++) {
		if (strncmp(*e, kName, sizeof(kName) - 1) == 0)
			tunables = *e + std::string(":glibc.malloc.hugetlb=1");
		else
			env.push_back(*e);
	}
	env.push_back(tunables);
	return env;
}

bool Reaped(pid_t pid, int* status, int waitMillis)
{
	// A reader that answered closes its socket an instant before it can be reaped, so the
	// first looks come soon after each other.
	auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
	for (useconds_t nap = 50;; nap = std::min<useconds_t>(nap * 2, 5000)) {
		pid_t r = waitpid(pid, status, WNOHANG);
		if (r == pid || (r < 0 && errno == ECHILD))
			return r == pid;
		if (std::chrono::steady_clock::now() >= until)
			return false;
		usleep(nap);
	}
}

const int kNoSocket = -1, kNoPipe = -2;

// A reader process as started: its socket and its standard error.
struct Reader {
	pid_t pid = -1;
	Fd socket;
	ErrorPipe errors;
};

// Starts path as operation ("list", "extract", or "spare", which is given the descriptors
// later): 0, an errno, kNoSocket or kNoPipe. The descriptors are borrowed; all -1 for a spare.
int StartReader(const std::string& path, const char* operation,
                const std::vector<std::string>& env, int archiveFd, int destFd, int counterFd,
                Reader* out)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		return kNoSocket;
	out->socket.Reset(pair[0]);
	Fd childSocket(pair[1]);
	bool spare = archiveFd < 0;
	// Above the numbers the reader gets them under, so no dup2 below overwrites another.
	Fd archive(spare ? -1 : fcntl(archiveFd, F_DUPFD_CLOEXEC, 10));
	Fd dest(destFd >= 0 ? fcntl(destFd, F_DUPFD_CLOEXEC, 10) : -1);
	Fd childEnd(fcntl(childSocket.Get(), F_DUPFD_CLOEXEC, 10));
	Fd counter(spare ? -1 : fcntl(counterFd, F_DUPFD_CLOEXEC, 10));
	childSocket.Reset();
	if (!out->errors.Open())
		return kNoPipe;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (!spare)
		posix_spawn_file_actions_adddup2(&actions, archive.Get(), 3);
	if (dest.Get() >= 0)
		posix_spawn_file_actions_adddup2(&actions, dest.Get(), 4);
	posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), 5);
	if (!spare)
		posix_spawn_file_actions_adddup2(&actions, counter.Get(), 6);
	// Nothing of the user's terminal or logs: a reader taken over could type into the
	// terminal (TIOCSTI) or cut a log short through descriptors opened before its confinement.
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, out->errors.WriteEnd(), 2);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none, all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	// A session of its own, without a controlling terminal.
	posix_spawnattr_setflags(&attributes,
	                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
	std::string host = std::to_string(getpid());
	char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(operation),
	                const_cast<char*>(host.c_str()), nullptr};
	std::vector<std::string> copy = env;
	std::vector<char*> envp;
	for (std::string& e : copy)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	pid_t pid = -1;
	int spawned = (childEnd.Get() >= 0 && (spare || (archive.Get() >= 0 && counter.Get() >= 0)))
	                  ? posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data())
	                  : errno;
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	out->errors.CloseWriteEnd();
	if (spawned == 0)
		out->pid = pid;
	return spawned;
}

// A reader started ahead of the next call, which then pays neither the start of a process
// nor the loading of its libraries and charsets. One a thread: a window's calls come from its
// own thread, and a reader's parent-death signal follows the thread that started it, so no
// other thread's end can end it mid-call. It holds no archive until it is given one, and is
// confined then as any reader is.
struct Spare {
	std::unique_ptr<Reader> reader;
	std::string path;
	struct stat binary = {};
	std::vector<std::string> env;
	std::string inherited;
	pid_t owner = 0; // a forked child's copy is not its to end
	~Spare()
	{
		if (reader != nullptr && reader->pid > 0 && getpid() == owner) {
			kill(reader->pid, SIGKILL);
			int status;
			while (waitpid(reader->pid, &status, 0) < 0 && errno == EINTR) {
			}
		}
	}
};
thread_local std::unique_ptr<Spare> tSpare;

// What else a reader inherits from this process when it starts: its limits, the mask of new
// files' modes and its priority. A test bounds the size of the files its readers write.
std::string Inherited()
{
	std::string out;
	for (int resource = 0; resource < RLIM_NLIMITS; resource++) {
		struct rlimit limit = {};
		getrlimit(__rlimit_resource(resource), &limit);
		out += std::to_string(limit.rlim_cur) + "/" + std::to_string(limit.rlim_max) + " ";
	}
	std::string status = ReadProc(getpid(), "status");
	size_t umask = status.find("Umask:");
	out += status.substr(umask, umask == std::string::npos ? 0 : status.find('\n', umask) - umask);
	errno = 0;
	out += " " + std::to_string(getpriority(PRIO_PROCESS, 0));
	return out;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
	       a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// This thread's spare when it still runs the reader at path, in the environment a new one
// would get; nullptr otherwise (and the spare is ended).
std::unique_ptr<Reader> TakeSpare(const std::string& path, const std::vector<std::string>& env)
{
	std::unique_ptr<Spare> spare = std::move(tSpare);
	if (spare == nullptr || spare->reader == nullptr || spare->owner != getpid())
		return nullptr;
	int status;
	pid_t gone = waitpid(spare->reader->pid, &status, WNOHANG);
	if (gone != 0) {
		spare->reader->pid = -1; // reaped, or not ours to reap
		return nullptr;
	}
	struct stat now;
	if (spare->path != path || spare->env != env || spare->inherited != Inherited() ||
	    stat(path.c_str(), &now) != 0 || !SameFile(now, spare->binary))
		return nullptr;
	return std::move(spare->reader);
}

void KeepSpare(const std::string& path, const std::vector<std::string>& env)
{
	auto spare = std::make_unique<Spare>();
	spare->owner = getpid();
	spare->inherited = Inherited();
	if (stat(path.c_str(), &spare->binary) != 0)
		return;
	spare->reader = std::make_unique<Reader>();
	if (StartReader(path, "spare", env, -1, -1, -1, spare->reader.get()) != 0)
		return;
	spare->path = path;
	spare->env = env;
	tSpare = std::move(spare);
}

} // namespace

std::string WorkerPath()
{
	{
		std::lock_guard<std::mutex> lock(sPathLock);
		if (!sPath.empty())
			return sPath;
	}
	// Beside the image that holds this code: an add-on's folder, or a test's.
	Dl_info info;
	std::string image;
	if (dladdr(reinterpret_cast<void*>(&DefaultWorkerMemory), &info) != 0 &&
	    info.dli_fname != nullptr && info.dli_fname[0] == '/')
		image = info.dli_fname;
	else {
		char self[PATH_MAX];
		ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
		image = n > 0 ? std::string(self, size_t(n)) : std::string();
	}
	return FolderOf(image) + "/" + kWorkerName;
}

void SetWorkerPath(const std::string& path)
{
	std::lock_guard<std::mutex> lock(sPathLock);
	sPath = path;
}

uint64_t DefaultWorkerMemory()
{
	long pages = sysconf(_SC_PHYS_PAGES);
	long size = sysconf(_SC_PAGESIZE);
	uint64_t half = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) / 2 : 0;
	return std::clamp<uint64_t>(half, 512ull << 20, 4ull << 30);
}

WorkerOutcome RunWorker(const WorkerJob& job)
{
	WorkerOutcome outcome;
	std::string path = WorkerPath();
	Fd shared(memfd_create("norpa-progress", MFD_CLOEXEC));
	const size_t kPage = SharedProgress::kSize;
	void* map = MAP_FAILED;
	if (shared.Get() >= 0 && ftruncate(shared.Get(), kPage) == 0)
		map = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, shared.Get(), 0);
	if (map == MAP_FAILED) {
		outcome.error = std::string(kCannotRead) + "no shared memory for the reader";
		return outcome;
	}
	// A fresh memfd reads as zeros: every count 0, every slot free.
	auto* page = static_cast<SharedProgress*>(map);
	const std::atomic<uint64_t>* decoded = &page->decoded;

	std::vector<std::string> env = ReaderEnvironment();
	const char* operation = job.request.operation == worker::Operation::List ? "list" : "extract";
	std::unique_ptr<Reader> reader = TakeSpare(path, env);
	if (reader != nullptr &&
	    !worker::SendReaderDescriptors(reader->socket.Get(), job.archiveFd, job.destFd,
	                                   shared.Get()))
		reader.reset();
	int spawned = 0;
	if (reader == nullptr) {
		reader = std::make_unique<Reader>();
		spawned = StartReader(path, operation, env, job.archiveFd, job.destFd, shared.Get(),
		                      reader.get());
	}
	if (spawned != 0) {
		munmap(map, kPage);
		outcome.error = std::string(kCannotRead) +
		                (spawned == kNoPipe     ? std::string("no pipe for the reader")
		                 : spawned == kNoSocket ? std::string("no socket for the reader")
		                                        : "the reader " + path +
		                                              " could not be started: " + strerror(spawned));
		return outcome;
	}
	Fd& socket = reader->socket;
	ErrorPipe& errors = reader->errors;
	pid_t pid = reader->pid;

	Watcher watcher(pid, decoded, job.request.limits);
	// The reader bounds its address space by the same memory the watch below allows; left
	// at 0 that bound would be 1 GiB, which the threaded xz decoder outgrows on many cores.
	worker::Request asked = job.request;
	asked.limits.workerMemory = watcher.Memory();
	std::string request;
	worker::AppendRequest(&request, asked);
	size_t sent = 0;
	fcntl(socket.Get(), F_SETFL, fcntl(socket.Get(), F_GETFL) | O_NONBLOCK);
	worker::ReplyParser parser(job.listing, job.sink,
	                           job.listing != nullptr ? worker::HostListingBounds()
	                                                  : worker::ListingBounds());
	bool questioned = false;
	if (job.ask)
		parser.SetAsker([&](const OverwriteQuestion& question) {
			questioned = true;
			return job.ask(question);
		});
	Ending ending = Ending::Vanished;
	uint64_t received = 0;
	std::vector<char> buffer(256 * 1024);
	auto lastLook = std::chrono::steady_clock::now();
	const bool listing = job.request.operation == worker::Operation::List;
	ReportCopier copier(job.report, page);
	// Followed work is looked at often enough to end within a tenth of a second of a cancel.
	const int tick = job.report != nullptr ? kReportMillis : kTickMillis;
	for (;;) {
		if (job.report != nullptr) {
			copier.Copy(listing);
			if (job.report->Canceled()) {
				ending = Ending::Canceled;
				break;
			}
		}
		struct pollfd polled[2] = {
		    {socket.Get(), short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0},
		    {errors.ReadEnd(), POLLIN, 0}};
		int r = poll(polled, errors.ReadEnd() >= 0 ? 2 : 1, tick);
		if (r < 0 && errno != EINTR)
			break;
		struct pollfd& p = polled[0];
		if (r > 0 && errors.ReadEnd() >= 0 && (polled[1].revents & (POLLIN | POLLHUP | POLLERR)))
			errors.Take();
		if (r > 0 && (p.revents & POLLOUT) && sent < request.size()) {
			ssize_t n =
			    send(socket.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
			if (n > 0)
				sent += size_t(n);
			else if (n < 0 && errno != EAGAIN && errno != EINTR)
				sent = request.size(); // the reader is gone; its end tells why
			if (sent == request.size()) {
				// What was sent may have held a password.
				WipeString(&request);
				sent = 0;
			}
		}
		bool closed = false;
		if (r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
			ssize_t n = recv(socket.Get(), buffer.data(), buffer.size(), 0);
			if (n > 0) {
				received += uint64_t(n);
				if (!parser.Feed(buffer.data(), size_t(n))) {
					ending = parser.TooLarge() ? Ending::Refused : Ending::Malformed;
					break;
				}
				if (questioned) {
					request += parser.TakeAnswers();
					watcher.Rest();
					questioned = false;
				}
				worker::PasswordQuestion question;
				if (parser.TakeQuestion(&question)) {
					Secret password;
					bool given = job.askPassword && job.askPassword(question, &password);
					worker::AppendPasswordAnswer(&request, given, password);
					watcher.Rest();
				}
			} else if (n == 0 || (errno != EAGAIN && errno != EINTR))
				closed = true;
		}
		if (closed) {
			ending = parser.Done() ? Ending::Answered : Ending::Vanished;
			break;
		}
		auto now = std::chrono::steady_clock::now();
		if (now - lastLook >= std::chrono::milliseconds(kTickMillis)) {
			lastLook = now;
			if (!watcher.Healthy(received, &ending))
				break;
		}
	}
	WipeString(&request);
	// The next call's reader starts while this one ends. One that did not answer may be a
	// build that misbehaves: it gets none.
	if (ending == Ending::Answered)
		KeepSpare(path, env);
	int status = 0;
	bool ended = ending == Ending::Answered && Reaped(pid, &status, kExitGraceMillis);
	if (!ended) {
		kill(pid, SIGKILL);
		Reaped(pid, &status, INT_MAX);
	}
	errors.TakeRest();
	// Read once the reader is gone: nothing changes it any more.
	ProgressView last = ReadSharedProgress(page, true);
	if (job.report != nullptr)
		copier.Copy(listing);
	munmap(map, kPage);

	if (ending == Ending::Answered) {
		outcome.status = parser.Outcome().status;
		outcome.error = parser.Outcome().error;
		outcome.confinement = parser.Outcome().confinement;
		outcome.failure = parser.Outcome().failure;
		if (job.test != nullptr && parser.HasTestReport())
			*job.test = parser.Test();
		else if (job.test != nullptr && outcome.status == B_OK) {
			outcome.status = B_BAD_DATA;
			outcome.error = std::string(kCannotRead) + "the reader's answer held no test report";
		}
		if (outcome.status == B_BAD_DATA && outcome.failure.reason == Reason::Unknown)
			outcome.failure.reason = Reason::Damaged;
		if (outcome.status != B_OK && !outcome.confinement.empty())
			outcome.error += (outcome.error.empty() ? "" : " ") + ("(" + outcome.confinement + ")");
		return outcome;
	}
	outcome.failure.entriesWritten = last.entriesWritten;
	switch (ending) {
	case Ending::Canceled:
		outcome.status = B_CANCELED;
		outcome.error = "cancelled";
		outcome.failure.reason = Reason::Canceled;
		break;
	case Ending::Stalled:
		outcome.status = B_TIMED_OUT;
		outcome.error = std::string(kCannotRead) + "it made no progress";
		outcome.failure.reason = Reason::ReaderStalled;
		break;
	case Ending::TooLarge:
		outcome.failure.reason = Reason::TooLarge;
		outcome.status = B_NO_MEMORY;
		outcome.error = std::string(kCannotRead) + "it needed more memory than the " +
		                std::to_string(watcher.Memory() >> 20) + " MiB allowed";
		break;
	case Ending::Refused:
		outcome.failure.reason = Reason::TooLarge;
		outcome.status = worker::kListingTooLarge;
		outcome.error = "the listing was refused: " + parser.Problem();
		break;
	case Ending::Malformed:
		outcome.status = B_BAD_DATA;
		outcome.error = std::string(kCannotRead) + "the reader's answer was malformed (" +
		                parser.Problem() + ")";
		break;
	default:
		outcome.status = B_BAD_DATA;
		outcome.failure.reason = Reason::ReaderCrashed;
		outcome.error = std::string(kCannotRead) + "the reader crashed";
		// What it wrote on its standard error, as a sanitizer or the C++ runtime does.
		if (!errors.Summary().empty())
			outcome.error += ": " + errors.Summary();
		break;
	}
	// The entries at hand where they are known; every folder when files wait under temporary
	// names elsewhere, or the reader was not seen to name them.
	if (job.destFd >= 0 && (ending != Ending::Canceled || last.parked != 0 ||
	                        !RemoveEntriesAtHand(job.destFd, last.writing, pid)))
		RemoveLeftovers(job.destFd, SafeTree::TempPrefix(pid), pid);
	if (job.listing != nullptr)
		*job.listing = Listing();
	if (job.sink != nullptr && job.sink->discard)
		job.sink->discard();
	return outcome;
}

} // namespace norpa
