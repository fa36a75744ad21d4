// Work a reader does, counted for the host that watches it from outside: the stall watch
// (decoding a stream makes no system call the host could see) and the progress the user
// sees, both in one page of memory shared with the host. Only plain stores go there, so
// counting costs the work nothing.
#ifndef NORPA_PROGRESS_H
#define NORPA_PROGRESS_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

namespace norpa
{

// The page the host maps and the reader fills; the host reads it as outside input.
struct SharedProgress {
	// One page: a reader bounded to small files (RLIMIT_FSIZE) can still have it.
	static const size_t kSize = 4096;
	static const int kSlots = 8;
	static const size_t kNameBytes = 496;

	std::atomic<uint64_t> decoded;      // bytes decoded in memory (first: the stall watch's)
	std::atomic<uint64_t> entriesDone;  // entries listed, or extracted (in place or refused)
	std::atomic<uint64_t> bytesDone;    // entry data written
	std::atomic<uint64_t> archiveRead;  // how far into the archive the reading got
	std::atomic<uint64_t> entriesWritten; // whole entries in place
	// Files under temporary names the host cannot find by the slots: complete ones waiting to
	// be put in place, and ones written while every slot was taken.
	std::atomic<uint64_t> parked;
	std::atomic<uint64_t> stamp;        // hands out the slots' stamps
	// A file being written, one per writing thread: state 0 never used, 1 being named, else
	// the stamp it was named under times 4, plus 2 while the file is written or 3 once it is
	// done (the name stays, the slot is free). The newest name is the entry at hand.
	struct Slot {
		std::atomic<uint64_t> state;
		char name[kNameBytes];
	} slots[kSlots];
};
static_assert(sizeof(SharedProgress) <= SharedProgress::kSize, "the shared page is too small");

// page lies in memory shared with the host; nullptr stops counting.
void SetSharedProgress(SharedProgress* page);
// Bytes decoded, for the stall watch.
void NoteProgress(uint64_t amount);
void NoteEntryDone();
void NoteEntryWritten();
void NoteBytesWritten(uint64_t amount);
// position: how far into the archive the reader got; only ever grows.
void NoteArchiveAt(uint64_t position);
void NoteParked(int64_t change);

// Names the file a thread writes for as long as it lives: the entry at hand, and what the
// host removes should the reader be ended in the middle of it. One copy of the name.
class EntryAtHand
{
public:
	explicit EntryAtHand(const std::string& path);
	~EntryAtHand();
	EntryAtHand(const EntryAtHand&) = delete;
	EntryAtHand& operator=(const EntryAtHand&) = delete;

private:
	SharedProgress::Slot* fSlot = nullptr;
	bool fUnnamed = false;
};

// The host's view of a page: its counts, and the names in its slots.
struct ProgressView {
	uint64_t entriesDone = 0, bytesDone = 0, archiveRead = 0, entriesWritten = 0, parked = 0;
	uint64_t newest = 0;     // the stamp of entry
	std::string entry;       // the entry at hand, or "" when none
	std::vector<std::string> writing; // every file being written (entry among them)
};
// Reads the page as it is now (the reader may be writing it, or may have been ended).
ProgressView ReadSharedProgress(const SharedProgress* page, bool allNames);

// What a long call reports to whoever follows it, and how it hears that it must stop. Called
// on the thread of the call; an implementation hands it on to another thread.
class WorkReport
{
public:
	virtual ~WorkReport() = default;
	virtual void SetTotals(uint64_t entries, uint64_t bytes) = 0;
	virtual void SetArchiveSize(uint64_t bytes) = 0;
	virtual void SetDone(uint64_t entries, uint64_t bytes) = 0;
	virtual void SetArchiveRead(uint64_t bytes) = 0;
	virtual void SetEntry(const char* path) = 0;
	virtual bool Canceled() const = 0;
};

} // namespace norpa

#endif
