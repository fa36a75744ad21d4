/*
 * Builds a 7z archive in one pass: the old archive's entries that no new item replaces are copied
 * first, then the new items follow, and a finished file takes the old one's place. FreezeSevenZip
 * drives a Writer through Start, Add for each entry, and Finish, in that order, with Placed set
 * before Finish. Entry data flows from a DataSource through one shared LZMA2 encoder into Output,
 * which encrypts it when there is a password and writes it on. What the header must say gathers in
 * memory meanwhile; Finish packs it as a second folder and last fills in the first 32 bytes.
 */
#include "SevenZipWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "AtomicFile.h"
#include "ErrnoStatus.h"
#include "Locale.h"
#include "Names.h"
#include "SevenZipAes.h"

namespace norpa
{

namespace
{

const unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
const unsigned kCycles = 19; // 2^19 rounds of SHA-256, as 7-Zip's own archives have
const unsigned char kLzma2Id[] = {0x21};
const unsigned char kAesId[] = {0x06, 0xF1, 0x07, 0x01};

// Tags that open the header's sections and properties. kEnd closes a section, so each nested level
// needs its own.
enum Id : uint8_t {
	kEnd = 0x00,
	kHeader = 0x01,
	kMainStreamsInfo = 0x04,
	kFilesInfo = 0x05,
	kPackInfo = 0x06,
	kUnpackInfo = 0x07,
	kSubStreamsInfo = 0x08,
	kSize = 0x09,
	kCrc = 0x0A,
	kFolder = 0x0B,
	kCodersUnpackSize = 0x0C,
	kNumUnpackStream = 0x0D,
	kEmptyStream = 0x0E,
	kEmptyFile = 0x0F,
	kName = 0x11,
	kMTime = 0x14,
	kWinAttributes = 0x15,
	kEncodedHeader = 0x17,
};

// The header's bytes, in the format's numbers and bit fields.
class Bytes
{
public:
	void Byte(uint8_t b) { fData.push_back(char(b)); }
	void Raw(const void* p, size_t n) { fData.append(static_cast<const char*>(p), n); }
	void U32(uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			Byte(uint8_t(v >> (8 * i)));
	}
	void U64(uint64_t v)
	{
		for (int i = 0; i < 8; i++)
			Byte(uint8_t(v >> (8 * i)));
	}
	// The first byte's high bits say how many bytes follow; its low bits are the top.
	void Number(uint64_t v)
	{
		// Example: 300 does not fit in 7 bits, so first becomes 0x80; it fits in 14, so its top
		// part, 1, joins it, and the bytes are 81 2C. From 2^56 on the loop runs out with first at
		// 0xFF and i at 8, and the whole value follows, low byte first.
		uint8_t first = 0, mask = 0x80;
		int i;
		for (i = 0; i < 8; i++) {
			if (v < (uint64_t(1) << (7 * (i + 1)))) {
				first |= uint8_t(v >> (8 * i));
				break;
			}
			first |= mask;
			mask >>= 1;
		}
		Byte(first);
		for (; i > 0; i--) {
			Byte(uint8_t(v));
			v >>= 8;
		}
	}
	void Bits(const std::vector<bool>& bits)
	{
		// The first flag is the highest bit. Ten flags take two bytes, the second with its low six
		// bits zero; no flags write nothing.
		uint8_t b = 0;
		for (size_t i = 0; i < bits.size(); i++) {
			if (bits[i])
				b |= uint8_t(0x80 >> (i % 8));
			if (i % 8 == 7) {
				Byte(b);
				b = 0;
			}
		}
		if (bits.size() % 8 != 0)
			Byte(b);
	}
	// A property of the files: its id, its size, its bytes.
	void Property(uint8_t id, const Bytes& body)
	{
		Byte(id);
		Number(body.fData.size());
		fData += body.fData;
	}
	std::string& Data() { return fData; }

private:
	std::string fData;
};

// UTF-8 to UTF-16LE; false on bytes that are not UTF-8 (a strict caller's refusal), each
// such byte then U+FFFD.
bool Utf16(const char* text, size_t n, std::string* out)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
	bool valid = true;
	auto put = [out](uint32_t unit) {
		out->push_back(char(unit & 0xFF));
		out->push_back(char(unit >> 8));
	};
	for (size_t i = 0; i < n;) {
		uint32_t c = p[i];
		// The lead byte gives the sequence's length; 0 marks a byte that cannot lead, such as a
		// stray continuation byte.
		size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
		bool ok = len != 0 && i + len <= n;
		for (size_t k = 1; ok && k < len; k++)
			ok = (p[i + k] & 0xC0) == 0x80;
		if (!ok) {
			put(0xFFFD);
			valid = false;
			// Only one byte is passed over, so a good character right after a bad byte is still
			// read.
			i++;
			continue;
		}
		if (len > 1) {
			// Drops the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F for
			// three, 0x07 for four.
			c &= 0xFF >> (len + 1);
			for (size_t k = 1; k < len; k++)
				c = c << 6 | (p[i + k] & 0x3F);
		}
		i += len;
		// Beyond 16 bits a character takes a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
		// gives D83D and DE00.
		if (c >= 0x10000) {
			c -= 0x10000;
			put(0xD800 | (c >> 10));
			put(0xDC00 | (c & 0x3FF));
		} else
			put(c);
	}
	return valid;
}

// What the header says of one entry; its data went into the folder already.
struct Stored {
	std::string name;
	mode_t mode = 0;
	bool dir = false;
	// Set from the bytes really read, so it is false for folders and for files that turned out
	// empty. It decides who has a size and CRC in the header.
	bool hasData = false;
	bool hasTime = false;
	uint64_t fileTime = 0; // 100 ns since 1601
	uint64_t size = 0;
	uint32_t crc = 0;
};

// The constant is the time from 1601 to 1970 in units of 100 ns. One second and 500 ns after 1970
// gives the constant plus 10000005; what is below 100 ns is cut off.
uint64_t FileTime(int64_t seconds, long nanoseconds)
{
	return uint64_t(seconds * 10000000 + nanoseconds / 100 + 116444736000000000LL);
}

// The archive file as it is written: counted, and encrypted when there is a key.
class Output
{
public:
	Output(BPrivate::AtomicFile* file) : fFile(file) {}
	~Output()
	{
		if (fCipher != nullptr)
			EVP_CIPHER_CTX_free(fCipher);
	}
	// Encrypts what follows, up to EndStream, with key and a new random IV.
	bool StartStream(const unsigned char* key, unsigned char iv[16])
	{
		// Reset without a key too, since EndStream reports this folder's size in both cases.
		fStreamBytes = 0;
		if (key == nullptr)
			return true;
		if (RAND_bytes(iv, 16) != 1)
			return false;
		if (fCipher == nullptr && (fCipher = EVP_CIPHER_CTX_new()) == nullptr)
			return false;
		if (EVP_EncryptInit_ex(fCipher, EVP_aes_256_cbc(), nullptr, key, iv) != 1)
			return false;
		// EndStream pads with zeros itself; the cipher's own padding would add bytes that the
		// sizes in the header do not account for.
		EVP_CIPHER_CTX_set_padding(fCipher, 0);
		fEncrypting = true;
		return true;
	}
	bool Put(const unsigned char* data, size_t size)
	{
		// Counts the bytes before encryption, which is the size the header gives as AES's output.
		fStreamBytes += size;
		if (!fEncrypting)
			return Raw(data, size);
		// The cipher holds back part blocks, so one call can give out up to 15 bytes more than it
		// took in.
		fCrypted.resize(size + 32);
		int n = 0;
		if (EVP_EncryptUpdate(fCipher, fCrypted.data(), &n, data, int(size)) != 1)
			return false;
		return Raw(fCrypted.data(), size_t(n));
	}
	// Pads the encrypted stream to the cipher's block with zeros; the size of what was put.
	bool EndStream(uint64_t* size)
	{
		*size = fStreamBytes;
		if (!fEncrypting)
			return true;
		fEncrypting = false;
		unsigned char zeros[16] = {};
		// 100 bytes need 12 more to reach 112; 96 need none, which the outer remainder sees to. A
		// pad is needed only after a Put, which has left fCrypted at least 32 bytes long.
		size_t pad = (16 - fStreamBytes % 16) % 16;
		int n = 0;
		if (pad != 0 && EVP_EncryptUpdate(fCipher, fCrypted.data(), &n, zeros, int(pad)) != 1)
			return false;
		if (n > 0 && !Raw(fCrypted.data(), size_t(n)))
			return false;
		// The stream is now whole blocks, so nothing may be left to come out here; a part block
		// would make this call fail.
		int last = 0;
		return EVP_EncryptFinal_ex(fCipher, fCrypted.data(), &last) == 1 && last == 0;
	}
	bool Raw(const void* data, size_t size)
	{
		if (fFile->Write(data, size) != B_OK) {
			// Kept at once, before another call can change errno: Writer::Failed picks its status
			// and text from it later.
			fErrno = errno;
			return false;
		}
		fWritten += size;
		return true;
	}
	uint64_t Written() const { return fWritten; }
	int Errno() const { return fErrno; }

private:
	BPrivate::AtomicFile* fFile;
	EVP_CIPHER_CTX* fCipher = nullptr;
	bool fEncrypting = false;
	std::vector<unsigned char> fCrypted;
	uint64_t fStreamBytes = 0;
	uint64_t fWritten = 0;
	int fErrno = 0;
};

// One folder: LZMA2, then AES when there is a key. Sizes of every coder's output.
struct FolderFacts {
	uint8_t lzma2Property = 0;
	bool aes = false;
	std::string aesProps;
	uint64_t unpacked = 0;  // LZMA2's output, the folder's
	uint64_t lzma2Size = 0; // AES's output, LZMA2's input
	uint64_t packed = 0;
	uint32_t crc = 0;
};

// The coders stand in unpacking-output-first order, LZMA2 and then AES, and the sizes below must
// keep the same order.
void WriteFolder(Bytes& out, const FolderFacts& f)
{
	out.Byte(kFolder);
	out.Number(1);
	out.Byte(0); // not external
	out.Number(f.aes ? 2 : 1);
	// The low four bits are the length of the coder's id, and 0x20 says that properties follow:
	// 0x21 here, 0x24 for AES.
	out.Byte(0x20 | sizeof(kLzma2Id));
	out.Raw(kLzma2Id, sizeof(kLzma2Id));
	out.Number(1);
	out.Byte(f.lzma2Property);
	if (f.aes) {
		out.Byte(0x20 | sizeof(kAesId));
		out.Raw(kAesId, sizeof(kAesId));
		out.Number(f.aesProps.size());
		out.Raw(f.aesProps.data(), f.aesProps.size());
		// LZMA2's input is AES's output; AES's input is the packed stream.
		out.Number(0);
		out.Number(1);
	}
	out.Byte(kCodersUnpackSize);
	// Each size is a coder's output when unpacking. The packed size is not among them;
	// WritePackInfo gives it.
	out.Number(f.unpacked);
	if (f.aes)
		out.Number(f.lzma2Size);
	out.Byte(kCrc);
	out.Byte(1); // all defined
	out.U32(f.crc);
	out.Byte(kEnd);
}

// packPos counts from the end of the 32-byte start header: 0 for the data's folder, and the data's
// packed size for the header's own folder behind it.
void WritePackInfo(Bytes& out, uint64_t packPos, uint64_t size)
{
	out.Byte(kPackInfo);
	out.Number(packPos);
	out.Number(1);
	out.Byte(kSize);
	out.Number(size);
	out.Byte(kEnd);
}

// At most one folder is open at a time: OpenFolder makes the encoder and CloseFolder ends it. The
// file, password and report are borrowed and must outlive the writer.
class Writer
{
public:
	Writer(BPrivate::AtomicFile* file, const Secret* password, const Lzma2Settings& settings,
	       WorkReport* report)
	    : fOut(file), fPassword(password), fSettings(settings), fReport(report)
	{
	}
	~Writer() { WipeBytes(fKey, sizeof(fKey)); }

