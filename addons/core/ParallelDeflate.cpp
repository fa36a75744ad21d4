/*
 * Compresses blocks on a pool of threads and hands the results back by number, so that output made
 * in parallel can be joined in order. Enqueue numbers the tasks, Run picks them up in that order
 * and calls Deflate without the lock, and Take waits for one number and moves its result out.
 * fLock guards the task list and its counters; fWork wakes the threads and fDone wakes Take.
 * ParallelGzip builds one gzip stream on top: Write fills blocks, Submit queues them, Drain writes
 * them out in order, and Finish must come last.
 */
#include "ParallelDeflate.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace norpa
{

// Counts the cores this process may run on, which can be fewer than the machine has.
// hardware_concurrency may answer 0 when it does not know, hence the minimum of 1.
int UsableCores()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof(set), &set) == 0)
		return std::max(1, CPU_COUNT(&set));
	return std::max(1u, std::thread::hardware_concurrency());
}

DeflateWorkers::DeflateWorkers(int level, int threads, size_t window)
    : fLevel(level), fWindow(std::max<size_t>(window, 1)), fThreads(std::max(threads, 1))
{
	for (int i = 0; i < fThreads; i++)
		fPool.emplace_back([this] { Run(); });
}

// Tasks that have not started are discarded. A block in progress is finished first, because Run
// looks at fStop between blocks, so the join can take that long.
DeflateWorkers::~DeflateWorkers()
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fStop = true;
	}
	fWork.notify_all();
	for (std::thread& t : fPool)
		t.join();
}

uint64_t DeflateWorkers::Enqueue(std::unique_ptr<Task> task)
{
	uint64_t number;
	{
		std::lock_guard<std::mutex> hold(fLock);
		// fBase is the number of the task at the front of fTasks: with fBase 3 and two slots held,
		// the next task is number 5. Numbers stay valid as the front is popped.
		number = fBase + fTasks.size();
		fTasks.push_back(std::move(task));
	}
	fWork.notify_one();
	return number;
}

uint64_t DeflateWorkers::Queue(std::vector<unsigned char> input, size_t dictionary, bool last)
{
	auto task = std::make_unique<Task>();
	task->input = std::move(input);
	// The dictionary is the start of input itself, so it can't be longer than input; Deflate
	// subtracts one size from the other.
	task->dictionary = std::min({dictionary, kDictionaryBytes, task->input.size()});
	task->last = last;
	return Enqueue(std::move(task));
}

// The file is read by the thread that takes the task, so a waiting block holds no file data in
// memory.
uint64_t DeflateWorkers::Queue(const FileBlock& block, bool last)
{
	auto task = std::make_unique<Task>();
	task->file = block;
	task->fromFile = true;
	task->last = last;
	return Enqueue(std::move(task));
}

uint64_t DeflateWorkers::Pending() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fBase + fTasks.size() - fTaken;
}

bool DeflateWorkers::Take(uint64_t number, DeflatedBlock* out, const std::function<bool()>& stop)
{
	std::unique_lock<std::mutex> hold(fLock);
	// Asking for a number moves the window on: threads may start tasks below fFront + fWindow.
	// With a window of 4, Take(3) lets them go up to number 6.
	if (number > fFront) {
		fFront = number;
		fWork.notify_all();
	}
	for (;;) {
		if (number < fBase || number >= fBase + fTasks.size() || !fTasks[number - fBase])
			return false;
		Task* task = fTasks[number - fBase].get();
		if (task->done) {
			*out = std::move(task->result);
			fTasks[number - fBase].reset();
			fTaken++;
			// Finished slots leave from the front only, to keep the numbering. A dropped task that
			// a thread is still working on stops the loop, since popping it would free memory in
			// use.
			while (!fTasks.empty() &&
			       (!fTasks.front() ||
			        (fTasks.front()->dropped && (fTasks.front()->done || !fTasks.front()->started)))) {
				fTasks.pop_front();
				fBase++;
			}
			// Dropped tasks that never started may just have been popped; without this, fNextStart
			// - fBase in Run would wrap below zero.
			fNextStart = std::max(fNextStart, fBase);
			hold.unlock();
			fWork.notify_all();
			return true;
		}
		// The threads take 50 ms at most for a block; a cancel is heard between waits.
		if (fDone.wait_for(hold, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
			// stop runs without the lock, so the threads can go on delivering blocks meanwhile.
			// The list may change in that time, which is why the loop looks the number up afresh.
			hold.unlock();
			bool stopped = stop();
			hold.lock();
			if (stopped)
				return false;
		}
	}
}

// Leaves the slot in the list for Take to pop later. The buffers of a task in progress are not
// touched, because Deflate uses them without the lock.
void DeflateWorkers::Drop(uint64_t number)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (number < fBase || number >= fBase + fTasks.size() || !fTasks[number - fBase])
		return;
	Task* task = fTasks[number - fBase].get();
	task->dropped = true;
	if (!task->started || task->done) { // else the thread at it lets go of it when done
		task->result = DeflatedBlock();
		task->input = std::vector<unsigned char>();
	}
	fTaken++;
}

