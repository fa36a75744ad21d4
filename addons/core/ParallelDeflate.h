// Deflate on every core for the writers: a zip's entries and a gzip stream cut into blocks
// that threads compress at once and the caller takes back in order. A block after the first
// of a stream starts with the 32 KiB before it as its dictionary and all but the last end
// with a sync flush, so the blocks joined are one deflate stream; their CRCs are combined.
#ifndef NORPA_PARALLEL_DEFLATE_H
#define NORPA_PARALLEL_DEFLATE_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norpa
{

// The cores this process may run on.
int UsableCores();

// What a block of input comes to: its deflate bytes and the CRC-32 of its input.
struct DeflatedBlock {
	std::vector<unsigned char> data;
	uint32_t crc = 0;
	uint64_t inputBytes = 0;
	int error = 0; // errno of reading the file, or EIO when it was shorter than its size
};

// Threads that deflate blocks in the order they were queued, at most window blocks ahead of
// the one the caller waits for, so memory stays bounded however large the input is.
class DeflateWorkers
{
public:
	static constexpr size_t kBlockBytes = 1024 * 1024;
	static constexpr size_t kDictionaryBytes = 32 * 1024;

	// A block of a file: length bytes at offset, the dictionary read from before it.
	struct FileBlock {
		std::string path;
		uint64_t offset = 0;
		uint64_t length = 0;
	};

	DeflateWorkers(int level, int threads, size_t window);
	// Stops the threads after the blocks they are at, and waits for them.
	~DeflateWorkers();
	DeflateWorkers(const DeflateWorkers&) = delete;
	DeflateWorkers& operator=(const DeflateWorkers&) = delete;

	// Queues a block and returns its number (0, 1, ... in the order queued). last ends the
	// deflate stream; otherwise it ends with a sync flush. input is the dictionary (its
	// first dictionary bytes, at most kDictionaryBytes) followed by the block.
	uint64_t Queue(std::vector<unsigned char> input, size_t dictionary, bool last);
	uint64_t Queue(const FileBlock& block, bool last);
	// Waits for block number, then hands it over; stop is asked now and then while it waits
	// and ends the wait (false) when it says so.
	bool Take(uint64_t number, DeflatedBlock* out, const std::function<bool()>& stop);
	// Blocks queued and not yet taken.
	uint64_t Pending() const;
	// Forgets block number, compressed or not (an entry the writer no longer wants).
	void Drop(uint64_t number);

private:
	struct Task {
		std::vector<unsigned char> input;
		size_t dictionary = 0;
		FileBlock file;
		bool fromFile = false;
		bool last = false;
		bool started = false, done = false, dropped = false;
		DeflatedBlock result;
	};

	void Run();
	void Deflate(void* stream, Task* task);
	uint64_t Enqueue(std::unique_ptr<Task> task);

	const int fLevel;
	const size_t fWindow;
	const int fThreads;
	mutable std::mutex fLock;
	std::condition_variable fWork; // a block may be started, or the threads must stop
	std::condition_variable fDone; // a block is done
	std::deque<std::unique_ptr<Task>> fTasks; // from number fBase on; taken ones are null
	uint64_t fBase = 0;       // the number of fTasks.front()
	uint64_t fFront = 0;      // the block the caller waits for; the window starts there
	uint64_t fNextStart = 0;  // the first block not yet started
	uint64_t fTaken = 0;
	bool fStop = false;
	std::vector<std::thread> fPool;
};

// A gzip member written on every core, as pigz writes one: Write as much as comes, then
// Finish. out takes the compressed bytes in order and says false when they could not be
// written (the writer stops there).
class ParallelGzip
{
public:
	ParallelGzip(int level, int threads, std::function<bool(const void*, size_t)> out);
	bool Write(const void* data, size_t length);
	bool Finish();

private:
	bool Submit(bool last);
	bool Drain(size_t keep);

	DeflateWorkers fWorkers;
	std::function<bool(const void*, size_t)> fOut;
	std::vector<unsigned char> fBlock;
	std::vector<unsigned char> fTail; // the last 32 KiB before fBlock
	uint64_t fNext = 0;               // the next block to write out
	uint64_t fQueued = 0;
	uint32_t fCrc = 0;
	uint64_t fSize = 0;
	bool fStarted = false, fFailed = false;
	const size_t fWindow;
};

} // namespace norpa

#endif