	status_t Start(std::string* error)
	{
		// Holds the place of the start header, whose content is known only at the end: 6 bytes of
		// signature, 2 of version, 4 of CRC and 20 of fields.
		unsigned char zeros[32] = {};
		if (!fOut.Raw(zeros, sizeof(zeros)))
			return Failed("cannot write the archive", error);
		if (fPassword != nullptr) {
			unsigned char salt[16];
			if (RAND_bytes(salt, sizeof(salt)) != 1)
				return Failed("no random bytes for the salt", error, B_ERROR);
			// Salt and key are made once for the archive, since deriving takes 2^19 rounds; the
			// two folders share them and differ in their IV.
			fSalt.assign(reinterpret_cast<char*>(salt), sizeof(salt));
			if (!SevenZipAes::DeriveKey(fSalt, kCycles, *fPassword, fKey))
				return Failed("the key cannot be derived", error, B_ERROR);
		}
		return B_OK;
	}

	bool Canceled() const { return fReport != nullptr && fReport->Canceled(); }

	// An entry with data from source (null for a folder or empty file); an old entry copied
	// is not counted, its bytes show as the old archive read.
	status_t Add(Stored entry, const DataSource* source, std::string* error, bool old = false)
	{
		if (Canceled()) {
			*error = "cancelled";
			return B_CANCELED;
		}
		if (fReport != nullptr)
			fReport->SetEntry(entry.name.c_str());
		// Without a source no folder is opened, so an archive of nothing but folders and no files
		// gets no data stream at all.
		if (source != nullptr) {
			if (!OpenFolder(error))
				return B_ERROR;
			uint32_t crc = 0;
			uint64_t size = 0;
			for (;;) {
				// Asked again for each buffer, so a large file does not hold up a cancel.
				if (Canceled()) {
					*error = "cancelled";
					return B_CANCELED;
				}
				ssize_t n = (*source)(fBuffer.data(), fBuffer.size());
				if (n < 0) {
					// A source that set its own, more exact message keeps it; the general one
					// fills in only when there is none.
					if (error->empty())
						*error = "cannot read " + Quoted(entry.name);
					return B_IO_ERROR;
				}
				if (n == 0)
					break;
				crc = uint32_t(crc32(crc, fBuffer.data(), uInt(n)));
				// Two sums run side by side: one over this entry, one over all the entries' data
				// in the folder.
				fFolderCrc = uint32_t(crc32(fFolderCrc, fBuffer.data(), uInt(n)));
				size += uint64_t(n);
				if (!fEncoder->Write(fBuffer.data(), size_t(n)))
					return EncoderFailed(error);
				if (old) {
					fOldBytes += uint64_t(n);
					if (fReport != nullptr)
						fReport->SetArchiveRead(fOldBytes);
					continue;
				}
				fBytes += uint64_t(n);
				if (fReport != nullptr)
					fReport->SetDone(fEntries, fBytes);
			}
			entry.size = size;
			entry.crc = crc;
			// Size, CRC and this flag come from the bytes read, so a file that changed since it
			// was listed is still described as stored.
			entry.hasData = size > 0;
		}
		if (!old) {
			fEntries++;
			if (fReport != nullptr)
				fReport->SetDone(fEntries, fBytes);
		}
		// Kept in the order the data went into the folder: readers match sizes and CRCs to entries
		// by position alone.
		fStored.push_back(std::move(entry));
		return B_OK;
	}