void DeflateWorkers::Run()
{
	z_stream zs{};
	// Raw deflate (the zip entry or the gzip member gives the frame), the most memory for
	// the best matches.
	bool ready = deflateInit2(&zs, fLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
	std::unique_lock<std::mutex> hold(fLock);
	for (;;) {
		fWork.wait(hold, [this] {
			return fStop || (fNextStart < fBase + fTasks.size() && fNextStart < fFront + fWindow);
		});
		if (fStop)
			break;
		Task* task = fTasks[fNextStart - fBase].get();
		fNextStart++;
		if (task == nullptr || task->dropped)
			continue;
		task->started = true;
		hold.unlock();
		// Without a working zlib stream the task still completes, with an error, so that Take
		// returns instead of waiting for it.
		if (ready)
			Deflate(&zs, task);
		else
			task->result.error = ENOMEM;
		hold.lock();
		task->done = true;
		if (task->dropped)
			task->result = DeflatedBlock();
		fDone.notify_all();
	}
	hold.unlock();
	if (ready)
		deflateEnd(&zs);
}

// Reads length bytes at offset, and the dictionary before them, from a file.
static int ReadBlock(const DeflateWorkers::FileBlock& block, std::vector<unsigned char>* input,
                     size_t* dictionary)
{
	*dictionary = size_t(std::min<uint64_t>(block.offset, DeflateWorkers::kDictionaryBytes));
	int fd = open(block.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return errno;
	input->resize(*dictionary + size_t(block.length));
	size_t got = 0;
	off_t at = off_t(block.offset - *dictionary);
	int error = 0;
	// pread may return less than asked or be interrupted, so it is repeated until the dictionary
	// and the block are both complete.
	while (got < input->size()) {
		ssize_t n = pread(fd, input->data() + got, input->size() - got, at + off_t(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			error = n < 0 ? errno : EIO; // shorter than its size: it changed
			break;
		}
		got += size_t(n);
	}
	close(fd);
	return error;
}

void DeflateWorkers::Deflate(void* stream, Task* task)
{
	z_stream& zs = *static_cast<z_stream*>(stream);
	DeflatedBlock& result = task->result;
	if (task->fromFile) {
		result.error = ReadBlock(task->file, &task->input, &task->dictionary);
		if (result.error != 0) {
			task->input = std::vector<unsigned char>();
			return;
		}
	}
	const unsigned char* in = task->input.data() + task->dictionary;
	const size_t length = task->input.size() - task->dictionary;
	result.inputBytes = length;
	// The checksum covers the block without its dictionary, as crc32_combine in Drain needs.
	result.crc = uint32_t(crc32_z(0, in, length));
	// One stream serves many blocks. The reset clears the previous block's history, and the
	// dictionary has to be set after it and before the first deflate call.
	deflateReset(&zs);
	if (task->dictionary > 0)
		deflateSetDictionary(&zs, task->input.data(), uInt(task->dictionary));
	// A sync flush adds at most an empty stored block and the bits before it.
	result.data.resize(deflateBound(&zs, uLong(length)) + 16);
	zs.next_in = const_cast<unsigned char*>(in);
	zs.avail_in = uInt(length);
	// A sync flush ends on a byte boundary without marking the end of the stream, so the next
	// block's output can follow directly. Z_FINISH sets that mark, for the last block.
	const int flush = task->last ? Z_FINISH : Z_SYNC_FLUSH;
	size_t produced = 0;
	for (;;) {
		zs.next_out = result.data.data() + produced;
		zs.avail_out = uInt(result.data.size() - produced);
		int r = deflate(&zs, flush);
		produced = result.data.size() - zs.avail_out;
		if (r == Z_STREAM_ERROR) {
			result.error = EINVAL;
			break;
		}
		// With a sync flush, a full output buffer may mean that more is pending, so the block
		// counts as done when input is used up and room is left over.
		if (task->last ? r == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0))
			break;
		if (zs.avail_out == 0)
			result.data.resize(result.data.size() * 2);
	}
	result.data.resize(produced);
	task->input = std::vector<unsigned char>();
}

ParallelGzip::ParallelGzip(int level, int threads, std::function<bool(const void*, size_t)> out)
    : fWorkers(level, threads, size_t(threads) * 2 + 2), fOut(std::move(out)),
      fWindow(size_t(threads) * 2 + 2)
{
	fBlock.reserve(DeflateWorkers::kBlockBytes);
}

bool ParallelGzip::Write(const void* data, size_t length)
{
	const unsigned char* p = static_cast<const unsigned char*>(data);
	while (length > 0 && !fFailed) {
		size_t n = std::min(length, DeflateWorkers::kBlockBytes - fBlock.size());
		fBlock.insert(fBlock.end(), p, p + n);
		p += n;
		length -= n;
		// A full block is submitted at once, which leaves fBlock empty when the data ends exactly
		// on a block boundary. Finish then submits an empty last block, which still ends the
		// deflate stream.
		if (fBlock.size() == DeflateWorkers::kBlockBytes && !Submit(false))
			return false;
	}
	return !fFailed;
}

bool ParallelGzip::Submit(bool last)
{
	std::vector<unsigned char> input;
	input.reserve(fTail.size() + fBlock.size());
	input.insert(input.end(), fTail.begin(), fTail.end());
	input.insert(input.end(), fBlock.begin(), fBlock.end());
	const size_t dictionary = fTail.size();
	const size_t keep = std::min(input.size(), DeflateWorkers::kDictionaryBytes);
	// The tail must be copied before input is moved into the queue. It becomes the next block's
	// dictionary, so matches can reach back across the boundary.
	fTail.assign(input.end() - ptrdiff_t(keep), input.end());
	fBlock.clear();
	fWorkers.Queue(std::move(input), dictionary, last);
	fQueued++;
	// Holds back the caller once enough blocks are outstanding: with one thread the window is 4,
	// so the fourth block makes Drain wait for the first. The last block waits for all of them.
	return Drain(last ? 0 : fWindow - 1);
}

bool ParallelGzip::Drain(size_t keep)
{
	if (!fStarted) {
		// No name, no time (as pigz -n -T would), from a Unix system.
		static const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
		fStarted = true;
		if (!fOut(header, sizeof(header)))
			return !(fFailed = true);
	}
	while (fQueued - fNext > keep) {
		DeflatedBlock block;
		if (!fWorkers.Take(fNext, &block, [] { return false; }) || block.error != 0)
			return !(fFailed = true);
		fNext++;
		// Joins the checksum of the stream so far with that of the next block, using the block's
		// length, so blocks must be taken in order.
		fCrc = uint32_t(crc32_combine(fCrc, block.crc, z_off_t(block.inputBytes)));
		fSize += block.inputBytes;
		if (!block.data.empty() && !fOut(block.data.data(), block.data.size()))
			return !(fFailed = true);
	}
	return true;
}

// To be called once, after the last Write. Submit(true) has drained every block by the time the
// trailer is built, so fCrc and fSize are final.
bool ParallelGzip::Finish()
{
	if (fFailed || !Submit(true))
		return false;
	unsigned char trailer[8];
	for (int i = 0; i < 4; i++) {
		// Lowest byte first: a checksum of 0x11223344 is written as 44 33 22 11.
		trailer[i] = uint8_t(fCrc >> (8 * i));
		trailer[4 + i] = uint8_t(fSize >> (8 * i)); // the size modulo 2^32
	}
	if (!fOut(trailer, sizeof(trailer)))
		return !(fFailed = true);
	return true;
}

} // namespace norpa
