/*
 * Cuts a byte stream into blocks, compresses each with liblzma and passes the results to a sink in
 * input order. Write fills a buffer, and each full buffer goes through Submit, which encodes it in
 * place when there is one thread and otherwise queues it for a worker running Run. The caller's
 * thread later takes blocks back oldest first through Drain, and Put gives their bytes to the
 * sink. The first failure is kept and stops further work. Finish must come last, as it submits the
 * remainder and ends the stream.
 */
#include "Lzma2Blocks.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norpa
{

namespace
{

// Shared by the worker queue and the ordered list. While encoding, the worker owns it without the
// lock; the caller reads out, ok and error only after seeing done under the lock.
struct Block {
	std::vector<unsigned char> in;
	uint32_t dictionary = 0;
	std::string out;
	bool done = false; // under the state's lock
	bool ok = false;
	std::string error;
};

// The smallest dictionary LZMA2's property byte can say that holds size.
uint8_t PropertyFor(uint32_t size)
{
	// Sizes alternate between 2 and 3 times a power of two: p = 0 gives 4096, 1 gives 6144, 24
	// gives 16 MiB.
	for (uint8_t p = 0; p < 40; p++)
		if ((uint64_t(2 | (p & 1)) << (p / 2 + 11)) >= size)
			return p;
	return 40;
}

// A dictionary no larger than the block needs: a small save allocates little.
uint32_t DictionaryFor(uint32_t wanted, size_t input)
{
	// With 16 MiB wanted and 100000 bytes of input, doubling from 4096 stops at 131072.
	uint32_t d = 4096;
	while (d < wanted && d < input)
		d <<= 1;
	return std::min(d, wanted);
}

// One block as a raw LZMA2 stream less its end byte; stops at the next step when stop is set.
void Encode(const Lzma2Settings& s, Block* b, const std::atomic<bool>& stop)
{
	lzma_options_lzma options;
	if (lzma_lzma_preset(&options, s.preset)) {
		b->error = "the LZMA2 preset is not known";
		return;
	}
	options.dict_size = b->dictionary;
	options.nice_len = s.niceLength;
	lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
	lzma_stream strm = LZMA_STREAM_INIT;
	lzma_ret r = lzma_raw_encoder(&strm, filters);
	if (r != LZMA_OK) {
		b->error = r == LZMA_MEM_ERROR ? "out of memory for the LZMA2 encoder"
		                               : "the LZMA2 encoder cannot start";
		return;
	}
	// Chunks that do not pack are stored: 3 bytes more per 64 KiB at worst.
	b->out.resize(b->in.size() + b->in.size() / 16384 + 256);
	// Input goes in 1 MiB at a time so that stop is looked at between pieces.
	const size_t step = 1 << 20;
	strm.next_in = b->in.data();
	strm.next_out = reinterpret_cast<uint8_t*>(b->out.data());
	strm.avail_out = b->out.size();
	size_t left = b->in.size();
	for (;;) {
		if (stop.load(std::memory_order_relaxed)) {
			b->error = "stopped";
			break;
		}
		size_t piece = std::min(left, step);
		strm.avail_in = piece;
		// An empty block finishes at once, since piece and left are both 0.
		r = lzma_code(&strm, piece == left ? LZMA_FINISH : LZMA_RUN);
		left -= piece - strm.avail_in;
		if (r == LZMA_STREAM_END) {
			size_t n = b->out.size() - strm.avail_out;
			// The end byte goes once, after the last block.
			b->ok = n > 0 && b->out[n - 1] == 0;
			b->out.resize(b->ok ? n - 1 : 0);
			if (!b->ok)
				b->error = "the LZMA2 encoder ended oddly";
			break;
		}
		if (r != LZMA_OK || strm.avail_out == 0) {
			b->error = r == LZMA_MEM_ERROR ? "out of memory for the LZMA2 encoder"
			                               : "the LZMA2 encoder failed";
			break;
		}
	}
	lzma_end(&strm);
	// Frees the input now, as the encoded block may wait long behind older ones.
	std::vector<unsigned char>().swap(b->in);
}

} // namespace

struct Lzma2Blocks::State {
	Lzma2Settings settings;
	Sink sink;
	size_t blockSize = 0;
	size_t threads = 1;
	std::vector<unsigned char> current;
	// Blocks handed out, oldest first; only the caller's thread touches it.
	std::deque<std::shared_ptr<Block>> order;
	std::mutex lock;
	std::condition_variable work;
	std::condition_variable finished;
	std::deque<std::shared_ptr<Block>> queue; // under lock
	bool quit = false;                        // under lock
	std::atomic<bool> stop{false};
	std::vector<std::thread> workers;
	uint64_t bytesIn = 0;
	uint64_t bytesOut = 0;
	uint32_t largestDictionary = 4096;
	bool failed = false;
	std::string error;

	void Run()
	{
		std::unique_lock<std::mutex> held(lock);
		for (;;) {
			work.wait(held, [this] { return quit || !queue.empty(); });
			// Blocks still queued are dropped: quit is set only by the destructor, when nobody
			// waits for them.
			if (quit)
				return;
			std::shared_ptr<Block> b = queue.front();
			queue.pop_front();
			held.unlock();
			Encode(settings, b.get(), stop);
			held.lock();
			b->done = true;
			finished.notify_all();
		}
	}

	bool Put(const std::string& data)
	{
		bytesOut += data.size();
		if (!data.empty() &&
		    !sink(reinterpret_cast<const unsigned char*>(data.data()), data.size())) {
			Fail("the output cannot be written");
			return false;
		}
		return true;
	}

	// Keeps the first reason, because setting stop makes other blocks fail with "stopped".
	void Fail(const std::string& why)
	{
		if (!failed)
			error = why;
		failed = true;
		stop = true;
	}

	// Writes the oldest block out once it is encoded.
	bool Drain()
	{
		std::shared_ptr<Block> b = order.front();
		order.pop_front();
		{
			std::unique_lock<std::mutex> held(lock);
			// Waits for this block even if later ones are done, which keeps the output in order.
			finished.wait(held, [&] { return b->done; });
		}
		if (!b->ok) {
			Fail(b->error);
			return false;
		}
		return Put(b->out);
	}

	bool Submit()
	{
		auto b = std::make_shared<Block>();
		b->in.swap(current);
		b->dictionary = DictionaryFor(settings.dictionary, b->in.size());
		largestDictionary = std::max(largestDictionary, b->dictionary);
		if (threads <= 1) {
			Encode(settings, b.get(), stop);
			if (!b->ok) {
				Fail(b->error);
				return false;
			}
			return Put(b->out);
		}
		// Starts at most one worker per submitted block, so a one-block stream starts one thread.
		if (workers.size() < threads)
			workers.emplace_back([this] { Run(); });
		{
			std::lock_guard<std::mutex> held(lock);
			queue.push_back(b);
		}
		work.notify_one();
		order.push_back(b);
		// Holds the caller back: with 4 threads, the eighth outstanding block makes it drain the
		// oldest.
		while (order.size() >= 2 * threads)
			if (!Drain())
				return false;
		return true;
	}

	~State()
	{
		stop = true;
		{
			// Under the lock, so a worker between testing quit and going to sleep cannot miss the
			// wakeup.
			std::lock_guard<std::mutex> held(lock);
			quit = true;
		}
		work.notify_all();
		for (std::thread& t : workers)
			t.join();
	}
};

Lzma2Blocks::Lzma2Blocks(const Lzma2Settings& settings, Sink sink) : fState(new State)
{
	State* s = fState.get();
	s->settings = settings;
	s->sink = std::move(sink);
	s->blockSize = settings.blockSize != 0 ? settings.blockSize : size_t(settings.dictionary) * 4;
	unsigned cores = std::max(1u, std::thread::hardware_concurrency());
	s->threads = settings.threads > 0 ? size_t(settings.threads) : cores;
	if (settings.threads <= 0) {
		// Each thread holds an encoder, the block it encodes and one waiting.
		lzma_options_lzma options;
		lzma_lzma_preset(&options, settings.preset);
		options.dict_size = settings.dictionary;
		options.nice_len = settings.niceLength;
		lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
		uint64_t each = lzma_raw_encoder_memusage(filters) + 2 * uint64_t(s->blockSize);
		long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
		// If each thread needed 320 MiB, 8 GiB of memory would allow 2048 / 320 = 6 threads,
		// capped at the core count. Where sysconf fails, the core count stands.
		if (pages > 0 && page > 0 && each != UINT64_MAX)
			s->threads = size_t(
			    std::clamp<uint64_t>(uint64_t(pages) * uint64_t(page) / 4 / each, 1, s->threads));
	}
	s->current.reserve(std::min<size_t>(s->blockSize, 1 << 20));
}

// Defined here because unique_ptr needs the complete State to delete it; ~State joins the workers.
Lzma2Blocks::~Lzma2Blocks() {}

bool Lzma2Blocks::Write(const void* data, size_t size)
{
	State* s = fState.get();
	const unsigned char* p = static_cast<const unsigned char*>(data);
	while (size > 0 && !s->failed) {
		size_t n = std::min(size, s->blockSize - s->current.size());
		s->current.insert(s->current.end(), p, p + n);
		s->bytesIn += n;
		p += n;
		size -= n;
		if (s->current.size() == s->blockSize && !s->Submit())
			return false;
	}
	return !s->failed;
}

bool Lzma2Blocks::Finish()
{
	State* s = fState.get();
	// Empty input still submits one empty block; input ending on a block boundary leaves nothing
	// to submit.
	if (!s->failed && (!s->current.empty() || s->bytesIn == 0))
		s->Submit();
	while (!s->failed && !s->order.empty())
		s->Drain();
	return !s->failed && s->Put(std::string(1, '\0'));
}

// Covers the largest dictionary of the blocks submitted so far, so it is final only after Finish.
uint8_t Lzma2Blocks::Property() const
{
	return PropertyFor(fState->largestDictionary);
}

uint64_t Lzma2Blocks::BytesIn() const
{
	return fState->bytesIn;
}

// Counts the end byte too, and a piece the sink refused.
uint64_t Lzma2Blocks::BytesOut() const
{
	return fState->bytesOut;
}

const std::string& Lzma2Blocks::Error() const
{
	return fState->error;
}

} // namespace norpa