	status_t Finish(std::string* error)
	{
		Bytes header;
		header.Byte(kHeader);
		// Points into fStored, which must not grow from here on.
		std::vector<const Stored*> streams;
		for (const Stored& s : fStored)
			if (s.hasData)
				streams.push_back(&s);
		uint64_t packPos = 0;
		if (!streams.empty()) {
			FolderFacts folder;
			status_t status = CloseFolder(&folder, error);
			if (status != B_OK)
				return status;
			packPos = folder.packed;
			header.Byte(kMainStreamsInfo);
			WritePackInfo(header, 0, folder.packed);
			header.Byte(kUnpackInfo);
			WriteFolder(header, folder);
			header.Byte(kSubStreamsInfo);
			// A single stream has the folder's own size and CRC, already written, so nothing is
			// repeated for it.
			if (streams.size() != 1) {
				header.Byte(kNumUnpackStream);
				header.Number(streams.size());
				header.Byte(kSize);
				// The last size is left out, as a reader finds it by subtraction: for 10, 20 and
				// 30 only 10 and 20 are written, and the folder's 60 leaves 30.
				for (size_t i = 0; i + 1 < streams.size(); i++)
					header.Number(streams[i]->size);
				header.Byte(kCrc);
				header.Byte(1);
				for (const Stored* s : streams)
					header.U32(s->crc);
			}
			// One end for the substreams, the next for the streams section around them.
			header.Byte(kEnd);
			header.Byte(kEnd);
		} else if (fEncoder != nullptr) {
			// Only empty files were read: their folder is dropped unwritten.
			fEncoder.reset();
		}
		// WriteFiles has no status; text in error is its sign of failure, so error must be empty
		// when Finish is called.
		WriteFiles(header, error);
		if (!error->empty())
			return B_BAD_VALUE;
		header.Byte(kEnd);
		std::string& plain = header.Data();
		std::string next;
		{
			// The header becomes a folder of its own after the data: packed, and encrypted
			// when there is a password.
			fFolderCrc = 0;
			if (!OpenFolder(error, 1))
				return B_ERROR;
			// Taken before the clear header is wiped below. Add's running sum is not used here, as
			// the header goes in with one write.
			fFolderCrc = uint32_t(
			    crc32(0, reinterpret_cast<const Bytef*>(plain.data()), uInt(plain.size())));
			if (!fEncoder->Write(plain.data(), plain.size()))
				return EncoderFailed(error);
			WipeString(&plain);
			FolderFacts folder;
			status_t status = CloseFolder(&folder, error);
			if (status != B_OK)
				return status;
			// This short record stays unpacked and unencrypted: it tells a reader where the packed
			// header lies and how to undo it.
			Bytes encoded;
			encoded.Byte(kEncodedHeader);
			WritePackInfo(encoded, packPos, folder.packed);
			encoded.Byte(kUnpackInfo);
			WriteFolder(encoded, folder);
			encoded.Byte(kEnd);
			next.swap(encoded.Data());
		}
		// Offsets count from the end of the start header: with 1000 bytes of packed data and 200
		// of packed header, 1232 are written and the offset is 1200.
		const uint64_t nextOffset = fOut.Written() - 32;
		if (!fOut.Raw(next.data(), next.size()))
			return Failed("cannot write the archive", error);
		// The start header, now that its header's place is known.
		Bytes start;
		start.U64(nextOffset);
		start.U64(next.size());
		start.U32(
		    uint32_t(crc32(0, reinterpret_cast<const Bytef*>(next.data()), uInt(next.size()))));
		// 6 + 1 + 1 + 4 + 20 bytes make exactly the 32 that Start reserved. The CRC covers the 20
		// bytes of offset, size and CRC of the record at the end.
		Bytes head;
		head.Raw(kSignature, sizeof(kSignature));
		head.Byte(0);
		head.Byte(4);
		head.U32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(start.Data().data()), 20)));
		head.Raw(start.Data().data(), 20);
		// The last step: until it has run the file begins with zeros and no reader takes it for a
		// 7z. Placed must be set, for calling an empty std::function throws.
		return Placed(head.Data(), error);
	}

	// The start header goes over the zeros written first.
	std::function<status_t(const std::string&, std::string*)> Placed;

