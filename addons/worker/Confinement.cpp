#include "Confinement.h"

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define NORPA_SANITIZED 1
#endif
#endif

namespace norpa
{

namespace
{

// Rights and fields of later Landlock versions than these headers may know.
const uint64_t kFsExecute = 1ull << 0, kFsWriteFile = 1ull << 1, kFsReadFile = 1ull << 2,
               kFsReadDir = 1ull << 3, kFsRemoveDir = 1ull << 4, kFsRemoveFile = 1ull << 5,
               kFsMakeChar = 1ull << 6, kFsMakeDir = 1ull << 7, kFsMakeReg = 1ull << 8,
               kFsMakeSock = 1ull << 9, kFsMakeFifo = 1ull << 10, kFsMakeBlock = 1ull << 11,
               kFsMakeSym = 1ull << 12, kFsRefer = 1ull << 13, kFsTruncate = 1ull << 14,
               kFsIoctlDev = 1ull << 15;
const uint64_t kNetBindTcp = 1ull << 0, kNetConnectTcp = 1ull << 1;
const uint64_t kScopeAbstractUnix = 1ull << 0, kScopeSignal = 1ull << 1;

struct RulesetAttributes {
	uint64_t handledFs;
	uint64_t handledNet;
	uint64_t scoped;
};

struct PathBeneath {
	uint64_t allowed;
	int32_t parentFd;
} __attribute__((packed));

uint64_t FsRightsOf(int abi)
{
	uint64_t rights = (1ull << 13) - 1;
	if (abi >= 2)
		rights |= kFsRefer;
	if (abi >= 3)
		rights |= kFsTruncate;
	if (abi >= 5)
		rights |= kFsIoctlDev;
	return rights;
}

bool AddRule(int ruleset, int fd, uint64_t allowed)
{
	PathBeneath rule = {allowed, fd};
	return syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

// Returns "" or what is missing.
std::string Landlock(int archiveFd, int destFd)
{
	long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
	if (abi < 1)
		return errno == EOPNOTSUPP ? "Landlock is turned off in this kernel"
		                           : "this kernel has no Landlock";
	uint64_t handled = FsRightsOf(int(abi));
	RulesetAttributes attributes = {handled, abi >= 4 ? kNetBindTcp | kNetConnectTcp : 0,
	                                abi >= 6 ? kScopeAbstractUnix | kScopeSignal : 0};
	int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, sizeof(attributes), 0));
	if (ruleset < 0)
		return "Landlock refused the rules";
	// Everything in the destination but devices, FIFOs, sockets and running programs.
	uint64_t inside = handled & ~(kFsExecute | kFsMakeChar | kFsMakeBlock | kFsMakeFifo |
	                              kFsMakeSock | kFsIoctlDev);
	bool added = AddRule(ruleset, archiveFd, kFsReadFile);
	if (destFd >= 0)
		added = added && AddRule(ruleset, destFd, inside);
	bool restricted = added && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
	close(ruleset);
	return restricted ? "" : "Landlock refused the rules";
}

#if defined(__x86_64__)
const uint32_t kArch = AUDIT_ARCH_X86_64;
const uint32_t kForeignCalls = 0x40000000; // x32
#elif defined(__aarch64__)
const uint32_t kArch = AUDIT_ARCH_AARCH64;
const uint32_t kForeignCalls = 0xffffffff;
#endif

// The low half of a call's argument (an int or unsigned int, as the kernel reads it).
const uint32_t kArg0 = offsetof(struct seccomp_data, args[0]);
const uint32_t kArg1 = offsetof(struct seccomp_data, args[1]);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "arguments' low halves come first");

// No sockets: the reader keeps only the one to its host. io_uring could make them past
// the filter. No ioctl on 0-2 and no typing into a terminal (TIOCSTI) or a console's
// selection (TIOCLINUX) on any descriptor: Landlock does not cover descriptors it got open.
std::string NoSockets()
{
#if defined(__x86_64__) || defined(__aarch64__)
	const uint32_t denied = SECCOMP_RET_ERRNO | EACCES;
	std::vector<sock_filter> filter = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
	    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kForeignCalls, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, denied),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, denied),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg0),
	    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, denied),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArg1),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 1, 0),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, denied),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	struct sock_fprog program = {(unsigned short)filter.size(), filter.data()};
	if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
		return "this kernel filters no system calls, so sockets and terminal ioctls stay open "
		       "to it";
	return "";
#else
	return "sockets stay open to it on this processor";
#endif
}

void Bound(int resource, rlim_t value)
{
	struct rlimit limit = {value, value};
	setrlimit(resource, &limit);
}

} // namespace

std::string Confine(int archiveFd, int destFd, uint64_t memory)
{
	Bound(RLIMIT_NOFILE, 1024);
	Bound(RLIMIT_CORE, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(NORPA_SANITIZED)
	// Sanitizers reserve terabytes of address space; there only the host's watch bounds it.
	// Address space is more than memory used (thread stacks, malloc arenas): room for both.
	Bound(RLIMIT_AS, rlim_t(memory * 2 + (1ull << 30)));
#else
	(void)memory;
#endif
	std::string missing;
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		return "the reader ran unconfined: the kernel refused no_new_privs";
	std::string files = Landlock(archiveFd, destFd);
	std::string sockets = NoSockets();
	if (!files.empty())
		missing = files + ", so the reader could reach every file the user can";
	if (!sockets.empty())
		missing += (missing.empty() ? "" : "; ") + sockets;
	return missing.empty() ? "" : "the reader ran unconfined: " + missing;
}

} // namespace norpa
