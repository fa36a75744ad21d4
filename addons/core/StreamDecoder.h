// Decodes a compressed file once, on a thread of its own, checking the stream's own
// checksums in the same pass (every gzip member's CRC-32 and size, each xz block's check, a
// zstd frame's checksum, bzip2's and lz4's CRCs). libarchive reads the decoded bytes through
// Open's read callback, so it never decodes the stream itself.
#ifndef NORPA_STREAM_DECODER_H
#define NORPA_STREAM_DECODER_H

#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sniff.h"

struct archive;

namespace norpa
{

class StreamDecoder
{
public:
	// Whether this decoder reads kind (gzip, bzip2, xz, lzop, and zstd and lz4 when built in).
	static bool Handles(Kind kind);
	// The method a listing shows for kind: "Deflate", "LZMA2", ...
	static const char* MethodOf(Kind kind);

	StreamDecoder(const std::string& path, Kind kind);
	~StreamDecoder();
	StreamDecoder(const StreamDecoder&) = delete;
	StreamDecoder& operator=(const StreamDecoder&) = delete;

	// What was decoded before damage is handed out too (for a listing, which shows what a
	// cut archive holds); otherwise damage ends the stream where the last full piece did.
	void HandOutDamaged() { fHandOutDamaged = true; }
	// Starts decoding and opens a (set up with its formats) on the decoded bytes.
	int Open(struct archive* a);
	// Starts decoding, for Next alone.
	status_t Start();
	// Next piece of decoded bytes, valid until the next call: its size, 0 at the end of
	// a sound stream, -1 when the stream is damaged (Error() says why).
	ssize_t Next(const void** data);
	// Reads what the reader left to the end, so every checksum is seen: B_OK when all
	// matched, else B_BAD_DATA (or B_IO_ERROR) with Error() set.
	status_t Finish();
	// Stops decoding; the stream counts as unchecked.
	void Cancel();
	std::string Error() const;
	// The stream decoded to more than its archive's size allows (a bomb).
	bool OutgrewLimit() const;

private:
	struct Buffer {
		std::vector<unsigned char> bytes;
		size_t size = 0;
	};

	void Run();
	status_t Decode();
	// Hands a full output buffer to the reader and, unless last, gets an empty one; false
	// once cancelled.
	bool Emit(Buffer** out, bool last = false);
	// Hands out what was decoded before the stream turned out damaged, when asked to;
	// B_BAD_DATA.
	status_t Damaged(Buffer** out);
	bool Cancelled() const;
	// The codec's input: the file's next bytes; -1 once cancelled.
	ssize_t Pull(void* buffer, size_t size);
	class Sink;

	std::string fPath;
	Kind fKind;
	int fFd = -1;
	bool fHandOutDamaged = false;
	std::thread fThread;

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::unique_ptr<Buffer>> fBuffers;
	std::deque<Buffer*> fFree, fFull;
	Buffer* fHanded = nullptr; // with the reader until its next call
	bool fDone = false, fCancel = false, fStarted = false;
	uint64_t fOutput = 0, fMaxOutput = 0; // decoded so far, and the most allowed
	bool fTooLarge = false;
	uint64_t fPulled = 0; // bytes of the file read, on the decoding thread
	status_t fStatus = B_OK;
	std::string fError;
};

} // namespace norpa

#endif
