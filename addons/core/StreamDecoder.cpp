/*
 * Runs a codec on its own thread and passes the decoded bytes to one reader through a fixed set of
 * buffers. Start opens the file, sets the output bound and launches Run. Decode then feeds the
 * codec through Pull and collects its output in a Sink. Emit queues full buffers on fFull, and
 * Next takes them from there and returns each to fFree one call later. fLock guards the queues and
 * the final status, and fChanged wakes whichever side is waiting.
 */
#include "StreamDecoder.h"

#include "Progress.h"

#include "SafeTree.h"

#include <archive.h>
#include <fcntl.h>
#include <unistd.h>

#include "Codec.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norpa
{

namespace
{

const size_t kOutput = 1 << 20;
const int kBuffers = 8; // decoded bytes the decoder may run ahead of the reader

const char* const kDamaged =
    "the compressed stream is damaged or cut short (its checksum does not match)";

la_ssize_t ReadCallback(struct archive* a, void* client, const void** data)
{
	auto* decoder = static_cast<StreamDecoder*>(client);
	ssize_t n = decoder->Next(data);
	if (n < 0)
		archive_set_error(a, EIO, "%s", decoder->Error().c_str());
	return n;
}

} // namespace

bool StreamDecoder::Handles(Kind kind)
{
	return CodecFor(kind) != nullptr;
}

const char* StreamDecoder::MethodOf(Kind kind)
{
	switch (kind) {
	case Kind::Gzip:
		return "Deflate";
	case Kind::Bzip2:
		return "BZip2";
	case Kind::Xz:
		return "LZMA2";
	case Kind::Zstd:
		return "Zstandard";
	case Kind::Lz4:
		return "LZ4";
	case Kind::Lzop:
		return "LZO";
	default:
		return "";
	}
}

StreamDecoder::StreamDecoder(const std::string& path, Kind kind) : fPath(path), fKind(kind) {}

StreamDecoder::~StreamDecoder()
{
	// Cancel has to come before the join, because the decoding thread may be waiting in Emit for a
	// buffer that no reader will return. The descriptor is closed last, since Pull reads from it
	// until the thread ends.
	Cancel();
	if (fThread.joinable())
		fThread.join();
	if (fFd >= 0)
		close(fFd);
}

int StreamDecoder::Open(struct archive* a)
{
	if (Start() != B_OK) {
		archive_set_error(a, errno, "cannot open the archive");
		return ARCHIVE_FATAL;
	}
	return archive_read_open(a, this, nullptr, ReadCallback, nullptr);
}

status_t StreamDecoder::Start()
{
	fFd = open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (fFd < 0)
		return B_IO_ERROR;
	posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
	// The same bound as extraction's output: a small stream that decodes on and on after
	// its tar ended is a bomb too, though nothing of it is written.
	struct stat st;
	Limits limits;
	uint64_t size = fstat(fFd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
	// Comparing against ceiling / ratio first keeps size * ratio from overflowing. A size of 0,
	// also used when fstat fails, gives the floor.
	fMaxOutput =
	    std::clamp(size > limits.ceiling / limits.ratio ? limits.ceiling : size * limits.ratio,
	               limits.floor, limits.ceiling);
	for (int i = 0; i < kBuffers; i++) {
		fBuffers.push_back(std::make_unique<Buffer>());
		fBuffers.back()->bytes.resize(kOutput);
		fFree.push_back(fBuffers.back().get());
	}
	fStarted = true;
	fThread = std::thread([this] { Run(); });
	return B_OK;
}

ssize_t StreamDecoder::Next(const void** data)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (fHanded != nullptr) {
		fFree.push_back(fHanded);
		fHanded = nullptr;
		fChanged.notify_all();
	}
	fChanged.wait(lock, [this] { return !fFull.empty() || fDone; });
	// Empty here means fDone is set, so pieces queued before a failure are all delivered before
	// the -1.
	if (fFull.empty()) {
		*data = nullptr;
		return fStatus == B_OK ? 0 : -1;
	}
	fHanded = fFull.front();
	fFull.pop_front();
	*data = fHanded->bytes.data();
	return ssize_t(fHanded->size);
}

status_t StreamDecoder::Finish()
{
	// Without a decoding thread fDone would never be set, and Next would wait forever.
	if (!fStarted)
		return B_NO_INIT;
	const void* data;
	while (Next(&data) > 0) {
	}
	std::lock_guard<std::mutex> lock(fLock);
	return fStatus;
}

void StreamDecoder::Cancel()
{
	std::lock_guard<std::mutex> lock(fLock);
	fCancel = true;
	fChanged.notify_all();
}

std::string StreamDecoder::Error() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fError;
}

