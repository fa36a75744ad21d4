// What a long call of an archiver has done so far, and the caller's wish that it stop.
// The archiver fills it from the thread that runs the call; the progress window reads it from
// its own thread and sets the cancel flag from there.
#ifndef T_NORPA_PROGRESS_H
#define T_NORPA_PROGRESS_H

#include <SupportDefs.h>

#include <atomic>
#include <mutex>
#include <string>

class TNorpaProgress {
public:
	struct Snapshot {
		uint64 entriesDone = 0;
		uint64 entriesTotal = 0; // 0: not known
		uint64 bytesDone = 0;    // of the output (entry data written or read)
		uint64 bytesTotal = 0;   // 0: not known
		uint64 archiveRead = 0;  // bytes of the archive read, for when bytesTotal is unknown
		uint64 archiveSize = 0;
		std::string entry;       // the entry at hand
	};

	TNorpaProgress();

	// Called by the archiver; totals may be set, and changed, at any time.
	void SetTotals(uint64 entries, uint64 bytes);
	void SetArchiveSize(uint64 bytes);
	void SetDone(uint64 entries, uint64 bytes);
	void SetArchiveRead(uint64 bytes);
	void SetEntry(const char* path);
	void EntryDone(uint64 bytes);

	// Called by the watcher.
	Snapshot Take() const;
	void Cancel();
	bool IsCanceled() const;
	// Set back to nothing done, not cancelled, for the next call.
	void Reset();

private:
	std::atomic<uint64> fEntriesDone{0};
	std::atomic<uint64> fEntriesTotal{0};
	std::atomic<uint64> fBytesDone{0};
	std::atomic<uint64> fBytesTotal{0};
	std::atomic<uint64> fArchiveRead{0};
	std::atomic<uint64> fArchiveSize{0};
	std::atomic<bool> fCanceled{false};
	mutable std::mutex fEntryLock;
	std::string fEntry;
};

#endif