private:
	// B_OK as status means "judge by the output's errno"; any other status is returned as it is,
	// without the system's text.
	status_t Failed(const std::string& why, std::string* error, status_t status = B_OK)
	{
		*error =
		    why + (status == B_OK && fOut.Errno() != 0 ? std::string(": ") + strerror(fOut.Errno())
		                                               : std::string());
		if (status != B_OK)
			return status;
		int e = fOut.Errno();
		if (e == ENOSPC || e == EDQUOT)
			return B_DEVICE_FULL;
		// EPERM is turned into EACCES first, so both refusals give the caller the same status.
		if (e == EACCES || e == EPERM || e == EROFS)
			return status_for_errno(e == EPERM ? EACCES : e);
		return B_IO_ERROR;
	}

	// The encoder also fails when its sink could not write. An errno kept by the output shows that
	// this was the cause, and it is reported instead of a compression error.
	status_t EncoderFailed(std::string* error)
	{
		if (fOut.Errno() != 0)
			return Failed("cannot write the archive", error);
		*error = "cannot compress: " + fEncoder->Error();
		return B_ERROR;
	}

	// Does nothing while a folder is open, which is how the entries come to share one. A threads
	// of 0 keeps the setting's own number.
	bool OpenFolder(std::string* error, int threads = 0)
	{
		if (fEncoder != nullptr)
			return true;
		if (!fOut.StartStream(fPassword != nullptr ? fKey : nullptr, fIv)) {
			*error = "cannot start the encryption";
			return false;
		}
		Lzma2Settings s = fSettings;
		if (threads != 0)
			s.threads = threads;
		// The sink holds this writer's address, so the writer must not be moved while an encoder
		// lives.
		fEncoder = std::make_unique<Lzma2Blocks>(
		    s, [this](const unsigned char* data, size_t size) { return fOut.Put(data, size); });
		return true;
	}

	// The order matters: the encoder's Finish sends its last data through Put, its facts are read
	// before it is destroyed, and only then may the stream be padded and closed. Needs an open
	// encoder.
	status_t CloseFolder(FolderFacts* f, std::string* error)
	{
		if (!fEncoder->Finish())
			return EncoderFailed(error);
		f->lzma2Property = fEncoder->Property();
		f->unpacked = fEncoder->BytesIn();
		f->crc = fFolderCrc;
		fEncoder.reset();
		uint64_t put = 0;
		if (!fOut.EndStream(&put))
			return Failed("cannot finish the encryption", error, B_ERROR);
		f->lzma2Size = put;
		// The padding counts here and not in lzma2Size: 100 bytes from the encoder are 112 in the
		// file.
		f->packed = fPassword != nullptr ? (put + 15) / 16 * 16 : put;
		if (fPassword != nullptr) {
			f->aes = true;
			// The rounds' power, then salt and IV: their sizes less one in the second byte.
			f->aesProps.clear();
			// With 19 for the power this byte is 0xD3, the two high bits saying that salt and IV
			// are there. With 16 bytes of each, the next is 0xFF.
			f->aesProps.push_back(char(kCycles | 0xC0));
			f->aesProps.push_back(char((fSalt.size() - 1) << 4 | 15));
			f->aesProps += fSalt;
			// Must be copied before the next OpenFolder draws a new IV into fIv.
			f->aesProps.append(reinterpret_cast<const char*>(fIv), 16);
		}
		return B_OK;
	}

	void WriteFiles(Bytes& header, std::string* error)
	{
		header.Byte(kFilesInfo);
		header.Number(fStored.size());
		// emptyStream has a flag for each entry, emptyFile just for those without data. A folder,
		// a file with data and an empty file give 1,0,1 (0xA0) and 0,1 (0x40).
		std::vector<bool> emptyStream, emptyFile;
		bool anyEmpty = false;
		for (const Stored& s : fStored) {
			emptyStream.push_back(!s.hasData);
			if (!s.hasData) {
				emptyFile.push_back(!s.dir);
				anyEmpty = true;
			}
		}
		if (anyEmpty) {
			Bytes b;
			b.Bits(emptyStream);
			header.Property(kEmptyStream, b);
			// Without this property each entry that has no stream counts as a folder, so it can be
			// left out when there are no empty files.
			if (std::find(emptyFile.begin(), emptyFile.end(), true) != emptyFile.end()) {
				Bytes e;
				e.Bits(emptyFile);
				header.Property(kEmptyFile, e);
			}
		}
		Bytes names;
		names.Byte(0);
		for (const Stored& s : fStored) {
			std::string wide;
			if (!Utf16(s.name.data(), s.name.size(), &wide)) {
				*error = Quoted(s.name) + " is not a UTF-8 name; a 7z holds Unicode names only";
				return;
			}
			names.Raw(wide.data(), wide.size());
			// Two zero bytes end each UTF-16 name; names carry no length of their own.
			names.Byte(0);
			names.Byte(0);
		}
		header.Property(kName, names);
		std::vector<bool> timed;
		for (const Stored& s : fStored)
			timed.push_back(s.hasTime);
		if (std::find(timed.begin(), timed.end(), true) != timed.end()) {
			Bytes t;
			// A 1 says that every entry has a time; otherwise a 0 and a bit field say which do,
			// and times follow for those alone.
			if (std::find(timed.begin(), timed.end(), false) == timed.end())
				t.Byte(1);
			else {
				t.Byte(0);
				t.Bits(timed);
			}
			t.Byte(0);
			for (const Stored& s : fStored)
				if (s.hasTime)
					t.U64(s.fileTime);
			header.Property(kMTime, t);
		}
		// The Unix mode in the high half, as p7zip writes it, and the DOS bits below.
		Bytes a;
		a.Byte(1);
		a.Byte(0);
		for (const Stored& s : fStored) {
			// 0x8000 tells readers that the high half holds a Unix mode. A file of mode 0644 gives
			// 0x81A48000, a folder of 0755 gives 0x41ED8010.
			uint32_t attrib = uint32_t(s.mode) << 16 | 0x8000;
			if (s.dir)
				attrib |= 0x10;
			if ((s.mode & S_IWUSR) == 0)
				attrib |= 0x01;
			a.U32(attrib);
		}
		header.Property(kWinAttributes, a);
		header.Byte(kEnd);
	}

	Output fOut;
	const Secret* fPassword;
	Lzma2Settings fSettings;
	WorkReport* fReport;
	unsigned char fKey[32] = {};
	unsigned char fIv[16] = {};
	std::string fSalt;
	// Declared after fOut so that it is destroyed first, since its sink writes there.
	std::unique_ptr<Lzma2Blocks> fEncoder;
	uint32_t fFolderCrc = 0;
	std::vector<Stored> fStored;
	std::vector<unsigned char> fBuffer = std::vector<unsigned char>(256 * 1024);
	uint64_t fEntries = 0;
	uint64_t fBytes = 0;
	uint64_t fOldBytes = 0;
};

