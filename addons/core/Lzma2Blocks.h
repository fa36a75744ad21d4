// One raw LZMA2 stream encoded on several threads: the input is cut into blocks, each
// encoded by liblzma's raw encoder as a stream of its own (its first chunk resets the
// dictionary), and their chunks are joined in order with one end byte after the last, which
// is one valid LZMA2 stream. The caller's thread writes every output, in order; at most
// twice as many blocks as threads are held at once. Not itself shared between threads.
#ifndef NORPA_LZMA2_BLOCKS_H
#define NORPA_LZMA2_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace norpa
{

// What 7-Zip's -mx=5 packs to, measured (addons/README.md): liblzma's preset 6 (its match
// finder bt4, nice length 64) with a 16 MiB dictionary, blocks of four dictionaries.
struct Lzma2Settings {
	uint32_t preset = 6;
	uint32_t dictionary = 16u << 20;
	uint32_t niceLength = 64;
	// Input bytes per block (0: four dictionaries); threads 0: one per core, fewer where a
	// quarter of the memory does not hold an encoder and two blocks for each.
	size_t blockSize = 0;
	int threads = 0;
};

class Lzma2Blocks
{
public:
	// Takes the next piece of the stream; false stops the encoding.
	using Sink = std::function<bool(const unsigned char* data, size_t size)>;

	Lzma2Blocks(const Lzma2Settings& settings, Sink sink);
	// Stops the threads (a block being encoded ends at its next step) and waits for them.
	~Lzma2Blocks();
	Lzma2Blocks(const Lzma2Blocks&) = delete;
	Lzma2Blocks& operator=(const Lzma2Blocks&) = delete;

	bool Write(const void* data, size_t size);
	// Encodes what is left and writes the end byte; false when anything failed.
	bool Finish();
	// The LZMA2 coder's property byte (its dictionary size).
	uint8_t Property() const;
	uint64_t BytesIn() const;
	uint64_t BytesOut() const;
	const std::string& Error() const;

	struct State;

private:
	std::unique_ptr<State> fState;
};

} // namespace norpa

#endif
