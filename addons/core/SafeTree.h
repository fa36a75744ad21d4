// Writes extracted entries below one destination folder and nowhere else.
// Every path is walked from the destination's descriptor, one component at a time with
// O_NOFOLLOW; links are made last and checked; files appear only complete (temp + rename).
#ifndef NORPA_SAFE_TREE_H
#define NORPA_SAFE_TREE_H

#include <SupportDefs.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Failure.h"

namespace norpa
{

struct Limits {
	uint64_t ratio = 1000;          // output may be this many times the archive size ...
	uint64_t floor = 256ull << 20;  // ... but small archives may always give this much
	uint64_t ceiling = 64ull << 30; // and nothing ever more than this
	uint64_t maxEntries = 1000000;
	// The reader process: its memory (0: a share of the machine's) and how long it may use
	// the processor without reading or writing anything.
	uint64_t workerMemory = 0;
	unsigned stallMillis = 5000;
};

// Creates the destination folder when missing (with its parents) and opens it.
status_t OpenDestination(const char* dest, int* outFd);

// An entry whose name is taken in the destination by something this extraction did not write.
struct OverwriteQuestion {
	std::string entry;  // as the archive names it
	std::string target; // what is there, relative to the destination
	int64_t entrySize = -1;
	bool hasEntryTime = false;
	int64_t entryTime = 0;  // seconds since the epoch
	int64_t fileSize = 0;
	int64_t fileTimeNs = 0; // its modification time, nanoseconds since the epoch
};
enum class OverwriteAnswer : uint8_t { Replace = 0, Skip = 1, KeepBoth = 2, Cancel = 3 };
using OverwriteAsk = std::function<OverwriteAnswer(const OverwriteQuestion&)>;

// The name a kept copy gets: "name (n).ext", the number before the last suffix.
std::string NumberedName(const std::string& leaf, unsigned n);

// Reads the next piece of an entry's data: bytes read, 0 at the end, < 0 on error.
using DataSource = std::function<ssize_t(void* buffer, size_t size)>;

class SafeTree
{
public:
	// Per-thread cache of the last parent folder opened.
	struct Cursor {
		~Cursor();
		std::string path;
		int fd = -1;
	};

	SafeTree();
	~SafeTree();
	SafeTree(const SafeTree&) = delete;
	SafeTree& operator=(const SafeTree&) = delete;

	// Opens (creating when missing) the destination folder.
	status_t Open(const char* dest, uint64_t archiveSize, const Limits& limits = Limits());
	// The same on a folder already open; the tree owns destFd from here on.
	status_t OpenAt(int destFd, uint64_t archiveSize, const Limits& limits = Limits());
	// What every temporary name this process writes begins with.
	static std::string TempPrefix(pid_t pid);
	void SetJunkPaths(bool junk) { fJunk = junk; }
	// Asked, one question at a time, before an entry goes where something this extraction did
	// not write already is. Without it such entries are left out and Status() is B_FILE_EXISTS;
	// a folder in the way is never asked about (a folder entry merges into it).
	void SetAsker(OverwriteAsk ask) { fAsk = std::move(ask); }
	// The asker answered Cancel: nothing more is written, Status() is B_CANCELED.
	bool Canceled() const { return fCanceled.load(); }

	// The calls below may run on several threads at once, each with its own Cursor.
	// expectedSize is the size the entry declares (-1: none, then only the budget holds);
	// a byte more fails the file as it arrives, fewer at its end, and nothing stays of it.
	status_t WriteFile(Cursor& c, const std::string& name, mode_t mode, int64_t mtime, bool hasTime,
	                   const DataSource& data, int64_t expectedSize = -1);
	status_t MakeDir(Cursor& c, const std::string& name, mode_t mode, int64_t mtime, bool hasTime);
	// Made at Finish, after every file, and only when the target stays inside.
	status_t AddSymlink(const std::string& name, const std::string& target);
	status_t MakeHardlink(Cursor& c, const std::string& name, const std::string& target);
	// Records an entry that is not written, with the reason.
	status_t Refuse(const std::string& name, const std::string& reason,
	                status_t status = B_NOT_ALLOWED, Reason why = Reason::Unknown);
	// Counts an entry against the budget; false once extraction must stop.
	bool CountEntry();
	bool Stopped() const { return fStop.load(); }

