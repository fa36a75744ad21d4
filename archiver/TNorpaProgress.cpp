/*
 * Keeps a running count of an archiver's work that another thread can read while the work goes on.
 * The counters are separate atomics, so the archiver's thread updates them without a lock; only
 * the entry's name, a string, needs the mutex. The watching thread polls Take and may call Cancel,
 * which just raises a flag: the work stops when the archiver looks at IsCanceled.
 */
#include "TNorpaProgress.h"

TNorpaProgress::TNorpaProgress() = default;

void TNorpaProgress::SetTotals(uint64 entries, uint64 bytes)
{
	fEntriesTotal.store(entries, std::memory_order_relaxed);
	fBytesTotal.store(bytes, std::memory_order_relaxed);
}

void TNorpaProgress::SetArchiveSize(uint64 bytes)
{
	fArchiveSize.store(bytes, std::memory_order_relaxed);
}

void TNorpaProgress::SetDone(uint64 entries, uint64 bytes)
{
	fEntriesDone.store(entries, std::memory_order_relaxed);
	fBytesDone.store(bytes, std::memory_order_relaxed);
}

void TNorpaProgress::SetArchiveRead(uint64 bytes)
{
	fArchiveRead.store(bytes, std::memory_order_relaxed);
}

void TNorpaProgress::SetEntry(const char* path)
{
	std::lock_guard<std::mutex> hold(fEntryLock);
	fEntry = path != nullptr ? path : "";
}

void TNorpaProgress::EntryDone(uint64 bytes)
{
	fEntriesDone.fetch_add(1, std::memory_order_relaxed);
	fBytesDone.fetch_add(bytes, std::memory_order_relaxed);
}

// The counters are loaded one by one, so a snapshot may mix moments: an EntryDone running
// meanwhile can show in bytesDone but not yet in entriesDone.
TNorpaProgress::Snapshot TNorpaProgress::Take() const
{
	Snapshot now;
	now.entriesDone = fEntriesDone.load(std::memory_order_relaxed);
	now.entriesTotal = fEntriesTotal.load(std::memory_order_relaxed);
	now.bytesDone = fBytesDone.load(std::memory_order_relaxed);
	now.bytesTotal = fBytesTotal.load(std::memory_order_relaxed);
	now.archiveRead = fArchiveRead.load(std::memory_order_relaxed);
	now.archiveSize = fArchiveSize.load(std::memory_order_relaxed);
	std::lock_guard<std::mutex> hold(fEntryLock);
	now.entry = fEntry;
	return now;
}

void TNorpaProgress::Cancel()
{
	fCanceled.store(true, std::memory_order_release);
}

bool TNorpaProgress::IsCanceled() const
{
	return fCanceled.load(std::memory_order_acquire);
}

void TNorpaProgress::Reset()
{
	SetTotals(0, 0);
	SetDone(0, 0);
	SetArchiveRead(0);
	SetArchiveSize(0);
	SetEntry("");
	fCanceled.store(false, std::memory_order_release);
}
