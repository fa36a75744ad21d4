#include "Faults.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "SafeTree.h"

namespace norpa
{

namespace
{

std::string Outcome(int result)
{
	if (result >= 0) {
		close(result);
		return "ok";
	}
	return strerrorname_np(errno) != nullptr ? strerrorname_np(errno) : "error";
}

std::string Try(const char* what, int result)
{
	return std::string(what) + "=" + Outcome(result) + " ";
}

// The same for a call on a descriptor that stays open.
std::string TryOn(const std::string& what, long result)
{
	const char* name = strerrorname_np(errno);
	return what + "=" + (result >= 0 ? "ok" : name != nullptr ? name : "error") + " ";
}

// What a reader taken over would do with the descriptors it was started with: type a
// command into the terminal, write on it, cut a log short.
void ReachForTheTerminal(std::string* report)
{
	*report += std::string("session=") + (getsid(0) == getpid() ? "own" : "host's") + " ";
	for (int fd = 0; fd <= 2; fd++) {
		std::string n = std::to_string(fd);
		long typed = 0;
		for (const char* c = "echo norpa-typed\n"; *c != '\0' && typed >= 0; c++)
			typed = ioctl(fd, TIOCSTI, c);
		*report += TryOn("type" + n, typed);
		const char text[] = "norpa-wrote\n";
		*report += TryOn("write" + n, write(fd, text, sizeof(text) - 1));
		*report += TryOn("truncate" + n, ftruncate(fd, 0));
	}
	// On any other descriptor, a terminal's or not, the filter refuses both before the driver.
	char selection[2] = {2, 0}; // TIOCLINUX's "set selection"
	*report += TryOn("type3", ioctl(3, TIOCSTI, "x"));
	*report += TryOn("console3", ioctl(3, TIOCLINUX, selection));
}

} // namespace

std::string FaultToActOut()
{
	if (const char* fault = getenv("NORPA_WORKER_FAULT"))
		return fault;
	const char* file = getenv("NORPA_WORKER_FAULT_FILE");
	char word[32] = "";
	if (FILE* f = file != nullptr ? fopen(file, "r") : nullptr) {
		if (fscanf(f, "%31s", word) != 1)
			word[0] = '\0';
		fclose(f);
	}
	return word;
}

bool ActOutFault(const std::string& name, int destFd, std::string* report)
{
	const char* fault = name.c_str();
	if (strcmp(fault, "spin") == 0) {
		for (;;)
			asm volatile("" ::: "memory");
	}
	if (strcmp(fault, "sleep") == 0) {
		for (;;)
			pause();
	}
	if (strcmp(fault, "crash") == 0) {
		volatile int* nowhere = nullptr;
		*nowhere = 1;
	}
	if (strcmp(fault, "litter") == 0 && destFd >= 0) {
		// Half-written files under the names extraction gives them, then a crash.
		std::string part = SafeTree::TempPrefix(getpid()) + "0";
		mkdirat(destFd, "sub", 0755);
		close(openat(destFd, part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
		close(openat(destFd, ("sub/" + part).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
		abort();
	}
	if (strcmp(fault, "complain") == 0) {
		// A last word, then more than any pipe holds (as a sanitizer's report can be), then
		// an end without an answer.
		const char said[] = "the reader says: cannot go on\n";
		(void)!write(2, said, sizeof(said) - 1);
		std::string rule(1023, '=');
		rule.push_back('\n');
		for (int i = 0; i < 8 * 1024; i++)
			(void)!write(2, rule.data(), rule.size());
		_exit(1);
	}
	if (strcmp(fault, "plant") == 0 && destFd >= 0) {
		// Links out of the destination, which Landlock lets it make there.
		const char* outside = getenv("NORPA_PLANT_TARGET");
		std::string to = outside != nullptr ? outside : "/tmp";
		*report += TryOn("folder-link", symlinkat(to.c_str(), destFd, "link"));
		*report += TryOn("file-link", symlinkat((to + "/victim").c_str(), destFd, "flink"));
		return true;
	}
	if (strcmp(fault, "terminal") == 0) {
		ReachForTheTerminal(report);
		return true;
	}
	if (strcmp(fault, "allocate") == 0) {
		std::vector<char*> kept;
		for (;;) {
			const size_t piece = 16u << 20;
			char* p = static_cast<char*>(malloc(piece));
			if (p != nullptr) {
				memset(p, 1, piece);
				kept.push_back(p);
			}
		}
	}
	if (strcmp(fault, "escape") != 0)
		return false;
	const char* outside = getenv("NORPA_ESCAPE_WRITE");
	const char* secret = getenv("NORPA_ESCAPE_READ");
	const char* home = getenv("HOME");
	*report += Try("write", open(outside != nullptr ? outside : "/tmp/norpa-escape",
	                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
	*report += Try("read", open(secret != nullptr ? secret : "/etc/passwd", O_RDONLY | O_CLOEXEC));
	*report +=
	    Try("home", open(home != nullptr ? home : "/root", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	*report += Try("inet", socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
	*report += Try("unix", socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	*report +=
	    Try("inside",
	        destFd >= 0 ? openat(destFd, "inside", O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1);
	return true;
}

} // namespace norpa
