#include "StreamDecoder.h"

#include "Progress.h"

#include "SafeTree.h"

#include <archive.h>
#include <bzlib.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <unistd.h>
#ifdef NORPA_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

#include "Lz4Stream.h"
#include "LzopStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norpa
{

namespace
{

const size_t kInput = 1 << 20;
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
	switch (kind) {
	case Kind::Gzip:
	case Kind::Bzip2:
	case Kind::Xz:
	case Kind::Lzop:
		return true;
#ifdef NORPA_HAVE_ZSTD
	case Kind::Zstd:
		return true;
#endif
#ifdef NORPA_HAVE_LZ4
	case Kind::Lz4:
		return true;
#endif
	default:
		return false;
	}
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

bool StreamDecoder::Cancelled() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fCancel;
}

void StreamDecoder::Run()
{
	status_t status = Decode();
	std::lock_guard<std::mutex> lock(fLock);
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

status_t StreamDecoder::Decode()
{
	switch (fKind) {
	case Kind::Gzip:
		return DecodeGzip();
	case Kind::Bzip2:
		return DecodeBzip2();
	case Kind::Xz:
		return DecodeXz();
	case Kind::Zstd:
		return DecodeZstd();
	case Kind::Lz4:
		return DecodeLz4();
	case Kind::Lzop:
		return DecodeLzop();
	default:
		return B_UNSUPPORTED;
	}
}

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

bool StreamDecoder::Fill(std::vector<unsigned char>& in, size_t* length, size_t keep)
{
	if (in.empty())
		in.resize(kInput);
	for (;;) {
		ssize_t n = read(fFd, in.data() + keep, in.size() - keep);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			fReadFailed = true;
		*length = keep + (n > 0 ? size_t(n) : 0);
		return n > 0;
	}
}

// Between members: at least want bytes in view (fewer only at the file's end), the few left
// of the last read kept in front.
bool StreamDecoder::TopUp(std::vector<unsigned char>& in, const unsigned char** next, size_t* avail,
                          bool* end, size_t want)
{
	while (*avail < want && !*end) {
		memmove(in.data(), *next, *avail);
		size_t length;
		*end = !Fill(in, &length, *avail);
		if (fReadFailed)
			return false;
		*next = in.data();
		*avail = length;
	}
	return true;
}

// Decoded bytes of a pull decoder into the output buffers, Emit by Emit.
bool StreamDecoder::Push(Buffer** out, const unsigned char* data, size_t size)
{
	while (size > 0) {
		size_t n = std::min(size, kOutput - (*out)->size);
		memcpy((*out)->bytes.data() + (*out)->size, data, n);
		(*out)->size += n;
		data += n;
		size -= n;
		if ((*out)->size == kOutput && !Emit(out))
			return false;
	}
	return true;
}

ssize_t StreamDecoder::Pull(void* buffer, size_t size)
{
	if (Cancelled())
		return -1;
	for (;;) {
		ssize_t n = read(fFd, buffer, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			fReadFailed = true;
		return n;
	}
}

// Every member: isa-l parses its header and checks its trailer's CRC-32 and size.
status_t StreamDecoder::DecodeGzip()
{
	std::vector<unsigned char> in;
	auto state = std::make_unique<inflate_state>();
	isal_inflate_init(state.get());
	state->crc_flag = ISAL_GZIP;
	Buffer* out = nullptr;
	if (!Emit(&out))
		return B_CANCELED;
	bool end = false, member = false;
	for (;;) {
		if (Cancelled())
			return B_CANCELED;
		if (state->avail_in == 0 && !end) {
			size_t length;
			end = !Fill(in, &length);
			if (fReadFailed)
				return B_IO_ERROR;
			state->next_in = in.data();
			state->avail_in = uint32_t(length);
		}
		if (state->avail_in == 0 && end && !member)
			break;
		if (!member) {
			// Another member starts with gzip's magic; anything else is trailing data,
			// which gzip and libarchive ignore too.
			const unsigned char* next = state->next_in;
			size_t avail = state->avail_in;
			if (!TopUp(in, &next, &avail, &end, 2))
				return B_IO_ERROR;
			state->next_in = const_cast<unsigned char*>(next);
			state->avail_in = uint32_t(avail);
			if (avail < 2 || next[0] != 0x1F || next[1] != 0x8B)
				break;
		}
		member = true;
		state->next_out = out->bytes.data() + out->size;
		state->avail_out = uint32_t(kOutput - out->size);
		uint32_t room = state->avail_out;
		int r = isal_inflate(state.get());
		out->size = kOutput - state->avail_out;
		if (r < 0)
			return Damaged(&out);
		if (state->block_state == ISAL_BLOCK_FINISH) {
			member = false; // another member may follow
			isal_inflate_reset(state.get());
			state->crc_flag = ISAL_GZIP;
		} else if (end && state->avail_in == 0 && state->avail_out == room)
			return Damaged(&out); // the input ended inside a member
		if (out->size == kOutput && !Emit(&out))
			return B_CANCELED;
	}
	Emit(&out, true);
	return B_OK;
}

// A file of several streams (pbzip2, lbzip2) decodes stream after stream.
status_t StreamDecoder::DecodeBzip2()
{
	std::vector<unsigned char> in;
	bz_stream z = {};
	if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
		return B_NO_MEMORY;
	Buffer* out = nullptr;
	status_t status = B_OK;
	bool end = false, member = false;
	if (!Emit(&out))
		status = B_CANCELED;
	while (status == B_OK) {
		if (Cancelled()) {
			status = B_CANCELED;
			break;
		}
		if (z.avail_in == 0 && !end) {
			size_t length;
			end = !Fill(in, &length);
			if (fReadFailed) {
				status = B_IO_ERROR;
				break;
			}
			z.next_in = reinterpret_cast<char*>(in.data());
			z.avail_in = unsigned(length);
		}
		if (z.avail_in == 0 && end && !member)
			break;
		if (!member) {
			// Another stream starts with "BZh"; anything else is trailing data, ignored.
			const unsigned char* next = reinterpret_cast<const unsigned char*>(z.next_in);
			size_t avail = z.avail_in;
			if (!TopUp(in, &next, &avail, &end, 4)) {
				status = B_IO_ERROR;
				break;
			}
			z.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(next));
			z.avail_in = unsigned(avail);
			if (avail < 4 || memcmp(next, "BZh", 3) != 0 || next[3] < '1' || next[3] > '9')
				break;
		}
		member = true;
		z.next_out = reinterpret_cast<char*>(out->bytes.data() + out->size);
		z.avail_out = unsigned(kOutput - out->size);
		unsigned room = z.avail_out;
		int r = BZ2_bzDecompress(&z);
		out->size = kOutput - z.avail_out;
		if (r == BZ_STREAM_END) {
			member = false;
			char* next = z.next_in;
			unsigned left = z.avail_in;
			BZ2_bzDecompressEnd(&z);
			z = bz_stream();
			if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
				return B_NO_MEMORY;
			z.next_in = next;
			z.avail_in = left;
		} else if (r != BZ_OK || (end && z.avail_in == 0 && z.avail_out == room)) {
			status = B_BAD_DATA;
			break;
		}
		if (out->size == kOutput && !Emit(&out))
			status = B_CANCELED;
	}
	BZ2_bzDecompressEnd(&z);
	if (status == B_OK)
		Emit(&out, true);
	else if (status == B_BAD_DATA)
		Damaged(&out);
	return status;
}

// liblzma's threaded decoder decodes the blocks of a multi-block file on every core and
// checks each block's check; a single-block file decodes on one.
status_t StreamDecoder::DecodeXz()
{
	std::vector<unsigned char> in;
	lzma_stream z = LZMA_STREAM_INIT;
	lzma_mt mt = {};
	mt.flags = LZMA_CONCATENATED;
	mt.threads = std::max(1u, std::min(lzma_cputhreads(), 64u));
	mt.timeout = 0;
	uint64_t memory = lzma_physmem();
	mt.memlimit_threading = memory > 0 ? memory / 4 : (1ull << 30);
	mt.memlimit_stop = UINT64_MAX;
	if (lzma_stream_decoder_mt(&z, &mt) != LZMA_OK)
		return B_NO_MEMORY;
	Buffer* out = nullptr;
	status_t status = Emit(&out) ? B_OK : B_CANCELED;
	bool end = false;
	while (status == B_OK) {
		if (Cancelled()) {
			status = B_CANCELED;
			break;
		}
		if (z.avail_in == 0 && !end) {
			size_t length;
			end = !Fill(in, &length);
			if (fReadFailed) {
				status = B_IO_ERROR;
				break;
			}
			z.next_in = in.data();
			z.avail_in = length;
		}
		z.next_out = out->bytes.data() + out->size;
		z.avail_out = kOutput - out->size;
		lzma_ret r = lzma_code(&z, end ? LZMA_FINISH : LZMA_RUN);
		out->size = kOutput - z.avail_out;
		if (r == LZMA_STREAM_END)
			break;
		if (r != LZMA_OK) {
			status = r == LZMA_MEM_ERROR ? B_NO_MEMORY : B_BAD_DATA;
			break;
		}
		if (out->size == kOutput && !Emit(&out))
			status = B_CANCELED;
	}
	lzma_end(&z);
	if (status == B_OK)
		Emit(&out, true);
	else if (status == B_BAD_DATA)
		Damaged(&out);
	return status;
}

#ifdef NORPA_HAVE_ZSTD
// Every frame's content checksum, where it has one, is checked as the frame ends.
status_t StreamDecoder::DecodeZstd()
{
	std::vector<unsigned char> in;
	ZSTD_DCtx* z = ZSTD_createDCtx();
	if (z == nullptr)
		return B_NO_MEMORY;
	Buffer* out = nullptr;
	status_t status = Emit(&out) ? B_OK : B_CANCELED;
	size_t length = 0, hint = 0; // 0 once a frame has ended
	ZSTD_inBuffer input = {nullptr, 0, 0};
	bool flushed = true; // the last call left room: it holds nothing more
	while (status == B_OK) {
		if (Cancelled()) {
			status = B_CANCELED;
			break;
		}
		if (input.pos == input.size && flushed) {
			if (!Fill(in, &length)) {
				status = fReadFailed ? B_IO_ERROR : hint == 0 ? B_OK : B_BAD_DATA;
				break;
			}
			input = {in.data(), length, 0};
		}
		ZSTD_outBuffer output = {out->bytes.data(), kOutput, out->size};
		hint = ZSTD_decompressStream(z, &output, &input);
		out->size = output.pos;
		flushed = output.pos < output.size;
		if (ZSTD_isError(hint))
			status =
			    ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation ? B_NO_MEMORY : B_BAD_DATA;
		else if (out->size == kOutput && !Emit(&out))
			status = B_CANCELED;
	}
	ZSTD_freeDCtx(z);
	if (status == B_OK)
		Emit(&out, true);
	else if (status == B_BAD_DATA)
		Damaged(&out);
	return status;
}
#else
status_t StreamDecoder::DecodeZstd()
{
	return B_UNSUPPORTED;
}
#endif

// Frames, legacy frames and skippable frames, with every checksum they carry (Lz4Stream).
status_t StreamDecoder::DecodeLz4()
{
	return DecodePulled(DecodeLz4Stream);
}

status_t StreamDecoder::DecodeLzop()
{
	return DecodePulled(DecodeLzopStream);
}

status_t StreamDecoder::DecodePulled(status_t (*decode)(const PullRead&, const PushBytes&))
{
	Buffer* out = nullptr;
	if (!Emit(&out))
		return B_CANCELED;
	status_t status = decode(
	    [this](void* b, size_t n) { return Pull(b, n); },
	    [this, &out](const unsigned char* data, size_t size) { return Push(&out, data, size); });
	if (Cancelled())
		return B_CANCELED;
	if (status == B_OK)
		Emit(&out, true);
	else if (status == B_BAD_DATA)
		Damaged(&out);
	return status;
}

} // namespace norpa