// Makes an old entry's name comparable with the new items' names: "docs/" becomes "docs", while a
// lone "/" stays.
std::string CleanName(std::string name)
{
	while (name.size() > 1 && name.back() == '/')
		name.pop_back();
	return name;
}

// The old entries of an archive without AES, read by libarchive as the other writers copy.
status_t CopyOldPlain(const std::string& path, const std::set<std::string>& replaced, Writer* w,
                      std::string* error)
{
	struct archive* r = archive_read_new();
	archive_read_support_format_7zip(r);
	if (archive_read_open_filename(r, path.c_str(), 128 * 1024) != ARCHIVE_OK) {
		const char* e = archive_error_string(r);
		*error =
		    std::string("the existing archive cannot be read") + (e ? std::string(": ") + e : "");
		archive_read_free(r);
		return B_BAD_DATA;
	}
	status_t status = B_OK;
	struct archive_entry* ae;
	for (;;) {
		int rr = archive_read_next_header(r, &ae);
		if (rr == ARCHIVE_EOF)
			break;
		if (rr != ARCHIVE_OK && rr != ARCHIVE_WARN) {
			const char* e = archive_error_string(r);
			*error =
			    std::string("the existing archive is damaged") + (e ? std::string(": ") + e : "");
			status = B_BAD_DATA;
			break;
		}
		const char* p = archive_entry_pathname(ae);
		Stored s;
		s.name = CleanName(DecodeName(p != nullptr ? p : ""));
		// The data of a skipped entry need not be read; the next header call passes over it.
		if (replaced.count(s.name) != 0)
			continue;
		s.mode = archive_entry_mode(ae);
		s.dir = S_ISDIR(s.mode);
		s.hasTime = archive_entry_mtime_is_set(ae);
		s.fileTime = FileTime(archive_entry_mtime(ae), archive_entry_mtime_nsec(ae));
		std::string target;
		if (const char* link = archive_entry_symlink(ae))
			target = link;
		size_t at = 0;
		DataSource data;
		bool failed = false;
		// libarchive gives a link's target as a field, but a 7z stores it as the entry's data, so
		// it is handed out like a file's content. The 0 returned once at reaches the end finishes
		// Add's loop.
		if (S_ISLNK(s.mode))
			data = [&](void* buffer, size_t size) -> ssize_t {
				size_t n = std::min(size, target.size() - at);
				memcpy(buffer, target.data() + at, n);
				at += n;
				return ssize_t(n);
			};
		else
			data = [&](void* buffer, size_t size) -> ssize_t {
				la_ssize_t n = archive_read_data(r, buffer, size);
				// Tells a failed read of the old archive from a failure in Add, so that
				// libarchive's own reason replaces the general message below.
				failed = n < 0;
				return n;
			};
		// The type is asked of ae again because s is moved from in this same call.
		status =
		    w->Add(std::move(s), S_ISDIR(archive_entry_mode(ae)) ? nullptr : &data, error, true);
		if (failed) {
			const char* e = archive_error_string(r);
			*error = std::string("cannot copy an existing entry's data") +
			         (e ? std::string(": ") + e : "");
			status = B_BAD_DATA;
		}
		if (status != B_OK)
			break;
	}
	archive_read_free(r);
	return status;
}

