/*
 * Counts a reader's work in a page shared with the host, and takes the host's snapshot of that
 * page. While no page is set, the counting calls do nothing. The counters are separate relaxed
 * sums, so a snapshot may mix slightly different moments. A name is guarded by its slot's state,
 * which the snapshot reads before and after copying it.
 */
#include "Progress.h"

#include <errno.h>
#include <string.h>

#include "Failure.h"

namespace norpa
{

static std::atomic<SharedProgress*> sPage{nullptr};

static SharedProgress* Page()
{
	return sPage.load(std::memory_order_acquire);
}

void SetSharedProgress(SharedProgress* page)
{
	sPage.store(page, std::memory_order_release);
}

void NoteProgress(uint64_t amount)
{
	if (SharedProgress* page = Page())
		page->decoded.fetch_add(amount, std::memory_order_relaxed);
}

void NoteEntryDone()
{
	if (SharedProgress* page = Page())
		page->entriesDone.fetch_add(1, std::memory_order_relaxed);
}

void NoteEntryWritten()
{
	if (SharedProgress* page = Page())
		page->entriesWritten.fetch_add(1, std::memory_order_relaxed);
}

void NoteBytesWritten(uint64_t amount)
{
	if (SharedProgress* page = Page())
		page->bytesDone.fetch_add(amount, std::memory_order_relaxed);
}

void NoteArchiveAt(uint64_t position)
{
	SharedProgress* page = Page();
	if (page == nullptr)
		return;
	uint64_t was = page->archiveRead.load(std::memory_order_relaxed);
	// A failed exchange reloads was, so the loop ends once this position is stored or another
	// thread has stored one at least as far.
	while (position > was &&
	       !page->archiveRead.compare_exchange_weak(was, position, std::memory_order_relaxed)) {
	}
}

void NoteParked(int64_t change)
{
	// A change of -1 becomes 2^64 - 1, and the unsigned addition wraps, taking one off the count.
	if (SharedProgress* page = Page())
		page->parked.fetch_add(uint64_t(change), std::memory_order_relaxed);
}

EntryAtHand::EntryAtHand(const std::string& path)
{
	SharedProgress* page = Page();
	if (page == nullptr)
		return;
	for (SharedProgress::Slot& slot : page->slots) {
		uint64_t free = slot.state.load(std::memory_order_relaxed);
		// A slot is free at 0 or with both low bits set; the exchange to 1 lets just one thread
		// claim it.
		if ((free != 0 && (free & 3) != 3) ||
		    !slot.state.compare_exchange_strong(free, 1, std::memory_order_acquire))
			continue;
		// A name too long for the slot is left out; the host then looks through the folders.
		size_t n = path.size() < SharedProgress::kNameBytes ? path.size() : 0;
		memcpy(slot.name, path.data(), n);
		slot.name[n] = '\0';
		uint64_t stamp = page->stamp.fetch_add(1, std::memory_order_relaxed) + 1;
		// Stored after the name with release, so whoever sees this state also sees the name. Stamp
		// 5 gives 22, whose low bits 2 mean being written.
		slot.state.store(stamp * 4 + 2, std::memory_order_release);
		fSlot = &slot;
		return;
	}
	fUnnamed = true;
	NoteParked(1);
}

EntryAtHand::~EntryAtHand()
{
	// 22 becomes 23: stamp and name stay readable, but the slot may be claimed again.
	if (fSlot != nullptr)
		fSlot->state.store(fSlot->state.load(std::memory_order_relaxed) | 3,
		                   std::memory_order_release);
	if (fUnnamed)
		NoteParked(-1);
}

ProgressView ReadSharedProgress(const SharedProgress* page, bool allNames)
{
	ProgressView view;
	view.entriesDone = page->entriesDone.load(std::memory_order_relaxed);
	view.bytesDone = page->bytesDone.load(std::memory_order_relaxed);
	view.archiveRead = page->archiveRead.load(std::memory_order_relaxed);
	view.entriesWritten = page->entriesWritten.load(std::memory_order_relaxed);
	view.parked = page->parked.load(std::memory_order_relaxed);
	const SharedProgress::Slot* newest = nullptr;
	uint64_t newestState = 0;
	for (const SharedProgress::Slot& slot : page->slots) {
		uint64_t state = slot.state.load(std::memory_order_acquire);
		if (state >= 4 && (state >> 2) > (newestState >> 2)) {
			newest = &slot;
			newestState = state;
		}
		if (!allNames || state < 4 || (state & 3) != 2)
			continue;
		char name[SharedProgress::kNameBytes];
		memcpy(name, slot.name, sizeof(name));
		std::atomic_thread_fence(std::memory_order_acquire);
		// A changed state means the file was finished or the slot reused during the copy, so the
		// name, perhaps half overwritten, is dropped.
		if (slot.state.load(std::memory_order_relaxed) != state)
			continue;
		name[sizeof(name) - 1] = '\0';
		view.writing.emplace_back(name);
	}
	if (newest != nullptr) {
		char name[SharedProgress::kNameBytes];
		memcpy(name, newest->name, sizeof(name));
		std::atomic_thread_fence(std::memory_order_acquire);
		if (newest->state.load(std::memory_order_relaxed) == newestState) {
			name[sizeof(name) - 1] = '\0';
			view.entry = name;
			view.newest = newestState;
		}
	}
	return view;
}

Reason ReasonOfErrno(int err)
{
	switch (err) {
	case EACCES:
	case EPERM:
	case EROFS:
		return Reason::NoPermission;
	case ENOSPC:
	case EDQUOT:
		return Reason::DiskFull;
	default:
		return Reason::Unknown;
	}
}

} // namespace norpa
