// Times a second launch of a single-launch program: from just before the
// second process is started until the running instance's RefsReceived
// (which prints the monotonic clock). The display is Qt's offscreen one.
//   launch_bench PROGRAM [ROUNDS]
// PROGRAM is the single-launch test program (tests/e2e/launch).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{

// This clock is the same for all processes of the system, so a time printed by the running
// instance can be compared with one taken here.
long long monotonic_ns()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// With outFd the child writes its standard output there, with -1 to /dev/null. A NULL document
// ends the argument list early, so the program starts without one. Answers -1 when it could not be
// started.
pid_t start(const char* program, const char* document, int outFd)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (outFd >= 0)
		posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
	else
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
	char* argv[] = {const_cast<char*>(program), const_cast<char*>(document), NULL};
	pid_t pid = -1;
	if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

// Reads lines from fd until one starts with prefix; false after 20 s.
bool read_line_starting(int fd, std::string* pending, const std::string& prefix, std::string* line)
{
	// One deadline for the whole call; lines that do not match do not extend it.
	long long end = monotonic_ns() + 20000000000LL;
	while (true) {
		size_t newline;
		// Works off the lines already read before waiting for more. Lines that do not match are
		// dropped; whatever follows the match stays in pending for the next call.
		while ((newline = pending->find('\n')) != std::string::npos) {
			*line = pending->substr(0, newline);
			pending->erase(0, newline + 1);
			if (line->compare(0, prefix.size(), prefix) == 0)
				return true;
		}
		long long left = end - monotonic_ns();
		struct pollfd wait = {fd, POLLIN, 0};
		// The division rounds down, so 1 is added: with 0.4 ms left poll waits 1 ms instead of
		// returning at once.
		if (left <= 0 || poll(&wait, 1, int(left / 1000000) + 1) <= 0)
			return false;
		char buffer[4096];
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got <= 0)
			return false;
		pending->append(buffer, size_t(got));
	}
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s PROGRAM [ROUNDS]\n", argv[0]);
		return 2;
	}
	const char* program = argv[1];
	int rounds = argc > 2 ? atoi(argv[2]) : 30;
	// An array, not a pointer to a literal, because mkdtemp writes the real name over the X's.
	char folder[] = "/tmp/va-launch-bench-XXXXXX";
	if (mkdtemp(folder) == NULL)
		return 1;
	std::string runtime = std::string(folder) + "/run";
	mkdir(runtime.c_str(), 0700);
	// Set before the first start, as the children inherit the environment: both launches share
	// this fresh runtime folder, apart from that of the user's session.
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "offscreen", 1);

	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return 1;
	pid_t instance = start(program, NULL, pipeFds[1]);
	// With this copy of the write end left open, a read would not see the end of the pipe when the
	// instance dies, and would wait out the 20 s instead.
	close(pipeFds[1]);
	std::string pending, line;
	if (instance < 0 || !read_line_starting(pipeFds[0], &pending, "ready", &line)) {
		fprintf(stderr, "the first instance did not start\n");
		return 1;
	}

	std::vector<double> times;
	for (int i = 0; i < rounds; i++) {
		std::string document = std::string(folder) + "/document" + std::to_string(i) + ".txt";
		// The temporary stream is closed at the end of this statement, so the document is complete
		// before the launch and writing it is not timed.
		std::ofstream(document) << "x";
		long long before = monotonic_ns();
		pid_t second = start(program, document.c_str(), -1);
		if (second < 0 || !read_line_starting(pipeFds[0], &pending, "refs " + document, &line)) {
			fprintf(stderr, "round %d: the instance got no document\n", i);
			return 1;
		}
		// The instance's line ends its path with " t=" and its clock in nanoseconds; 3 skips those
		// characters. Received at 5000000 after a start at 3000000 makes 2 ms.
		size_t at = line.find(" t=");
		long long received = atoll(line.c_str() + at + 3);
		times.push_back((received - before) / 1e6);
		int status = 0;
		// Waits only after the time is taken, so how long the second process needs to exit does
		// not count. It also leaves no zombie behind.
		waitpid(second, &status, 0);
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			fprintf(stderr, "round %d: the second launch did not end with 0\n", i);
			return 1;
		}
	}
	kill(instance, SIGTERM);
	waitpid(instance, NULL, 0);
	std::string cleanup = std::string(folder);
	std::vector<double> sorted = times;
	std::sort(sorted.begin(), sorted.end());
	// Needs at least one round. With 30 the median is sorted[15], the 16th fastest, and p90 is
	// sorted[27], the 28th.
	printf("second launch to RefsReceived, %d rounds: min %.1f ms, median %.1f ms, "
	       "p90 %.1f ms, max %.1f ms\n",
	       rounds, sorted.front(), sorted[sorted.size() / 2], sorted[sorted.size() * 9 / 10],
	       sorted.back());
	// rmdir removes only empty folders, so the documents and the runtime folder have to go before
	// the folder that holds them.
	for (int i = 0; i < rounds; i++)
		unlink((cleanup + "/document" + std::to_string(i) + ".txt").c_str());
	rmdir(runtime.c_str());
	rmdir(cleanup.c_str());
	return 0;
}