// The old entries of an archive with AES (ours, from an earlier save), read by our reader.
status_t CopyOldAes(SevenZipAes& reader, const std::set<std::string>& replaced,
                    const Secret* password, Writer* w, std::string* error)
{
	bool refused = false;
	// Gives the save's password once and asks nobody: a second question means it was wrong.
	// refused keeps that apart from other endings.
	PasswordSource passwords([password, &refused](const std::string&, bool wasWrong, Secret* out) {
		refused = password == nullptr || wasWrong;
		if (!refused)
			out->Set(*password);
		return !refused;
	});
	status_t status = reader.ReadEach(
	    &passwords,
	    [&](const Entry& e, const DataSource& data) -> status_t {
		    Stored s;
		    s.name = CleanName(e.name);
		    // B_OK makes ReadEach go on to the next entry; another status would end the copy.
		    if (replaced.count(s.name) != 0)
			    return B_OK;
		    s.dir = e.type == EntryType::Dir;
		    s.mode = mode_t(e.mode) | (s.dir                          ? S_IFDIR
		                               : e.type == EntryType::Symlink ? S_IFLNK
		                                                              : S_IFREG);
		    s.hasTime = e.hasMtime;
		    s.fileTime = FileTime(e.mtime, 0);
		    // Taken out beforehand, as s is moved from in the call that needs it.
		    const bool dir = s.dir;
		    return w->Add(std::move(s), dir ? nullptr : &data, error, true);
	    },
	    error);
	// kNoPassword is B_CANCELED too: only a password refused says it.
	if (status == kNoPassword && refused) {
		*error = password == nullptr ? "the existing archive is encrypted"
		                             : "the existing archive is encrypted with another password";
		status = B_NOT_ALLOWED;
	}
	return status;
}