	// Holds complete files under their temporary names until Commit, for streams whose
	// checksum comes only at their end; Abort removes them.
	void SetDeferCommit(bool defer) { fDefer = defer; }
	bool DefersCommit() const { return fDefer; }
	void Commit();
	void Abort();

	// Makes the links, fixes folder modes and times; returns the first failure recorded.
	status_t Finish();
	std::string ErrorText() const;
	status_t Status() const;
	// Why the first failure that has a reason happened, and the whole entries put in place.
	Failure Why() const;

	// A tree that keeps nothing, for a test: every entry's data is read to its end through the
	// same checks and bounds as an extraction, and nothing is written anywhere. Refusals of
	// what an extraction would not create (a device, a path leading out) are no damage here.
	status_t OpenDiscarding(uint64_t archiveSize, const Limits& limits = Limits());
	bool Discards() const { return fDiscard; }
	struct Damage {
		std::string entry; // "" for the archive itself
		std::string reason;
	};
	// The first kMaxDamage damaged entries in the order found, and how many there were.
	static constexpr size_t kMaxDamage = 1000;
	std::vector<Damage> Damaged() const;
	uint64_t DamagedCount() const;
	// Entries read to their end, sound or damaged.
	uint64_t EntriesRead() const { return fRead.load(); }

private:
	status_t Split(const std::string& name, std::vector<std::string>* parts, bool forLink);
	status_t OpenParent(Cursor& c, const std::vector<std::string>& parts, bool create);
	int OpenDirChain(const std::vector<std::string>& parts, size_t count, bool create);
	bool StaysInside(std::vector<std::string> dir, const std::string& target);
	status_t Fail(const std::string& name, const std::string& reason, status_t status,
	              Reason why = Reason::Unknown);
	std::string TempName();
	// Records a plain file written at key; fLock held.
	void Took(const std::string& key);
	// Where an entry goes when its name may be taken; Skip leaves it out.
	enum class Placement { New, Replace, KeepBoth, Skip };
	Placement Decide(int dirFd, const std::vector<std::string>& parts, const std::string& name,
	                 int64_t size, int64_t mtime, bool hasTime);
	// Renames tmp (in dirFd) to the entry's name as decided; parts' last becomes the name used.
	status_t Place(int dirFd, const std::string& tmp, std::vector<std::string>* parts,
	               Placement how);
	void Cancel();

	struct DirFix {
		std::vector<std::string> parts;
		mode_t mode;
		int64_t mtime;
		bool hasTime;
	};
	struct Link {
		std::string name, target;
	};
	struct Pending {
		std::vector<std::string> parts;
		std::string tmp;
		Placement how;
	};

	int fRoot;
	bool fJunk;
	uint64_t fBudget;
	uint64_t fMaxEntries;
	std::atomic<uint64_t> fWritten;
	std::atomic<uint64_t> fEntries;
	std::atomic<uint64_t> fTempCounter;
	std::atomic<bool> fStop;
	std::atomic<bool> fCanceled{false};
	OverwriteAsk fAsk;
	std::mutex fAskLock; // one question at a time
	std::atomic<uint64_t> fPlaced;
	mutable std::mutex fLock;
	status_t fStatus;
	std::string fError;
	Reason fReason;
	std::string fReasonEntry;
	std::vector<DirFix> fDirs;
	std::vector<Link> fLinks;
	std::set<std::string> fFiles; // regular files written in this run, for hard links
	bool fDefer;
	std::vector<Pending> fPending;
	std::vector<Link> fPendingHardlinks;

	// Discarding (OpenDiscarding).
	status_t Discard(const std::string& name, const DataSource& data, int64_t expectedSize);
	bool fDiscard = false;
	std::atomic<uint64_t> fRead{0};
	std::vector<Damage> fDamage; // fLock
	uint64_t fDamageCount = 0;   // fLock
};

// What a test of a whole archive found.
struct TestReport {
	uint64_t tested = 0;       // entries read to their end
	uint64_t damagedCount = 0; // every damaged entry, past the list's bound too
	std::vector<SafeTree::Damage> damaged;
	bool complete = false;     // read to the archive's end
};

} // namespace norpa

#endif
