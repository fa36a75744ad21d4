/*
 * Tests compressed files by decoding them whole and dropping the output, so that the decoder's own
 * verdict shows damage. CheckStream opens the file and picks a loop by kind; those for gzip,
 * bzip2, xz and zstd draw input from a Feeder and move its position on by what the library
 * consumed. Lz4 reads the descriptor directly. CheckSevenZipStart decodes nothing: it tests that a
 * 7z's start header is intact and points inside the file.
 */
#include "StreamCheck.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#ifdef NORPA_HAVE_ZSTD
#include <zstd.h>
#endif

#include <cstring>
#include <vector>

#include "Codec.h"

namespace norpa
{

namespace
{

const size_t kIn = 256 * 1024;
const size_t kOut = 1024 * 1024;

// Feeds the file through one decoder; step() consumes input and says whether the stream
// (or one member of it) ended, or fails.
class Feeder
{
public:
	explicit Feeder(int fd) : fFd(fd), fIn(kIn), fOut(kOut) {}
	bool Fill()
	{
		// Input the decoder left, say because its output buffer filled up, goes first. A read
		// error counts as the end of the file.
		if (fPos < fLen)
			return true;
		ssize_t n = read(fFd, fIn.data(), fIn.size());
		if (n <= 0)
			return false;
		fLen = n;
		fPos = 0;
		return true;
	}
	// Between members: whether the next bytes start with magic; false at the end too.
	bool Starts(const char* magic, size_t n)
	{
		// The magic may straddle two reads: a single byte left at fPos 262143 moves to the front,
		// and up to 262143 more are read in behind it.
		while (fLen - fPos < n) {
			memmove(fIn.data(), fIn.data() + fPos, fLen - fPos);
			fLen -= fPos;
			fPos = 0;
			ssize_t r = read(fFd, fIn.data() + fLen, fIn.size() - fLen);
			if (r <= 0)
				return false;
			fLen += r;
		}
		return memcmp(fIn.data() + fPos, magic, n) == 0;
	}
	int fFd;
	std::vector<unsigned char> fIn, fOut;
	size_t fPos = 0, fLen = 0;
};

status_t CheckGzip(Feeder& f, const std::atomic<bool>* cancel)
{
	z_stream z = {};
	// 15 is the largest window; adding 16 asks for the gzip wrapper, whose CRC-32 and length zlib
	// then checks.
	if (inflateInit2(&z, 15 + 16) != Z_OK)
		return B_NO_MEMORY;
	status_t status = B_BAD_DATA;
	bool member = false; // inside a member
	for (;;) {
		if (cancel->load()) {
			status = B_CANCELED;
			break;
		}
		if (!f.Fill()) {
			// The file may end between members, or hold nothing at all, but not end inside one.
			status = member ? B_BAD_DATA : B_OK;
			break;
		}
		// Bytes after a member that start no other are trailing data, ignored.
		if (!member && !f.Starts("\x1F\x8B", 2)) {
			status = B_OK;
			break;
		}
		z.next_in = f.fIn.data() + f.fPos;
		z.avail_in = f.fLen - f.fPos;
		z.next_out = f.fOut.data();
		z.avail_out = f.fOut.size();
		member = true;
		int r = inflate(&z, Z_NO_FLUSH);
		f.fPos = f.fLen - z.avail_in;
		if (r == Z_STREAM_END) {
			member = false;
			inflateReset(&z); // a further member may follow
		} else if (r != Z_OK && r != Z_BUF_ERROR)
			break;
	}
	inflateEnd(&z);
	return status;
}

status_t CheckBzip2(Feeder& f, const std::atomic<bool>* cancel)
{
	bz_stream z = {};
	if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
		return B_NO_MEMORY;
	status_t status = B_BAD_DATA;
	bool member = false;
	for (;;) {
		if (cancel->load()) {
			status = B_CANCELED;
			break;
		}
		if (!f.Fill()) {
			status = member ? B_BAD_DATA : B_OK;
			break;
		}
		if (!member && !f.Starts("BZh", 3)) {
			status = B_OK;
			break;
		}
		z.next_in = reinterpret_cast<char*>(f.fIn.data() + f.fPos);
		z.avail_in = f.fLen - f.fPos;
		z.next_out = reinterpret_cast<char*>(f.fOut.data());
		z.avail_out = f.fOut.size();
		member = true;
		int r = BZ2_bzDecompress(&z);
		f.fPos = f.fLen - z.avail_in;
		if (r == BZ_STREAM_END) {
			member = false;
			// bzlib has no reset, so a further member needs a new decoder. The old one is already
			// released if the new init fails.
			BZ2_bzDecompressEnd(&z);
			z = bz_stream();
			if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
				return B_NO_MEMORY;
		} else if (r != BZ_OK)
			break;
	}
	BZ2_bzDecompressEnd(&z);
	return status;
}

status_t CheckXz(Feeder& f, const std::atomic<bool>* cancel)
{
	lzma_stream z = LZMA_STREAM_INIT;
	// With LZMA_CONCATENATED, LZMA_STREAM_END comes only after LZMA_FINISH, so the end of the file
	// is passed on to the decoder instead of ending the loop.
	if (lzma_stream_decoder(&z, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
		return B_NO_MEMORY;
	status_t status = B_BAD_DATA;
	for (;;) {
		if (cancel->load()) {
			status = B_CANCELED;
			break;
		}
		bool more = f.Fill();
		z.next_in = f.fIn.data() + f.fPos;
		z.avail_in = more ? f.fLen - f.fPos : 0;
		z.next_out = f.fOut.data();
		z.avail_out = f.fOut.size();
		lzma_ret r = lzma_code(&z, more ? LZMA_RUN : LZMA_FINISH);
		f.fPos = more ? f.fLen - z.avail_in : f.fPos;
		if (r == LZMA_STREAM_END) {
			status = B_OK;
			break;
		}
		// With no input left, a full output buffer may mean more is to come and gets another
		// round; one with room left means the stream stopped short.
		if (r != LZMA_OK || (!more && z.avail_out != 0))
			break;
	}
	lzma_end(&z);
	return status;
}

#ifdef NORPA_HAVE_ZSTD
status_t CheckZstd(Feeder& f, const std::atomic<bool>* cancel)
{
	ZSTD_DStream* z = ZSTD_createDStream();
	if (z == nullptr)
		return B_NO_MEMORY;
	status_t status = B_BAD_DATA;
	size_t hint = 0; // 0 once a frame has ended
	for (;;) {
		if (cancel->load()) {
			status = B_CANCELED;
			break;
		}
		if (!f.Fill()) {
			status = hint == 0 ? B_OK : B_BAD_DATA;
			break;
		}
		ZSTD_inBuffer in = {f.fIn.data(), f.fLen, f.fPos};
		ZSTD_outBuffer out = {f.fOut.data(), f.fOut.size(), 0};
		// Nonzero while the frame wants input or still has output to flush, so a file ending then
		// was cut. Bytes after a frame that start no other are an error here, unlike in gzip.
		hint = ZSTD_decompressStream(z, &out, &in);
		f.fPos = in.pos;
		if (ZSTD_isError(hint))
			break;
	}
	ZSTD_freeDStream(z);
	return status;
}
#endif

status_t CheckLz4(Feeder& f, const std::atomic<bool>* cancel)
{
	// The decoded bytes are only counted: one buffer, written over.
	struct Discard : DecodeSink {
		std::vector<unsigned char> bytes = std::vector<unsigned char>(kOut);
		unsigned char* Room(size_t* size) override
		{
			*size = bytes.size();
			return bytes.data();
		}
		bool Filled(size_t) override { return true; }
	} sink;
	// Nothing was read through f before, so the descriptor is still at the file's start. A cancel
	// reaches the decoder as a read error, and its answer is then replaced by B_CANCELED.
	status_t status = DecodeLz4(
	    [&f, cancel](void* buffer, size_t size) -> ssize_t {
		    return cancel->load() ? -1 : read(f.fFd, buffer, size);
	    },
	    sink);
	return cancel->load() ? B_CANCELED : status;
}

} // namespace

status_t CheckStream(const std::string& path, Kind kind, const std::atomic<bool>* cancel,
                     std::string* error)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		*error = "cannot read the archive again";
		return B_IO_ERROR;
	}
	Feeder f(fd);
	status_t status;
	switch (kind) {
	case Kind::Gzip:
		status = CheckGzip(f, cancel);
		break;
	case Kind::Bzip2:
		status = CheckBzip2(f, cancel);
		break;
	case Kind::Xz:
		status = CheckXz(f, cancel);
		break;
#ifdef NORPA_HAVE_ZSTD
	case Kind::Zstd:
		status = CheckZstd(f, cancel);
		break;
#endif
	case Kind::Lz4:
		status = CheckLz4(f, cancel);
		break;
	default:
		status = B_UNSUPPORTED;
		break;
	}
	close(fd);
	if (status == B_BAD_DATA)
		*error = "the compressed stream is damaged or cut short (its checksum does not match)";
	return status;
}

status_t CheckSevenZipStart(const std::string& path, off_t start, std::string* error)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		*error = "cannot read the archive";
		return B_IO_ERROR;
	}
	unsigned char h[32];
	struct stat st;
	bool read = fstat(fd, &st) == 0 && st.st_size > start &&
	            pread(fd, h, sizeof(h), start) == ssize_t(sizeof(h));
	close(fd);
	if (!read) {
		*error = "the 7z archive is cut short";
		return B_BAD_DATA;
	}
	auto le = [&h](int at, int bytes) {
		uint64_t v = 0;
		for (int i = bytes - 1; i >= 0; i--)
			v = v << 8 | h[at + i];
		return v;
	};
	// nextOffset counts from the end of the 32-byte start header. The full read above proves
	// fileSize is at least 32, and the offset is tested before it is subtracted, so neither
	// difference wraps: of 1000 bytes 968 remain, and an offset of 900 leaves 68 for the header.
	uint64_t nextOffset = le(12, 8), nextSize = le(20, 8), fileSize = st.st_size - start;
	if (crc32(0, h + 12, 20) != le(8, 4)) {
		*error = "the 7z start header is damaged";
		return B_BAD_DATA;
	}
	// An archive of nothing is the start header alone; anything more needs its header.
	if ((nextSize == 0 && fileSize > sizeof(h)) || nextOffset > fileSize - sizeof(h) ||
	    nextSize > fileSize - sizeof(h) - nextOffset) {
		*error = "the 7z archive's header is missing or lies outside the file";
		return B_BAD_DATA;
	}
	return B_OK;
}

} // namespace norpa