status_t CopyOld(const std::string& path, const std::set<std::string>& replaced,
                 const Secret* password, Writer* w, std::string* error, WorkReport* report)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	struct stat st;
	if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
		if (fd >= 0)
			close(fd);
		return B_OK;
	}
	if (report != nullptr)
		report->SetArchiveSize(uint64_t(st.st_size));
	SevenZipAes reader(fd, 0);
	bool refused = false;
	PasswordSource passwords([password, &refused](const std::string&, bool wasWrong, Secret* out) {
		refused = password == nullptr || wasWrong;
		if (!refused)
			out->Set(*password);
		return !refused;
	});
	// Kept apart from error, because a failure to open here is not final: such an archive still
	// goes to libarchive, whose message counts.
	std::string why;
	status_t status = reader.Open(&passwords, path, &why);
	// Three ways on: AES anywhere goes to our reader, a refused password ends the save, and
	// everything else is left to libarchive.
	if (status == B_OK && reader.UsesAes())
		status = CopyOldAes(reader, replaced, password, w, error);
	else if (status == kNoPassword && refused) {
		*error = password == nullptr ? "the existing archive is encrypted"
		                             : "the existing archive is encrypted with another password";
		status = B_NOT_ALLOWED;
	} else
		status = CopyOldPlain(path, replaced, w, error);
	close(fd);
	return status;
}

} // namespace