bool StreamDecoder::OutgrewLimit() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fTooLarge;
}

bool StreamDecoder::Cancelled() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fCancel;
}

void StreamDecoder::Run()
{
	status_t status = Decode();
	std::lock_guard<std::mutex> lock(fLock);
	// A false from Emit only makes the codec stop, with a status of its own choosing, so the flag
	// decides the result here.
	if (fTooLarge)
		status = B_BAD_DATA;
	fStatus = status;
	if (fTooLarge)
		fError = "the stream decodes to more than " + std::to_string(fMaxOutput >> 20) +
		         " MiB, too much for an archive of its size (a bomb)";
	else if (status == B_BAD_DATA)
		fError = kDamaged;
	else if (status == B_IO_ERROR)
		fError = "cannot read the archive";
	else if (status == B_NO_MEMORY)
		fError = "out of memory for the decoder";
	else if (status == B_CANCELED)
		fError = "cancelled";
	fDone = true;
	fChanged.notify_all();
}

// The piece that crosses the limit is counted but never queued. With last set it returns without
// waiting for an empty buffer, as no more output follows.
bool StreamDecoder::Emit(Buffer** out, bool last)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (*out != nullptr && (*out)->size > 0) {
		fOutput += (*out)->size;
		NoteProgress((*out)->size);
		if (fOutput > fMaxOutput) {
			fTooLarge = true;
			fFree.push_back(*out);
			*out = nullptr;
			fChanged.notify_all();
			return false;
		}
	}
	if (*out != nullptr) {
		if ((*out)->size > 0)
			fFull.push_back(*out);
		else
			fFree.push_back(*out);
		*out = nullptr;
		fChanged.notify_all();
	}
	if (last)
		return true;
	// This wait holds the decoder back when the reader is slow: with all 8 buffers queued or
	// handed out, decoding pauses until Next returns one.
	fChanged.wait(lock, [this] { return !fFree.empty() || fCancel; });
	if (fCancel)
		return false;
	*out = fFree.front();
	fFree.pop_front();
	(*out)->size = 0;
	return true;
}

status_t StreamDecoder::Damaged(Buffer** out)
{
	if (fHandOutDamaged)
		Emit(out, true);
	return B_BAD_DATA;
}

// The codec's sink: it decodes straight into the output buffers, handed on as each fills.
class StreamDecoder::Sink : public DecodeSink
{
public:
	explicit Sink(StreamDecoder* decoder) : fDecoder(decoder) {}
	unsigned char* Room(size_t* size) override
	{
		// A buffer holding 1,048,000 bytes offers the remaining 576 of its 1,048,576; a full or
		// absent one is exchanged first.
		if (fOut == nullptr || fOut->size == kOutput) {
			if (!fDecoder->Emit(&fOut))
				return nullptr;
		}
		*size = kOutput - fOut->size;
		return fOut->bytes.data() + fOut->size;
	}
	bool Filled(size_t n) override
	{
		fOut->size += n;
		return fOut->size < kOutput || fDecoder->Emit(&fOut);
	}
	StreamDecoder::Buffer* fOut = nullptr;

private:
	StreamDecoder* fDecoder;
};

ssize_t StreamDecoder::Pull(void* buffer, size_t size)
{
	if (Cancelled())
		return -1;
	for (;;) {
		ssize_t n = read(fFd, buffer, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n > 0)
			NoteArchiveAt(fPulled += uint64_t(n));
		return n;
	}
}

status_t StreamDecoder::Decode()
{
	Codec codec = CodecFor(fKind);
	if (codec == nullptr)
		return B_UNSUPPORTED;
	Sink sink(this);
	status_t status = codec([this](void* b, size_t n) { return Pull(b, n); }, sink, CodecOptions());
	// Checked before the codec's status, because the -1 that Pull returns after a cancel could
	// otherwise pass for a read error.
	if (Cancelled())
		return B_CANCELED;
	// The codec rarely ends on a buffer boundary, so the partly filled last buffer is still in the
	// sink and must be queued here.
	if (status == B_OK)
		Emit(&sink.fOut, true);
	else if (status == B_BAD_DATA)
		Damaged(&sink.fOut);
	return status;
}

} // namespace norpa