status_t FreezeSevenZip(const std::string& path, const std::vector<FreezeItem>& items,
                        std::string* error, WorkReport* report, const Secret* password,
                        const Lzma2Settings& settings)
{
	// Nothing to add leaves an existing archive untouched, without repacking it.
	if (items.empty())
		return B_OK;
	if (report != nullptr) {
		uint64_t bytes = 0;
		for (const FreezeItem& item : items)
			if (S_ISREG(item.st.st_mode))
				bytes += uint64_t(item.st.st_size);
		report->SetTotals(items.size(), bytes);
	}
	Utf8LocaleScope locale;
	// Unnamed until complete, so a crash leaves only the old archive; a link stays a link.
	BPrivate::AtomicFile file;
	status_t status = file.SetTo(AT_FDCWD, path.c_str());
	if (status != B_OK) {
		*error = std::string("cannot create a file beside the archive: ") + strerror(errno);
		return status;
	}
	// Blocks small enough that every core gets one, down to the dictionary's size: a save of
	// a few hundred MB is not left to a handful of threads.
	Lzma2Settings tuned = settings;
	// A block size chosen by the caller stands; only 0 is worked out here.
	if (tuned.blockSize == 0) {
		uint64_t bytes = 0;
		for (const FreezeItem& item : items)
			if (S_ISREG(item.st.st_mode))
				bytes += uint64_t(item.st.st_size);
		struct stat old;
		if (stat(file.TargetPath().c_str(), &old) == 0)
			bytes += uint64_t(old.st_size);
		// hardware_concurrency may give 0, which would divide by zero below.
		const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
		// With a 16 MiB dictionary and 8 cores, 400 MiB gives blocks of 50 MiB; 80 MiB is raised
		// to 16, and 4000 MiB held to 64.
		tuned.blockSize = size_t(
		    std::clamp<uint64_t>(bytes / cores, tuned.dictionary, uint64_t(tuned.dictionary) * 4));
	}
	Writer w(&file, password, tuned, report);
	// pwrite puts the start header at offset 0 without moving the file's position.
	w.Placed = [&file](const std::string& head, std::string* error) -> status_t {
		if (pwrite(file.FD(), head.data(), head.size(), 0) != ssize_t(head.size())) {
			*error = std::string("cannot write the archive: ") + strerror(errno);
			return B_IO_ERROR;
		}
		return B_OK;
	};
	// An old entry with one of these names is dropped in the copy, so the new item replaces it and
	// does not stand beside it.
	std::set<std::string> names;
	for (const FreezeItem& item : items)
		names.insert(item.name);
	status = w.Start(error);
	if (status == B_OK)
		status = CopyOld(file.TargetPath(), names, password, &w, error, report);
	for (size_t i = 0; status == B_OK && i < items.size(); i++) {
		const FreezeItem& item = items[i];
		Stored s;
		s.name = item.name;
		s.mode = item.st.st_mode;
		s.dir = S_ISDIR(item.st.st_mode);
		s.hasTime = true;
		s.fileTime = FileTime(item.st.st_mtim.tv_sec, item.st.st_mtim.tv_nsec);
		if (s.dir) {
			status = w.Add(std::move(s), nullptr, error);
			continue;
		}
		if (S_ISLNK(item.st.st_mode)) {
			char target[4096];
			ssize_t n = readlink(item.path.c_str(), target, sizeof(target));
			if (n < 0) {
				*error = "cannot read the link " + Quoted(item.path);
				status = B_IO_ERROR;
				break;
			}
			// The target goes in as the entry's data, as in CopyOldPlain. It has no ending zero,
			// so n alone bounds it.
			size_t at = 0;
			DataSource data = [&](void* buffer, size_t size) -> ssize_t {
				size_t k = std::min(size, size_t(n) - at);
				memcpy(buffer, target + at, k);
				at += k;
				return ssize_t(k);
			};
			status = w.Add(std::move(s), &data, error);
			continue;
		}
		// O_NOFOLLOW makes the open fail if the file has become a link since it was listed, so a
		// link's target is not stored under this name.
		int fd = open(item.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
		if (fd < 0) {
			*error = "cannot open " + Quoted(item.path) + ": " + strerror(errno);
			status = B_IO_ERROR;
			break;
		}
		DataSource data = [&](void* buffer, size_t size) -> ssize_t {
			ssize_t n;
			// A read broken off by a signal is tried again; Add would take its -1 for a failure.
			do
				n = read(fd, buffer, size);
			while (n < 0 && errno == EINTR);
			if (n < 0)
				*error = "cannot read " + Quoted(item.path) + ": " + strerror(errno);
			return n;
		};
		status = w.Add(std::move(s), &data, error);
		close(fd);
	}
	if (status == B_OK)
		status = w.Finish(error);
	// The commit comes after Finish has placed the start header, so the old archive gives way only
	// to a complete one.
	if (status == B_OK && file.Commit() != B_OK) {
		*error = std::string("cannot replace the archive: ") + strerror(errno);
		status = B_IO_ERROR;
	}
	// Anything else leaves the unnamed file to go with the AtomicFile.
	return status;
}

} // namespace norpa
