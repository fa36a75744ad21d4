/*
 * Lists, extracts and reads through 7z archives whose folders are straight chains of coders, with
 * AES-256-CBC allowed as the first link and liblzma doing the rest. Open checks the start header,
 * unpacks the header if it is itself packed or encrypted, and fills a Parsed with the stream
 * tables and the listing; Entries, Extract and ReadEach work from that, so Open has to come first.
 * Both readers walk the entries in archive order and draw their bytes from one FolderReader per
 * folder, because a folder's files lie back to back in one decoded stream. OpenFolder joins the
 * two sides: it asks the PasswordSource, derives or reuses a key and tries it before handing out a
 * reader. Header parsing reports bad input by throwing Malformed, which Open turns into an error
 * text and B_BAD_DATA.
 */
#include "SevenZipAes.h"

#include <lzma.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <vector>

#include "Names.h"
#include "Progress.h"
#include "Times.h"

namespace norpa
{

namespace
{

const unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
const uint64_t kMaxHeader = 256u << 20; // a header (packed or not) beyond is refused
// Caps the counts of packed streams, folders and files, which size vectors before their items are
// read.
const uint64_t kMaxEntries = 10000000;
// liblzma takes at most four filters in one chain. ReadFolder still parses longer folders, so that
// the read position stays right, but marks them as not simple.
const size_t kMaxCoders = 4;
const size_t kMaxProps = 256;
const char kNoPasswordGiven[] = "encrypted; no password was given";

// One-byte tags that open the blocks and fields of a header; kEnd closes a block. The parsers read
// a tag ahead and branch on it, so an optional block is absent simply when another tag turns up.
enum Id : uint8_t {
	kEnd = 0x00,
	kHeader = 0x01,
	kArchiveProperties = 0x02,
	kAdditionalStreamsInfo = 0x03,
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
	kCTime = 0x12,
	kATime = 0x13,
	kMTime = 0x14,
	kWinAttributes = 0x15,
	kEncodedHeader = 0x17,
	kDummy = 0x19
};

// What a malformed or hostile header throws; caught where the header is read.
struct Malformed {
	std::string why;
};

// Does not return, so code after a check may rely on the checked value without an else branch.
[[noreturn]] void Bad(const std::string& why)
{
	throw Malformed{why};
}

// A bounds-checked cursor over header bytes it does not own: pointers from Take point into that
// buffer and are valid as long as it is. Each read passes through Need before the position moves.
class Bytes
{
public:
	Bytes(const unsigned char* data, size_t size) : fData(data), fLeft(size) {}
	size_t Left() const { return fLeft; }
	uint8_t Byte()
	{
		Need(1);
		fLeft--;
		return *fData++;
	}
	const unsigned char* Take(uint64_t n)
	{
		// The check is made on the 64-bit count, before it is narrowed to size_t. Take(0) moves
		// nothing and returns the current position, which ReadFiles uses to remember where a name
		// starts.
		Need(n);
		const unsigned char* p = fData;
		fData += n;
		fLeft -= size_t(n);
		return p;
	}
	uint32_t U32()
	{
		const unsigned char* p = Take(4);
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}
	uint64_t U64()
	{
		const unsigned char* p = Take(8);
		uint64_t v = 0;
		for (int i = 7; i >= 0; i--)
			v = v << 8 | p[i];
		return v;
	}
	// The format's variable-length number: the first byte's leading ones count the bytes
	// that follow.
	uint64_t Number()
	{
		// Example: the bytes 81 02. The top bit of 81 is set, so 02 becomes the low byte; the next
		// bit is clear, so the remaining bits of 81, which are 1, go above it: 2 | 1 << 8 = 258.
		uint8_t first = Byte();
		uint8_t mask = 0x80;
		uint64_t value = 0;
		for (int i = 0; i < 8; i++) {
			if ((first & mask) == 0) {
				uint64_t high = first & (mask - 1u);
				return value | high << (8 * i);
			}
			value |= uint64_t(Byte()) << (8 * i);
			mask >>= 1;
		}
		// Reached when the first byte is FF: all eight following bytes were taken as a plain
		// little-endian number.
		return value;
	}
	// A count that must fit in what is left, as each item takes at least perItem bytes.
	uint64_t Count(uint64_t limit, const char* what, uint64_t perItem = 1)
	{
		// Checked before the caller allocates: with 10 bytes left, a count of 1000 one-byte items
		// is refused. A perItem of 0 drops this second test, for numbers that do not announce a
		// list of that many items in the header.
		uint64_t n = Number();
		if (n > limit || (perItem > 0 && n > fLeft / perItem))
			Bad(std::string("too many ") + what);
		return n;
	}
	std::vector<bool> Bits(uint64_t n)
	{
		// Bits run from the highest of each byte down, and what is left of the last byte is
		// dropped. Ten items take two bytes; a first byte of A0 marks items 0 and 2.
		std::vector<bool> bits(n);
		uint8_t b = 0;
		for (uint64_t i = 0; i < n; i++) {
			if (i % 8 == 0)
				b = Byte();
			bits[i] = (b & (0x80 >> (i % 8))) != 0;
		}
		return bits;
	}
	// "All defined" or a bit per item.
	std::vector<bool> Defined(uint64_t n)
	{
		// A nonzero byte stands for the whole list and no bits follow it; zero means one bit per
		// item comes next.
		uint8_t all = Byte();
		return all != 0 ? std::vector<bool>(n, true) : Bits(n);
	}

private:
	void Need(uint64_t n)
	{
		// Compares with what is left instead of adding to the position, so a huge n cannot wrap
		// around.
		if (n > fLeft)
			Bad("the header ends early");
	}
	const unsigned char* fData;
	size_t fLeft;
};

struct Coder {
	std::vector<unsigned char> id;
	std::vector<unsigned char> props;
};

enum class Method {
	Copy,
	Aes,
	Lzma,
	Lzma2,
	Delta,
	X86,
	PowerPc,
	Ia64,
	Arm,
	ArmThumb,
	Sparc,
	Arm64,
	Unknown
};

// The whole id must match, its length included: 03 alone is Delta, while 03 01 01 is LZMA. An id
// not in the table becomes Unknown, which FolderReader::Open reports as unsupported.
Method MethodOf(const std::vector<unsigned char>& id)
{
	static const std::pair<std::vector<unsigned char>, Method> kMethods[] = {
	    {{0x00}, Method::Copy},
	    {{0x06, 0xF1, 0x07, 0x01}, Method::Aes},
	    {{0x03, 0x01, 0x01}, Method::Lzma},
	    {{0x21}, Method::Lzma2},
	    {{0x03}, Method::Delta},
	    {{0x03, 0x03, 0x01, 0x03}, Method::X86},
	    {{0x03, 0x03, 0x02, 0x05}, Method::PowerPc},
	    {{0x03, 0x03, 0x04, 0x01}, Method::Ia64},
	    {{0x03, 0x03, 0x05, 0x01}, Method::Arm},
	    {{0x03, 0x03, 0x07, 0x01}, Method::ArmThumb},
	    {{0x03, 0x03, 0x08, 0x05}, Method::Sparc},
	    {{0x0A}, Method::Arm64},
	};
	for (const auto& [bytes, method] : kMethods)
		if (bytes == id)
			return method;
	return Method::Unknown;
}

// The method text for the listing. ReadFiles passes the last coder of the chain, so a folder that
// ends in a filter such as x86 is shown as plain "7-Zip".
const char* NameOf(Method m)
{
	switch (m) {
	case Method::Lzma:
		return "LZMA";
	case Method::Lzma2:
		return "LZMA2";
	case Method::Copy:
		return "Store";
	default:
		return "7-Zip";
	}
}

// One decoding unit of the archive: its coders, how they join, and the single output that its
// files share.
struct Folder {
	std::vector<Coder> coders;
	// The coders from the packed stream to the folder's output (each with one input and one
	// output, which is all that is read here).
	std::vector<size_t> chain;
	// When false, chain stays empty, UnpackSize() is 0 and OpenFolder refuses the folder; the rest
	// of the header can still be parsed.
	bool simple = true;     // such a chain, else its coders are not read here
	uint64_t packIndex = 0; // its (first) packed stream
	uint64_t packedCount = 1;
	// One size per coder output. In a simple folder output i belongs to coder i, so the size of
	// the folder itself is that of the chain's last coder.
	std::vector<uint64_t> unpackSizes;
	bool crcDefined = false;
	uint32_t crc = 0;
	// How many files lie in the output. It stays 1 unless the header gives counts, and may be 0.
	uint64_t substreams = 1;
	// Looks at the coders and not at the chain, so it also answers for folders that are not
	// simple.
	bool HasAes() const
	{
		for (const Coder& c : coders)
			if (MethodOf(c.id) == Method::Aes)
				return true;
		return false;
	}
	uint64_t UnpackSize() const { return chain.empty() ? 0 : unpackSizes[chain.back()]; }
};

// The stream tables of one header. sizes, crcDefined and crcs run in parallel, indexed by
// substream number counted across the folders.
struct Streams {
	uint64_t packPos = 0;
	std::vector<uint64_t> packSizes;
	// ReadStreams counts these from the archive's first byte; Open then adds fStart, after which
	// they are positions in the file that pread can use.
	std::vector<uint64_t> packOffsets; // from the archive's start
	std::vector<Folder> folders;
	std::vector<uint64_t> sizes; // every substream's, folder after folder
	std::vector<bool> crcDefined;
	std::vector<uint32_t> crcs;
};

// Parses the coders, then the pairs that bind one coder's input to another's output, then the
// packed inputs. For a simple folder it also orders the coders from the packed bytes to the
// output.
Folder ReadFolder(Bytes& in)
{
	Folder f;
	uint64_t coders = in.Count(kMaxCoders * 8, "coders in a folder");
	if (coders == 0)
		Bad("a folder without coders");
	uint64_t inTotal = 0, outTotal = 0;
	std::vector<std::pair<uint64_t, uint64_t>> streams;
	for (uint64_t i = 0; i < coders; i++) {
		// The low four bits are the id's length, 0x10 says that stream counts follow, 0x20 that
		// properties do. Example: 0x24 announces a four-byte id and properties, with one input and
		// one output.
		uint8_t flags = in.Byte();
		if (flags & 0x80)
			Bad("alternative coder methods");
		Coder c;
		const unsigned char* id = in.Take(flags & 0x0F);
		c.id.assign(id, id + (flags & 0x0F));
		uint64_t ins = 1, outs = 1;
		if (flags & 0x10) {
			ins = in.Count(32, "coder streams");
			outs = in.Count(32, "coder streams");
		}
		// A coder with several inputs or outputs, such as BCJ2, cannot be a link in a straight
		// chain.
		if (ins != 1 || outs != 1)
			f.simple = false;
		if (flags & 0x20) {
			uint64_t size = in.Count(kMaxProps, "coder property bytes");
			const unsigned char* p = in.Take(size);
			c.props.assign(p, p + size);
		}
		streams.push_back({ins, outs});
		inTotal += ins;
		outTotal += outs;
		f.coders.push_back(std::move(c));
	}
	// Each output but the folder's own feeds an input, so n outputs need n - 1 pairs. The second
	// test also keeps inTotal - pairs below from wrapping.
	if (outTotal == 0 || inTotal < outTotal - 1)
		Bad("a folder whose coders do not join");
	uint64_t pairs = outTotal - 1;
	std::vector<std::pair<uint64_t, uint64_t>> binds; // in index <- out index
	for (uint64_t i = 0; i < pairs; i++) {
		uint64_t inIndex = in.Number(), outIndex = in.Number();
		if (inIndex >= inTotal || outIndex >= outTotal)
			Bad("a folder binding streams it does not have");
		binds.push_back({inIndex, outIndex});
	}
	// Inputs bound to no output read packed bytes. Three plain coders have 3 inputs and 2 pairs,
	// which leaves 1. A single packed input is not listed in the header and must be found as the
	// unbound one; several are listed.
	uint64_t packed = inTotal - pairs;
	std::vector<uint64_t> packedIn;
	if (packed == 1) {
		for (uint64_t i = 0; i < inTotal; i++)
			if (std::none_of(binds.begin(), binds.end(), [i](auto& b) { return b.first == i; }))
				packedIn.push_back(i);
		if (packedIn.size() != 1)
			Bad("a folder whose packed stream is not found");
	} else
		for (uint64_t i = 0; i < packed; i++)
			packedIn.push_back(in.Count(inTotal - 1, "packed streams", 0));
	f.unpackSizes.resize(outTotal);
	f.packedCount = packed;
	if (packed != 1 || coders > kMaxCoders)
		f.simple = false;
	if (!f.simple)
		return f;
	// One in and one out per coder: stream i is coder i's. Follow from the packed stream.
	size_t at = size_t(packedIn[0]);
	std::vector<bool> seen(coders);
	for (;;) {
		// Guarantees that the walk ends: each step marks a new coder, and bindings that lead back
		// to a marked one are refused.
		if (seen[at])
			Bad("a folder whose coders form a loop");
		seen[at] = true;
		f.chain.push_back(at);
		// Example: coder 0 is LZMA, coder 1 is AES, and input 0 is bound to output 1. The packed
		// input is 1, the bind with output 1 leads to coder 0, and the chain is {1, 0}.
		auto next =
		    std::find_if(binds.begin(), binds.end(), [at](auto& b) { return b.second == at; });
		if (next == binds.end())
			break;
		at = size_t(next->first);
	}
	// Catches coders that the walk did not reach, such as a separate loop beside the chain.
	if (f.chain.size() != coders)
		Bad("a folder whose coders do not form one chain");
	return f;
}

void ReadDigests(Bytes& in, uint64_t n, std::vector<bool>* defined, std::vector<uint32_t>* crcs)
{
	*defined = in.Defined(n);
	// Items without a checksum keep 0 here and take no bytes in the header, so defined has to be
	// asked before a value is used.
	crcs->assign(n, 0);
	for (uint64_t i = 0; i < n; i++)
		if ((*defined)[i])
			(*crcs)[i] = in.U32();
}

// Reads up to three optional blocks in fixed order: packed streams, folders, substreams. id holds
// the tag read ahead, and each block that is present leaves the tag after itself in it.
Streams ReadStreams(Bytes& in, uint64_t archiveSize)
{
	Streams s;
	uint8_t id = in.Byte();
	if (id == kPackInfo) {
		s.packPos = in.Number();
		uint64_t n = in.Count(kMaxEntries, "packed streams");
		for (id = in.Byte(); id != kEnd; id = in.Byte()) {
			if (id == kSize) {
				s.packSizes.resize(n);
				for (uint64_t& size : s.packSizes)
					size = in.Number();
			} else if (id == kCrc) {
				// Checksums of the packed bytes are parsed to get past them and then dropped; the
				// output's CRCs are used instead.
				std::vector<bool> defined;
				std::vector<uint32_t> crcs;
				ReadDigests(in, n, &defined, &crcs);
			} else
				Bad("an unknown field in the packed streams");
		}
		if (s.packSizes.size() != n)
			Bad("packed streams without sizes");
		// Positions count from the archive's first byte, and the 32-byte start header comes before
		// the packed data.
		uint64_t at = 32 + s.packPos;
		if (s.packPos > archiveSize)
			Bad("packed streams beyond the end of the archive");
		for (uint64_t size : s.packSizes) {
			// Testing size first keeps the subtraction from wrapping. With an archive of 1000
			// bytes, a stream at 900 of size 200 fails because 900 > 1000 - 200.
			if (size > archiveSize || at > archiveSize - size)
				Bad("a packed stream beyond the end of the archive");
			s.packOffsets.push_back(at);
			at += size;
		}
		id = in.Byte();
	}
	if (id == kUnpackInfo) {
		if (in.Byte() != kFolder)
			Bad("coders without folders");
		uint64_t n = in.Count(kMaxEntries, "folders", 2);
		if (in.Byte() != 0)
			Bad("folders stored elsewhere");
		// Running index of the next packed stream. Folders take theirs in order, so folders that
		// are not simple must be counted too or the later ones would read the wrong bytes.
		uint64_t pack = 0;
		for (uint64_t i = 0; i < n; i++) {
			s.folders.push_back(ReadFolder(in));
			s.folders.back().packIndex = pack;
			// A folder takes as many packed streams as it has; only simple ones are read.
			pack += s.folders.back().packedCount;
		}
		if (in.Byte() != kCodersUnpackSize)
			Bad("folders without sizes");
		for (Folder& f : s.folders)
			for (uint64_t& size : f.unpackSizes) {
				size = in.Number();
				// Keeps sizes well inside int64_t, into which ReadFiles later converts them.
				if (size > (1ull << 62))
					Bad("a folder larger than any disk");
			}
		for (id = in.Byte(); id != kEnd; id = in.Byte()) {
			if (id != kCrc)
				Bad("an unknown field in the folders");
			std::vector<bool> defined;
			std::vector<uint32_t> crcs;
			ReadDigests(in, n, &defined, &crcs);
			for (uint64_t i = 0; i < n; i++) {
				s.folders[i].crcDefined = defined[i];
				s.folders[i].crc = crcs[i];
			}
		}
		id = in.Byte();
	}
	// OpenFolder indexes packOffsets and packSizes with packIndex without a further test, so
	// simple folders are checked here.
	for (const Folder& f : s.folders)
		if (f.simple && f.packIndex >= s.packSizes.size())
			Bad("a folder without its packed stream");
	bool sub = id == kSubStreamsInfo;
	if (sub) {
		id = in.Byte();
		if (id == kNumUnpackStream) {
			for (Folder& f : s.folders)
				f.substreams = in.Count(kMaxEntries, "files in a folder", 0);
			id = in.Byte();
		}
	}
	// Counts and folders are both capped at kMaxEntries, so this sum cannot overflow. It is
	// checked before the per-file lists grow, as one short number can claim millions of files.
	uint64_t total = 0;
	for (const Folder& f : s.folders)
		total += f.substreams;
	if (total > kMaxEntries)
		Bad("too many files");
	bool sized = sub && id == kSize;
	// The header stores the sizes of all files in a folder but the last, which gets the rest. A
	// folder of 100 bytes with three files and stored sizes 30 and 50 gives 30, 50 and 20.
	for (const Folder& f : s.folders) {
		if (f.substreams == 0)
			continue;
		uint64_t sum = 0;
		for (uint64_t i = 1; i < f.substreams; i++) {
			uint64_t size = sized ? in.Number() : 0;
			// Subtracts instead of adding up, so sizes near the top of the range cannot wrap past
			// the check; sum does not exceed the folder's size.
			if (!sized || size > f.UnpackSize() - sum)
				Bad("file sizes beyond their folder's");
			s.sizes.push_back(size);
			sum += size;
		}
		s.sizes.push_back(f.UnpackSize() - sum);
	}
	if (sized)
		id = in.Byte();
	// CRCs come for the substreams whose folder's CRC does not already tell theirs.
	uint64_t unknown = 0;
	// A lone file in a folder that has a CRC shares it and gets no digest of its own. Such a
	// folder adds 0 here, a folder of three files adds 3.
	for (const Folder& f : s.folders)
		unknown += (f.substreams == 1 && f.crcDefined) ? 0 : f.substreams;
	std::vector<bool> defined;
	std::vector<uint32_t> crcs;
	if (sub && id == kCrc) {
		ReadDigests(in, unknown, &defined, &crcs);
		id = in.Byte();
	} else {
		// Without a digest list the remaining files count as having no CRC, and their data is
		// later accepted on its length alone.
		defined.assign(unknown, false);
		crcs.assign(unknown, 0);
	}
	// Index into the digests read above. The condition in this loop must stay the same as the one
	// that counted unknown, or k would drift from the list or run past it.
	size_t k = 0;
	for (const Folder& f : s.folders)
		for (uint64_t i = 0; i < f.substreams; i++) {
			if (f.substreams == 1 && f.crcDefined) {
				s.crcDefined.push_back(true);
				s.crcs.push_back(f.crc);
			} else {
				s.crcDefined.push_back(defined[k]);
				s.crcs.push_back(crcs[k]);
				k++;
			}
		}
	if (sub) {
		if (id != kEnd)
			Bad("an unknown field in the files' streams");
		id = in.Byte();
	}
	if (id != kEnd)
		Bad("an unknown field in the streams");
	return s;
}

// UTF-8 to UTF-16LE, in a buffer the caller wipes.
void Utf16(const Secret& password, std::string* out)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(password.Data());
	size_t n = password.Size();
	// Each input byte yields at most one two-byte unit, so 2 * n is enough room. The string then
	// does not reallocate while it grows and leaves no copy of the password in freed memory.
	out->reserve(2 * n + 4);
	auto put = [out](uint32_t unit) {
		out->push_back(char(unit & 0xFF));
		out->push_back(char(unit >> 8));
	};
	for (size_t i = 0; i < n;) {
		uint32_t c = p[i];
		// The leading bits of the first byte give the sequence's length: C3 is 110 in its top
		// three bits, hence 2 bytes. A stray continuation byte gets 0 and becomes U+FFFD, like a
		// sequence cut short at the end.
		size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
		if (len == 0 || i + len > n) {
			put(0xFFFD);
			i++;
			continue;
		}
		if (len > 1) {
			// Drops the length bits of the first byte; a three-byte sequence keeps 0xFF >> 4 =
			// 0x0F, its low four bits.
			c &= 0xFF >> (len + 1);
			for (size_t k = 1; k < len; k++)
				c = c << 6 | (p[i + k] & 0x3F);
		}
		i += len;
		if (c >= 0x10000) {
			// Beyond 16 bits a character takes two surrogates. U+1F600 becomes F600 after the
			// subtraction and is written as D83D DE00.
			c -= 0x10000;
			put(0xD800 | (c >> 10));
			put(0xDC00 | (c & 0x3FF));
		} else
			put(c);
	}
}

// iv starts zeroed because the header may store fewer than 16 bytes of it; the rest has to stay
// zero.
struct AesProps {
	unsigned cycles = 0;
	std::string salt;
	unsigned char iv[16] = {};
};

// The AES coder's properties: the rounds' power, then the sizes and bytes of salt and IV.
bool ReadAesProps(const std::vector<unsigned char>& props, AesProps* out, std::string* error)
{
	if (props.empty()) {
		*error = "AES properties missing";
		return false;
	}
	uint8_t first = props[0];
	out->cycles = first & 0x3F;
	size_t saltSize = 0, ivSize = 0;
	if (first & 0xC0) {
		if (props.size() < 2) {
			*error = "AES properties cut short";
			return false;
		}
		// Each size is a flag bit of the first byte plus four bits of the second. First byte 53
		// and second 07 mean cycles 19, no salt (0 + 0) and an 8-byte IV (1 + 7), so the
		// properties must be 10 bytes long.
		saltSize = ((first >> 7) & 1) + (props[1] >> 4);
		ivSize = ((first >> 6) & 1) + (props[1] & 0x0F);
	}
	if (props.size() != (first & 0xC0 ? 2 : 1) + saltSize + ivSize) {
		*error = "AES properties of the wrong size";
		return false;
	}
	size_t at = first & 0xC0 ? 2 : 1;
	out->salt.assign(reinterpret_cast<const char*>(props.data() + at), saltSize);
	// ivSize is at most 1 + 15 = 16, which just fits the array.
	memcpy(out->iv, props.data() + at + saltSize, ivSize);
	// 0x3F is no number of rounds but the mark for using salt and password without hashing, so the
	// limit does not apply to it.
	if (out->cycles != 0x3F && out->cycles > SevenZipAes::kMaxCyclesPower) {
		*error = "the key derivation asks for 2^" + std::to_string(out->cycles) +
		         " rounds, more than the 2^" + std::to_string(SevenZipAes::kMaxCyclesPower) +
		         " allowed (it would take the processor for hours)";
		return false;
	}
	return true;
}

// SHA-256 over (salt, password as UTF-16LE, an 8-byte round number), for every round.
bool DeriveKey(const AesProps& props, const Secret& password, unsigned char key[32])
{
	std::string wide;
	Utf16(password, &wide);
	bool ok = true;
	if (props.cycles == 0x3F) {
		// No hashing: the salt and password themselves, cut to the key's size.
		std::string raw = props.salt + wide;
		// A short salt and password leave the tail of the key at zero.
		memset(key, 0, 32);
		memcpy(key, raw.data(), std::min<size_t>(raw.size(), 32));
		WipeString(&raw);
	} else {
		EVP_MD_CTX* ctx = EVP_MD_CTX_new();
		ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
		// Many rounds to one update: the hash's own speed, not the calls'.
		const size_t record = props.salt.size() + wide.size() + 8;
		// The work doubles with each step of cycles: 19 means 524288 rounds, which is 128 updates
		// of 4096 records.
		const uint64_t rounds = 1ull << props.cycles;
		const size_t perBatch = 4096;
		// The records are laid out once; only their round numbers change.
		std::string batch;
		// Room for the full batch up front also keeps the password from being left behind in
		// buffers that a growing string gives up.
		batch.reserve(record * perBatch);
		for (size_t i = 0; i < perBatch; i++) {
			batch += props.salt;
			batch += wide;
			batch.append(8, '\0');
		}
		// round is advanced by the inner loop, one per record, and so runs on across batches. With
		// cycles below 12 the first batch is also the last, and only the first count records of it
		// are hashed.
		for (uint64_t round = 0; ok && round < rounds;) {
			size_t count = size_t(std::min<uint64_t>(perBatch, rounds - round));
			for (size_t i = 0; i < count; i++, round++) {
				// The last 8 bytes of record i hold the round number, low byte first. With no salt
				// and a password of four ASCII letters a record is 16 bytes, and record 2 has its
				// number at offset 40.
				char* at = &batch[i * record + record - 8];
				for (int b = 0; b < 8; b++)
					at[b] = char((round >> (8 * b)) & 0xFF);
			}
			ok = EVP_DigestUpdate(ctx, batch.data(), count * record) == 1;
			NoteProgress(count * record);
		}
		unsigned int length = 0;
		ok = ok && EVP_DigestFinal_ex(ctx, key, &length) == 1 && length == 32;
		EVP_MD_CTX_free(ctx);
		WipeString(&batch);
	}
	WipeString(&wide);
	return ok;
}

} // namespace

// Everything Open learns about an archive. substream, folderOf and listing.entries run in
// parallel, one item per entry.
struct SevenZipAes::Parsed {
	Streams streams;
	Listing listing;
	// Per entry: its substream (or -1 for none), and its folder.
	std::vector<int64_t> substream;
	std::vector<int64_t> folderOf;
	// Kept apart because the packed header's own folders are replaced by the main ones once it has
	// been read.
	bool headerAes = false;
	uint64_t archiveSize = 0;
	// Keys already derived, by salt and rounds, for the password of one generation.
	std::map<std::pair<std::string, unsigned>, std::string> keys;
	// Tells which password the keys belong to; KeyFor empties the map when the generation differs.
	uint64_t keysGeneration = 0;
	~Parsed()
	{
		for (auto& [k, v] : keys)
			WipeString(&v);
	}
};

namespace
{

// OpenFolder asks for another password on WrongPassword alone; Unsupported and Damaged end the
// attempt.
enum class Opened { Ok, WrongPassword, Unsupported, Damaged };

// A folder's output, decoded as it is read: the packed bytes, AES-256-CBC when the chain
// starts with it, then liblzma's raw decoder for the rest.
class FolderReader
{
public:
	// inOrder: never on other threads (a trial of the folder's start).
	FolderReader(int fd, uint64_t offset, uint64_t packSize, const Folder& folder,
	             bool inOrder = false)
	    : fFd(fd), fAt(offset), fLeft(packSize), fFolder(folder), fOut(folder.UnpackSize()),
	      fInOrder(inOrder)
	{
	}
	~FolderReader()
	{
		// Threads still decoding read fFilters and write to their segments, so they must finish
		// before either is freed.
		for (auto& segment : fQueue)
			if (segment->thread.joinable())
				segment->thread.join();
		if (fLzma)
			lzma_end(&fStream);
		EVP_CIPHER_CTX_free(fCipher);
		// lzma_properties_decode allocated the options with malloc, as it was given no allocator
		// of its own.
		for (lzma_filter& f : fFilters)
			free(f.options);
	}

	// key: the folder's AES key when its chain holds AES. Checks what the first decrypted
	// block must look like, where the next coder allows: a wrong password fails there.
	Opened Open(const unsigned char* key, std::string* error)
	{
		size_t i = 0;
		const std::vector<size_t>& chain = fFolder.chain;
		if (MethodOf(fFolder.coders[chain[0]].id) == Method::Aes) {
			AesProps props;
			if (!ReadAesProps(fFolder.coders[chain[0]].props, &props, error))
				return Opened::Unsupported;
			fCipher = EVP_CIPHER_CTX_new();
			if (fCipher == nullptr ||
			    EVP_DecryptInit_ex(fCipher, EVP_aes_256_cbc(), nullptr, key, props.iv) != 1 ||
			    EVP_CIPHER_CTX_set_padding(fCipher, 0) != 1) {
				*error = "AES could not be set up";
				return Opened::Damaged;
			}
			// The size the AES coder declares, without the padding of its last block. Fill cuts
			// the decrypted bytes to it.
			fAesLeft = fFolder.unpackSizes[chain[0]];
			if (fAesLeft > fLeft) {
				*error = "an encrypted stream larger than its packed bytes";
				return Opened::Damaged;
			}
			// From here on i is the first link that goes to liblzma, as AES is handled by this
			// class.
			i = 1;
		}
		// The rest go to liblzma in the order it encodes: the last decoded first.
		Method first = Method::Copy;
		// Walks the chain from its end down to i. AES, LZMA, x86 yields the filters x86, LZMA and
		// then the terminator.
		for (size_t k = chain.size(); k-- > i;) {
			Method m = MethodOf(fFolder.coders[chain[k]].id);
			// Remembers the coder that reads the decrypted bytes directly, which decides what the
			// first block can be tested for.
			if (k == i)
				first = m;
			lzma_vli id;
			switch (m) {
			case Method::Copy:
				// Store changes nothing and gets no filter. A chain of nothing else leaves
				// fFilters empty, and Read then copies the input.
				continue;
			case Method::Lzma:
				id = LZMA_FILTER_LZMA1;
				break;
			case Method::Lzma2:
				id = LZMA_FILTER_LZMA2;
				break;
			case Method::Delta:
				id = LZMA_FILTER_DELTA;
				break;
			case Method::X86:
				id = LZMA_FILTER_X86;
				break;
			case Method::PowerPc:
				id = LZMA_FILTER_POWERPC;
				break;
			case Method::Ia64:
				id = LZMA_FILTER_IA64;
				break;
			case Method::Arm:
				id = LZMA_FILTER_ARM;
				break;
			case Method::ArmThumb:
				id = LZMA_FILTER_ARMTHUMB;
				break;
			case Method::Sparc:
				id = LZMA_FILTER_SPARC;
				break;
#ifdef LZMA_FILTER_ARM64
			case Method::Arm64:
				id = LZMA_FILTER_ARM64;
				break;
#endif
			default:
				*error = "a coder this reader does not know";
				return Opened::Unsupported;
			}
			lzma_filter f = {id, nullptr};
			const std::vector<unsigned char>& props = fFolder.coders[chain[k]].props;
			if (lzma_properties_decode(&f, nullptr, props.data(), props.size()) != LZMA_OK) {
				*error = "coder properties liblzma refuses";
				return Opened::Damaged;
			}
			fFilters.push_back(f);
		}
		if (!fFilters.empty()) {
			// liblzma finds the end of a filter list by this entry, which is also why a lone LZMA2
			// shows as a size of 2 below.
			fFilters.push_back({LZMA_VLI_UNKNOWN, nullptr});
			if (lzma_raw_decoder(&fStream, fFilters.data()) != LZMA_OK) {
				*error = "a chain of coders liblzma refuses";
				return Opened::Unsupported;
			}
			fLzma = true;
			// LZMA2 alone, large: its blocks that begin anew are decoded side by side.
			unsigned cores = std::thread::hardware_concurrency();
			fParallel = !fInOrder && fFilters.size() == 2 && fFilters[0].id == LZMA_FILTER_LZMA2 &&
			            fOut >= kParallelFloor && cores > 1;
			// hardware_concurrency may answer 0 when it does not know; cores > 1 then fails and
			// decoding stays on this thread.
			fMaxInFlight = std::min(cores, 8u);
		}
		if (fCipher == nullptr)
			return Opened::Ok;
		// The first block, decrypted: an LZMA stream starts with a zero byte, an LZMA2 one
		// with a chunk that resets everything.
		if (!Fill()) {
			*error = "the encrypted data ends early";
			return Opened::Damaged;
		}
		// Only looks at the bytes: fPlainAt is not moved, so Read still starts with them.
		const unsigned char* b = fPlain.data() + fPlainAt;
		size_t n = fPlain.size() - fPlainAt;
		if (first == Method::Lzma && n >= 1 && b[0] != 0)
			return Opened::WrongPassword;
		if (first == Method::Lzma2 && n >= 1) {
			// Accepts an uncompressed chunk that resets the dictionary (1), the end mark for an
			// empty folder, or an LZMA chunk that resets everything (E0 and up). The last must
			// also carry a property byte below 225 = 9 * 5 * 5 and LZMA data that begins with
			// zero.
			bool plausible = b[0] == 1 || (b[0] == 0 && fOut == 0) ||
			                 (b[0] >= 0xE0 && (n < 7 || (b[5] < 225 && b[6] == 0)));
			if (!plausible)
				return Opened::WrongPassword;
		}
		// Other coders have no such marks in their first bytes, so for them the block is accepted
		// as it is.
		return Opened::Ok;
	}

	// Up to size bytes of the folder's output; 0 at its end, < 0 on damage.
	ssize_t Read(void* buffer, size_t size)
	{
		// Failure is permanent: after damage the position in the stream is unknown, so later calls
		// must not return bytes.
		if (fFailed)
			return -1;
		size = size_t(std::min<uint64_t>(size, fOut - fProduced));
		if (size == 0)
			return 0;
		size_t n = 0;
		if (fParallel) {
			while (n < size) {
				// Refills the queue before waiting on its head, so the other threads stay busy
				// while this one blocks.
				Produce();
				if (fQueue.empty())
					break;
				Segment& head = *fQueue.front();
				// Segments are taken in stream order, whichever thread is done first, and ok and
				// out may be read only after the join. A head partly consumed by an earlier call
				// has been joined already.
				if (head.thread.joinable())
					head.thread.join();
				if (!head.ok)
					return Fail();
				size_t take = std::min(size - n, head.out.size() - head.at);
				memcpy(static_cast<char*>(buffer) + n, head.out.data() + head.at, take);
				head.at += take;
				n += take;
				if (head.at == head.out.size()) {
					fInFlight -= head.unpacked;
					fQueue.pop_front();
				}
			}
			if (n < size && !fSequentialRest)
				return Fail(); // the blocks end before the folder's output
			if (n < size) {
				// A block too large to hold: the rest is decoded here, from its start.
				fParallel = false;
				// MoreInput has moved all of fPlain into fSeg, so nothing is lost by the swap.
				// fSeg starts at a chunk that resets everything, which is what the still unused
				// fStream needs to begin there.
				fPlain.swap(fSeg);
				fPlainAt = 0;
				// The inner Read must see how much is already out to bound its request, but the
				// total is added once at the end. From 100 with n = 40 and rest = 60, the count
				// goes 140, 200, 160, 100 and finally 200.
				fProduced += n;
				ssize_t rest = Read(static_cast<char*>(buffer) + n, size - n);
				fProduced -= n;
				if (rest < 0)
					return -1;
				n += size_t(rest);
				fProduced -= uint64_t(rest);
			}
		} else if (!fLzma) {
			while (n < size) {
				if (fPlainAt == fPlain.size() && !Fill())
					return Fail();
				size_t take = std::min(size - n, fPlain.size() - fPlainAt);
				memcpy(static_cast<char*>(buffer) + n, fPlain.data() + fPlainAt, take);
				fPlainAt += take;
				n += take;
			}
		} else {
			fStream.next_out = static_cast<uint8_t*>(buffer);
			fStream.avail_out = size;
			while (fStream.avail_out > 0) {
				if (fStream.avail_in == 0) {
					// At the end of the input Fill leaves fPlain empty and sets fEnded, which
					// switches the call below to LZMA_FINISH.
					if (fPlainAt == fPlain.size() && !fEnded)
						Fill();
					fStream.next_in = fPlain.data() + fPlainAt;
					fStream.avail_in = fPlain.size() - fPlainAt;
					// The whole piece now belongs to liblzma, which reads it in place. fPlain must
					// not be refilled until avail_in is 0.
					fPlainAt = fPlain.size();
				}
				// Past the packed bytes, the filters hand out what they held back.
				size_t room = fStream.avail_out;
				lzma_ret r = lzma_code(&fStream, fEnded ? LZMA_FINISH : LZMA_RUN);
				// The stream ended although the folder still owes output.
				if (r == LZMA_STREAM_END && fStream.avail_out > 0)
					return Fail();
				if (r != LZMA_OK && r != LZMA_STREAM_END)
					return Fail();
				if (fEnded && fStream.avail_in == 0 && fStream.avail_out == room)
					return Fail(); // the packed bytes end before the output
			}
			n = size;
		}
		fProduced += n;
		NoteProgress(n);
		return ssize_t(n);
	}

private:
	// Past this, the blocks of an LZMA2 stream are decoded on other threads; a block larger
	// than kMaxBlock is decoded here, and at most kInFlight bytes of output wait at once.
	static const uint64_t kParallelFloor = 16u << 20;
	static const uint64_t kMaxBlock = 128u << 20;
	static const uint64_t kInFlight = 384u << 20;

	// One independent LZMA2 block and its decoding. The thread owns all fields but at until it is
	// joined; at counts the output bytes already handed to the reader.
	struct Segment {
		std::vector<uint8_t> in, out;
		uint64_t unpacked = 0;
		size_t at = 0;
		bool ok = false;
		std::thread thread;
	};

	// Runs on a segment's thread. It touches that segment and reads the filter list it shares with
	// the others; an early return leaves ok false, which Read reports after joining.
	static void Decode(Segment* s, const lzma_filter* filters)
	{
		lzma_stream z = LZMA_STREAM_INIT;
		s->out.resize(size_t(s->unpacked));
		if (lzma_raw_decoder(&z, filters) != LZMA_OK)
			return;
		z.next_in = s->in.data();
		z.avail_in = s->in.size();
		z.next_out = s->out.data();
		z.avail_out = s->out.size();
		lzma_ret r = lzma_code(&z, LZMA_FINISH);
		// A block counts as sound only if it ends exactly where its chunk headers said: output
		// full, input used up, end mark seen.
		s->ok = r == LZMA_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
		lzma_end(&z);
		// Frees the packed bytes at once, as the finished segment may wait in the queue for a
		// while. clear() alone would keep the memory.
		std::vector<uint8_t>().swap(s->in);
		NoteProgress(s->out.size());
	}

	// The decrypted input not yet in a block, appended to fSeg; false at its end.
	bool MoreInput()
	{
		if (fPlainAt == fPlain.size() && !Fill())
			return false;
		fSeg.insert(fSeg.end(), fPlain.begin() + fPlainAt, fPlain.end());
		fPlainAt = fPlain.size();
		return true;
	}

	// Starts the blocks found next, up to the threads and the memory allowed. A block runs
	// from a chunk that resets the dictionary and the properties to the next such chunk.
	void Produce()
	{
		// Each turn finds and starts one block, walking chunk headers without decoding them.
		while (!fStreamDone && !fSequentialRest && fQueue.size() < fMaxInFlight) {
			for (;;) {
				// Reads on until the next header is in fSeg. As fScanAt may already point past the
				// data held, this also pulls in the body of the chunk just skipped.
				while (fSeg.size() < fScanAt + 6 && MoreInput()) {
				}
				uint8_t c = fScanAt < fSeg.size() ? fSeg[fScanAt] : 0;
				// An LZMA chunk has a control byte, two size bytes and two packed-size bytes, plus
				// a property byte from C0 up; an uncompressed one has the control byte and two
				// size bytes.
				size_t header = c >= 0xC0 ? 6 : c >= 0x80 ? 5 : 3;
				// The end, or what no chunk begins with: the block's decoder will tell.
				if (c == 0 || (c > 2 && c < 0x80) || fSeg.size() < fScanAt + header) {
					// Normally the block ends before this point. If the very first byte is already
					// no chunk, everything held is sent so that the decoder fails on it instead of
					// the data vanishing silently.
					Dispatch(fScanAt == 0 && c != 0 ? fSeg.size() : fScanAt);
					fStreamDone = true;
					break;
				}
				uint64_t unpacked, length;
				if (c < 0x80) {
					// Sizes are stored less one: 01 00 0F is a chunk of 16 bytes and 19 with its
					// header.
					unpacked = (uint64_t(fSeg[fScanAt + 1]) << 8 | fSeg[fScanAt + 2]) + 1;
					length = 3 + unpacked;
				} else {
					// The low five bits of the control byte are the top of a 21-bit size: E0 FF FF
					// unpacks to 65536 bytes.
					unpacked = (uint64_t(c & 0x1F) << 16 | uint64_t(fSeg[fScanAt + 1]) << 8 |
					            fSeg[fScanAt + 2]) +
					           1;
					length = header + (uint64_t(fSeg[fScanAt + 3]) << 8 | fSeg[fScanAt + 4]) + 1;
				}
				// A chunk from E0 up needs nothing from before it, so the block collected so far
				// can be cut off here. At fScanAt 0 there is nothing collected yet.
				if (c >= 0xE0 && fScanAt > 0) {
					// The state is left as it is, so the next call resumes at this same chunk.
					// With an empty queue the block starts whatever its size, otherwise the reader
					// would have nothing to wait for.
					if (fInFlight + fSegUnpacked > kInFlight && !fQueue.empty())
						return; // started once the reader has taken what waits
					Dispatch(fScanAt);
					break;
				}
				fSegUnpacked += unpacked;
				fScanAt += size_t(length);
				// fSeg still holds the block from its first chunk, which lets Read restart there.
				// Blocks already queued are handed out before it does.
				if (fSegUnpacked > kMaxBlock) {
					fSequentialRest = true;
					return;
				}
			}
		}
	}

	// The first cut bytes of fSeg as a block of their own, ended as a stream.
	void Dispatch(size_t cut)
	{
		cut = std::min(cut, fSeg.size());
		if (cut == 0)
			return;
		auto segment = std::make_unique<Segment>();
		segment->in.assign(fSeg.begin(), fSeg.begin() + cut);
		// The zero byte is LZMA2's end mark. Without it the decoder would not report
		// LZMA_STREAM_END for a block cut from the middle.
		segment->in.push_back(0);
		segment->unpacked = fSegUnpacked;
		fInFlight += fSegUnpacked;
		fSeg.erase(fSeg.begin(), fSeg.begin() + cut);
		// Offsets in fSeg shift down by what was removed; in the usual case the cut is fScanAt
		// itself and this becomes 0.
		fScanAt = fScanAt > cut ? fScanAt - cut : 0;
		fSegUnpacked = 0;
		// The thread keeps this plain pointer. Moving the unique_ptr into the queue does not move
		// the Segment, so it stays valid.
		Segment* raw = segment.get();
		const lzma_filter* filters = fFilters.data();
		segment->thread = std::thread([raw, filters] { Decode(raw, filters); });
		fQueue.push_back(std::move(segment));
	}

	ssize_t Fail()
	{
		fFailed = true;
		return -1;
	}

	// The next piece of the input to the decoder (decrypted when it is); false at its end.
	bool Fill()
	{
		fPlain.clear();
		fPlainAt = 0;
		// With AES the declared size may be used up while packed bytes remain; those are padding
		// and end the input as well.
		if (fLeft == 0 || (fCipher != nullptr && fAesLeft == 0)) {
			fEnded = true;
			return false;
		}
		size_t want = size_t(std::min<uint64_t>(fLeft, 256 * 1024));
		// CBC decrypts whole 16-byte blocks. A tail shorter than one gives want = 0 and ends the
		// input below.
		if (fCipher != nullptr)
			want -= want % 16;
		if (want == 0) {
			fEnded = true;
			return false; // a partial block: the data is cut
		}
		fPacked.resize(want);
		// pread takes its own offset, so several readers can share the descriptor. A short read
		// ends the input; the missing output then makes Read fail.
		if (pread(fFd, fPacked.data(), want, off_t(fAt)) != ssize_t(want)) {
			fEnded = true;
			return false;
		}
		fAt += want;
		fLeft -= want;
		if (fCipher == nullptr) {
			fPlain.swap(fPacked);
			return true;
		}
		fPlain.resize(want);
		int out = 0;
		if (EVP_DecryptUpdate(fCipher, fPlain.data(), &out, fPacked.data(), int(want)) != 1 ||
		    out != int(want)) {
			fEnded = true;
			return false;
		}
		// What the encryption padded on is no data.
		uint64_t keep = std::min<uint64_t>(want, fAesLeft);
		// Example: an AES stream of 100 bytes is packed in 112. All 112 are decrypted, 100 kept,
		// and the next call ends the input.
		fPlain.resize(size_t(keep));
		fAesLeft -= keep;
		return true;
	}

	int fFd;
	uint64_t fAt, fLeft;
	// A reference into Parsed::streams, which must neither be replaced nor destroyed while a
	// reader lives.
	const Folder& fFolder;
	uint64_t fOut, fProduced = 0;
	EVP_CIPHER_CTX* fCipher = nullptr;
	uint64_t fAesLeft = 0;
	std::vector<lzma_filter> fFilters;
	lzma_stream fStream = LZMA_STREAM_INIT;
	bool fLzma = false;
	std::vector<unsigned char> fPacked, fPlain;
	size_t fPlainAt = 0;
	// fEnded means that no more input will come, though liblzma may still hold back output;
	// fFailed makes each later Read fail.
	bool fEnded = false, fFailed = false;
	bool fInOrder;
	// fStreamDone: no further blocks to look for. fSequentialRest: a block was too large, and
	// decoding goes on without threads once the queue is empty.
	bool fParallel = false, fStreamDone = false, fSequentialRest = false;
	unsigned fMaxInFlight = 1;
	std::deque<std::unique_ptr<Segment>> fQueue;
	std::vector<uint8_t> fSeg; // input not yet in a block, from the chunk a block begins with
	size_t fScanAt = 0;        // the next chunk's header in fSeg
	uint64_t fSegUnpacked = 0; // what the chunks before it unpack to
	// Unpacked size of the queued segments, added in Dispatch and taken off when Read has emptied
	// one.
	uint64_t fInFlight = 0;
};

int64_t UnixSeconds(uint64_t fileTime)
{
	// Windows file times count 100 ns steps from 1601, and 1970 lies 11644473600 seconds later.
	// 116444736000000000 thus becomes 0.
	return ClampedSeconds(int64_t(fileTime / 10000000) - 11644473600LL);
}

std::string Utf8Name(const unsigned char* p, size_t units)
{
	std::string out;
	auto put = [&out](uint32_t c) {
		if (c < 0x80)
			out.push_back(char(c));
		else if (c < 0x800) {
			out.push_back(char(0xC0 | (c >> 6)));
			out.push_back(char(0x80 | (c & 0x3F)));
		} else if (c < 0x10000) {
			out.push_back(char(0xE0 | (c >> 12)));
			out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
			out.push_back(char(0x80 | (c & 0x3F)));
		} else {
			out.push_back(char(0xF0 | (c >> 18)));
			out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
			out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
			out.push_back(char(0x80 | (c & 0x3F)));
		}
	};
	for (size_t i = 0; i < units; i++) {
		uint32_t c = p[2 * i] | uint32_t(p[2 * i + 1]) << 8;
		// Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
		// extra i++ steps over the second unit.
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
			uint32_t low = p[2 * i + 2] | uint32_t(p[2 * i + 3]) << 8;
			if (low >= 0xDC00 && low < 0xE000) {
				put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
				i++;
				continue;
			}
		}
		// A surrogate without its partner has no UTF-8 form and becomes U+FFFD.
		put(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
	}
	return out;
}

} // namespace

SevenZipAes::SevenZipAes(int fd, uint64_t start) : fFd(fd), fStart(start) {}

// Defined here, where Parsed is a complete type that can be deleted. The descriptor is left open
// for whoever owns it.
SevenZipAes::~SevenZipAes() {}

bool SevenZipAes::UsesAes() const
{
	if (fParsed == nullptr)
		return false;
	// An archive with an encrypted header counts even if the file data is in the clear.
	if (fParsed->headerAes)
		return true;
	for (const Folder& f : fParsed->streams.folders)
		if (f.HasAes())
			return true;
	return false;
}

const Listing& SevenZipAes::Entries() const
{
	// Open must have been called before, as there is no Parsed until then.
	return fParsed->listing;
}

namespace
{

// The key for a folder's AES, derived once per salt and rounds for the password given.
bool KeyFor(SevenZipAes::Parsed* p, const Folder& f, const Secret& password, uint64_t generation,
            unsigned char key[32], std::string* error)
{
	const Coder& aes = f.coders[f.chain[0]];
	AesProps props;
	if (!ReadAesProps(aes.props, &props, error))
		return false;
	// Another generation means another password, for which the cached keys are useless; they are
	// wiped before they go.
	if (p->keysGeneration != generation) {
		for (auto& [k, v] : p->keys)
			WipeString(&v);
		p->keys.clear();
		p->keysGeneration = generation;
	}
	// The IV is left out because it does not enter the derivation: folders with the same salt and
	// rounds share one slow derivation.
	auto id = std::make_pair(props.salt, props.cycles);
	auto it = p->keys.find(id);
	if (it == p->keys.end()) {
		if (!DeriveKey(props, password, key)) {
			*error = "the key could not be derived";
			return false;
		}
		std::string kept;
		kept.reserve(32);
		kept.assign(reinterpret_cast<char*>(key), 32);
		p->keys.emplace(id, std::move(kept));
		return true;
	}
	memcpy(key, it->second.data(), 32);
	return true;
}

// A folder opened with the password that fits it, asked for (and again) as needed.
// status: B_OK, kNoPassword, kEncryptionUnsupported or B_BAD_DATA.
std::unique_ptr<FolderReader> OpenFolder(SevenZipAes::Parsed* p, int fd, size_t index,
                                         PasswordSource* passwords, const std::string& name,
                                         status_t* status, std::string* error)
{
	const Folder& f = p->streams.folders[index];
	*status = B_BAD_DATA;
	if (!f.simple) {
		*status = kEncryptionUnsupported;
		*error = "a folder whose coders this reader cannot join (BCJ2 or more than " +
		         std::to_string(kMaxCoders) + " coders)";
		return nullptr;
	}
	const uint64_t offset = p->streams.packOffsets[f.packIndex];
	const uint64_t size = p->streams.packSizes[f.packIndex];
	if (!f.HasAes()) {
		auto reader = std::make_unique<FolderReader>(fd, offset, size, f);
		Opened r = reader->Open(nullptr, error);
		*status = r == Opened::Ok            ? B_OK
		          : r == Opened::Unsupported ? kEncryptionUnsupported
		                                     : B_BAD_DATA;
		return r == Opened::Ok ? std::move(reader) : nullptr;
	}
	if (MethodOf(f.coders[f.chain[0]].id) != Method::Aes) {
		*status = kEncryptionUnsupported;
		*error = "AES in the middle of a folder's coders";
		return nullptr;
	}
	// Refused before the user is asked for anything.
	AesProps props;
	if (!ReadAesProps(f.coders[f.chain[0]].props, &props, error)) {
		*status = kEncryptionUnsupported;
		return nullptr;
	}
	Secret password;
	uint64_t generation = 0;
	if (passwords == nullptr || !passwords->Get(name, &password, &generation)) {
		*status = kNoPassword;
		*error = kNoPasswordGiven;
		return nullptr;
	}
	// Each turn tries one password. Wrong fills in the next one with its generation, and the loop
	// ends when it has none.
	for (;;) {
		unsigned char key[32];
		if (!KeyFor(p, f, password, generation, key, error)) {
			OPENSSL_cleanse(key, sizeof(key));
			*status = kEncryptionUnsupported;
			return nullptr;
		}
		auto reader = std::make_unique<FolderReader>(fd, offset, size, f);
		Opened r = reader->Open(key, error);
		if (r == Opened::Ok) {
			// The first block's look lets a wrong password in a few hundred through: the
			// start of the folder must also decode.
			FolderReader trial(fd, offset, size, f, true);
			// A second reader over the same bytes. It keeps its own position, so the one to be
			// returned still stands at the folder's start.
			std::string ignored;
			char start[16 * 1024];
			if (trial.Open(key, &ignored) != Opened::Ok || trial.Read(start, sizeof(start)) < 0)
				r = Opened::WrongPassword;
		}
		// Wiped before the result is looked at, so that each way out of the loop has it behind it.
		OPENSSL_cleanse(key, sizeof(key));
		if (r == Opened::Ok) {
			*status = B_OK;
			return reader;
		}
		if (r != Opened::WrongPassword) {
			*status = r == Opened::Unsupported ? kEncryptionUnsupported : B_BAD_DATA;
			return nullptr;
		}
		if (!passwords->Wrong(name, generation, &password, &generation)) {
			*status = kNoPassword;
			*error = kNoPasswordGiven;
			return nullptr;
		}
	}
}

// A whole folder (a packed header) into memory, its CRC checked; bounded by kMaxHeader.
status_t DecodeWhole(SevenZipAes::Parsed* p, int fd, size_t index, PasswordSource* passwords,
                     const std::string& name, std::string* out, std::string* error)
{
	const Folder& f = p->streams.folders[index];
	// Checked before the output buffer is allocated at the size the header claims.
	if (f.simple && f.UnpackSize() > kMaxHeader) {
		*error = "a packed header of " + std::to_string(f.UnpackSize()) + " bytes, more than the " +
		         std::to_string(kMaxHeader >> 20) + " MiB allowed";
		return B_BAD_DATA;
	}
	for (;;) {
		status_t status;
		std::unique_ptr<FolderReader> reader =
		    OpenFolder(p, fd, index, passwords, name, &status, error);
		if (reader == nullptr)
			return status;
		out->assign(size_t(f.UnpackSize()), '\0');
		size_t got = 0;
		ssize_t n = 1;
		while (got < out->size() && (n = reader->Read(&(*out)[got], out->size() - got)) > 0)
			got += size_t(n);
		// got falls short when Read fails or stops early; the CRC is compared only where the
		// folder has one.
		bool sound = got == out->size() &&
		             (!f.crcDefined || crc32(0, reinterpret_cast<const Bytef*>(out->data()),
		                                     uInt(out->size())) == f.crc);
		if (sound)
			return B_OK;
		// A header that decrypts to nonsense was decrypted with the wrong password.
		if (!f.HasAes()) {
			*error = "the packed header is damaged";
			return B_BAD_DATA;
		}
		Secret password;
		uint64_t generation = 0;
		// OpenFolder keeps its password to itself, so Get is called again to learn which
		// generation to report as wrong. passwords is not null here: an AES folder would not have
		// opened without it.
		if (!passwords->Get(name, &password, &generation) ||
		    !passwords->Wrong(name, generation, &password, &generation)) {
			*error = kNoPasswordGiven;
			return kNoPassword;
		}
	}
}

// Properties come as one array per kind across all files, so they are collected first and the
// entries are built in a second pass. It needs p->streams, since sizes, CRCs and folders are
// matched to files by counting.
void ReadFiles(Bytes& in, SevenZipAes::Parsed* p)
{
	uint64_t files = in.Count(kMaxEntries, "files");
	std::vector<bool> emptyStream(files), emptyFile, anti;
	std::vector<std::string> names(files);
	std::vector<bool> hasMtime(files), hasAttrib(files);
	std::vector<uint64_t> mtime(files);
	std::vector<uint32_t> attrib(files);
	uint64_t empties = 0;
	bool named = false;
	for (;;) {
		uint8_t type = in.Byte();
		if (type == kEnd)
			break;
		uint64_t size = in.Number();
		// A cursor of its own keeps each property within its declared size, and moves in past the
		// whole of it even if nothing is read.
		Bytes prop(in.Take(size), size_t(size));
		switch (type) {
		case kEmptyStream:
			emptyStream = prop.Bits(files);
			empties = std::count(emptyStream.begin(), emptyStream.end(), true);
			break;
		case kEmptyFile:
			// This list has one bit per file without a stream, not per file, and so depends on
			// kEmptyStream having come before it.
			emptyFile = prop.Bits(empties);
			break;
		case kName: {
			if (prop.Byte() != 0)
				Bad("names stored elsewhere");
			for (uint64_t i = 0; i < files; i++) {
				const unsigned char* start = prop.Take(0);
				size_t units = 0;
				for (;; units++) {
					// A name runs up to a zero unit; the loop counts the units before it.
					const unsigned char* u = prop.Take(2);
					if (u[0] == 0 && u[1] == 0)
						break;
				}
				names[i] = Utf8Name(start, units);
			}
			named = true;
			break;
		}
		case kMTime: {
			hasMtime = prop.Defined(files);
			if (prop.Byte() != 0)
				Bad("times stored elsewhere");
			for (uint64_t i = 0; i < files; i++)
				if (hasMtime[i])
					mtime[i] = prop.U64();
			break;
		}
		case kWinAttributes: {
			hasAttrib = prop.Defined(files);
			if (prop.Byte() != 0)
				Bad("attributes stored elsewhere");
			for (uint64_t i = 0; i < files; i++)
				if (hasAttrib[i])
					attrib[i] = prop.U32();
			break;
		}
		default:
			break; // creation and access times, padding and the rest: not needed
		}
	}
	if (!named && files > 0)
		Bad("files without names");
	const Streams& s = p->streams;
	uint64_t streams = s.sizes.size();
	// Streams are dealt out by order alone, so each file with data must find exactly one.
	if (files - empties != streams)
		Bad("a number of files that does not match the streams");
	// Which folder each substream is in.
	std::vector<int64_t> folderOfStream;
	for (size_t f = 0; f < s.folders.size(); f++)
		for (uint64_t i = 0; i < s.folders[f].substreams; i++)
			folderOfStream.push_back(int64_t(f));
	uint64_t stream = 0, empty = 0;
	for (uint64_t i = 0; i < files; i++) {
		Entry e;
		e.index = i;
		e.name = names[i];
		bool hasStream = !emptyStream[i];
		// Example: files a (data), b and c with no stream, and emptyFile bits 1, 0. Then b is an
		// empty file and c a folder; empty moves on only for entries without a stream.
		bool isEmptyFile = !hasStream && empty < emptyFile.size() && emptyFile[empty];
		if (!hasStream)
			empty++;
		bool dir = (!hasStream && !isEmptyFile) || (hasAttrib[i] && (attrib[i] & 0x10));
		e.type = dir ? EntryType::Dir : EntryType::File;
		e.mode = dir ? 0755 : 0644;
		// Attributes 81A48000 carry the flag 0x8000 and, in the high half, 0100644: a regular file
		// with mode 0644.
		if (hasAttrib[i] && (attrib[i] & 0x8000)) {
			// The high half holds the Unix mode.
			mode_t mode = attrib[i] >> 16;
			e.mode = mode & 07777;
			// A link's target is stored as its data, so an entry without a stream cannot be one.
			if (S_ISLNK(mode) && hasStream)
				e.type = EntryType::Symlink;
			else if (S_ISDIR(mode))
				e.type = EntryType::Dir;
		} else if (hasAttrib[i] && (attrib[i] & 0x01) && !dir)
			e.mode = 0444;
		if (hasMtime[i]) {
			e.mtime = UnixSeconds(mtime[i]);
			e.hasMtime = true;
		}
		int64_t sub = hasStream ? int64_t(stream++) : -1;
		e.size = sub >= 0 ? int64_t(s.sizes[size_t(sub)]) : 0;
		int64_t folder = sub >= 0 ? folderOfStream[size_t(sub)] : -1;
		if (folder >= 0) {
			const Folder& f = s.folders[size_t(folder)];
			const char* method =
			    f.chain.empty() ? "7-Zip" : NameOf(MethodOf(f.coders[f.chain.back()].id));
			e.method = f.HasAes() ? std::string(method) + " (encrypted)" : method;
			e.encrypted = f.HasAes();
		} else
			e.method = "Store";
		// A name that is just "/" is kept, so it does not become empty here.
		while (e.name.size() > 1 && e.name.back() == '/')
			e.name.pop_back();
		e.key = MakeKey(e.name, e.type == EntryType::Dir);
		p->substream.push_back(sub);
		p->folderOf.push_back(folder);
		p->listing.entries.push_back(std::move(e));
	}
}

} // namespace

status_t SevenZipAes::Open(PasswordSource* passwords, const std::string& name, std::string* error)
{
	// A fresh Parsed on each call, so nothing of an earlier attempt, its derived keys included,
	// carries over.
	fParsed = std::make_unique<Parsed>();
	Parsed* p = fParsed.get();
	struct stat st;
	if (fstat(fFd, &st) != 0 || uint64_t(st.st_size) < fStart + 32) {
		*error = "not a 7z archive";
		return B_BAD_DATA;
	}
	p->archiveSize = uint64_t(st.st_size) - fStart;
	unsigned char head[32];
	if (pread(fFd, head, 32, off_t(fStart)) != 32 || memcmp(head, kSignature, 6) != 0) {
		*error = "not a 7z archive";
		return B_BAD_DATA;
	}
	try {
		// Bytes 12 to 31 of the start header: offset, size and CRC of the real header. The CRC of
		// these 20 bytes themselves stands in bytes 8 to 11.
		Bytes start(head + 12, 20);
		uint64_t nextOffset = start.U64(), nextSize = start.U64();
		uint32_t nextCrc = start.U32();
		if (crc32(0, head + 12, 20) != (head[8] | uint32_t(head[9]) << 8 |
		                                uint32_t(head[10]) << 16 | uint32_t(head[11]) << 24))
			Bad("its start header is damaged");
		if (nextSize == 0) {
			return B_OK; // an empty archive
		}
		// archiveSize is at least 32 after the check above, so the subtractions cannot wrap. The
		// offset counts from the end of the start header.
		if (nextSize > kMaxHeader || nextOffset > p->archiveSize - 32 ||
		    nextSize > p->archiveSize - 32 - nextOffset)
			Bad("its header lies beyond the end of the archive or is larger than " +
			    std::to_string(kMaxHeader >> 20) + " MiB");
		std::string header(size_t(nextSize), '\0');
		if (pread(fFd, header.data(), header.size(), off_t(fStart + 32 + nextOffset)) !=
		    ssize_t(header.size()))
			Bad("its header cannot be read");
		if (crc32(0, reinterpret_cast<const Bytef*>(header.data()), uInt(header.size())) != nextCrc)
			Bad("its header is damaged (CRC)");
		// A packed header is a folder of its own; once more at most (7-Zip packs once).
		for (int round = 0;; round++) {
			Bytes in(reinterpret_cast<const unsigned char*>(header.data()), header.size());
			uint8_t id = in.Byte();
			if (id == kHeader)
				break;
			// Rounds 0 and 1 may each unpack one layer; in round 2 only a plain header is
			// accepted, which bounds the loop.
			if (id != kEncodedHeader || round >= 2)
				Bad("no header where one belongs");
			p->streams = ReadStreams(in, p->archiveSize);
			if (p->streams.folders.empty())
				Bad("a packed header without its folder");
			p->headerAes = p->headerAes || p->streams.folders[0].HasAes();
			for (uint64_t& o : p->streams.packOffsets)
				o += fStart;
			std::string decoded;
			status_t status = DecodeWhole(p, fFd, 0, passwords, name, &decoded, error);
			if (status != B_OK) {
				// A packed header libarchive reads is no business of this reader.
				return status;
			}
			WipeString(&header);
			header.swap(decoded);
		}
		Bytes in(reinterpret_cast<const unsigned char*>(header.data()), header.size());
		// Steps over the kHeader tag that the loop has already checked.
		in.Byte();
		uint8_t id = in.Byte();
		if (id == kArchiveProperties) {
			for (uint8_t type = in.Byte(); type != kEnd; type = in.Byte())
				in.Take(in.Number());
			id = in.Byte();
		}
		if (id == kAdditionalStreamsInfo) {
			// Parsed only to reach the block after it; the result is not kept.
			ReadStreams(in, p->archiveSize);
			id = in.Byte();
		}
		// Drops the packed header's own streams, which would otherwise be matched to the files
		// when there is no main block.
		p->streams = Streams();
		if (id == kMainStreamsInfo) {
			p->streams = ReadStreams(in, p->archiveSize);
			for (uint64_t& o : p->streams.packOffsets)
				o += fStart;
			id = in.Byte();
		}
		if (id == kFilesInfo) {
			ReadFiles(in, p);
			id = in.Byte();
		}
		if (id != kEnd)
			Bad("an unknown field in the header");
	} catch (const Malformed& m) {
		*error = "damaged 7z archive: " + m.why;
		return B_BAD_DATA;
	}
	return B_OK;
}

// Settles the password first, then notes where each folder can be left, then walks the entries
// once in archive order. A null selection means all of them.
status_t SevenZipAes::Extract(const std::set<uint64_t>* selection, SafeTree* tree,
                              PasswordSource* passwords)
{
	Parsed* p = fParsed.get();
	const std::vector<Entry>& entries = p->listing.entries;
	auto wanted = [&](size_t i) { return selection == nullptr || selection->count(i) != 0; };
	// The password is settled before anything is written: a cancel then leaves nothing.
	for (size_t i = 0; i < entries.size(); i++) {
		int64_t folder = p->folderOf[i];
		if (!wanted(i) || folder < 0 || !p->streams.folders[size_t(folder)].HasAes())
			continue;
		status_t status;
		std::string error;
		std::unique_ptr<FolderReader> probe =
		    OpenFolder(p, fFd, size_t(folder), passwords, entries[i].name, &status, &error);
		// Only the first wanted encrypted folder is tried. Other errors are left to the main loop,
		// which reports them at the entry they concern.
		if (status == kNoPassword || status == kEncryptionUnsupported)
			return tree->Refuse(entries[i].name, error, status);
		break;
	}
	// The last entry wanted in each folder: past it, the folder need not be decoded.
	std::map<int64_t, size_t> lastWanted;
	// Later entries overwrite earlier ones: with 2 and 5 wanted in a folder, 5 remains.
	for (size_t i = 0; i < entries.size(); i++)
		if (wanted(i) && p->folderOf[i] >= 0)
			lastWanted[p->folderOf[i]] = i;
	SafeTree::Cursor cursor;
	std::unique_ptr<FolderReader> reader;
	int64_t readerFolder = -1;
	bool folderBroken = false;
	for (size_t i = 0; i < entries.size() && !tree->Stopped(); i++) {
		const Entry& e = entries[i];
		int64_t folder = p->folderOf[i];
		bool want = wanted(i);
		// A new folder starts with a new reader and a clean flag, so damage in one does not cost
		// the entries of the next.
		if (folder >= 0 && folder != readerFolder) {
			reader.reset();
			readerFolder = folder;
			folderBroken = false;
		}
		if (folder >= 0 && reader == nullptr && !folderBroken) {
			auto last = lastWanted.find(folder);
			// Opened just when a wanted entry is still to come in this folder, which spares
			// decoding the others.
			if (last != lastWanted.end() && last->second >= i) {
				status_t status;
				std::string error;
				reader = OpenFolder(p, fFd, size_t(folder), passwords, e.name, &status, &error);
				if (reader == nullptr) {
					tree->Refuse(e.name, error, status);
					if (status == kNoPassword)
						break;
					folderBroken = true;
				}
			}
		}
		if (!want) {
			if (reader != nullptr && lastWanted[folder] > i) {
				// Read past it to the entries wanted after it.
				char skip[64 * 1024];
				uint64_t left = uint64_t(e.size);
				while (left > 0) {
					ssize_t n = reader->Read(skip, size_t(std::min<uint64_t>(left, sizeof(skip))));
					// The position in the folder is lost, so wanted entries after this one are
					// refused instead of being given the wrong bytes.
					if (n <= 0) {
						folderBroken = true;
						reader.reset();
						break;
					}
					left -= uint64_t(n);
				}
			}
			continue;
		}
		if (!tree->CountEntry())
			break;
		if (e.type == EntryType::Dir) {
			tree->MakeDir(cursor, e.name, e.mode, e.mtime, e.hasMtime);
			continue;
		}
		int64_t sub = p->substream[i];
		if (sub < 0) {
			// An empty file has no substream; its source ends at once and the declared size is 0.
			tree->WriteFile(
			    cursor, e.name, e.mode, e.mtime, e.hasMtime,
			    [](void*, size_t) -> ssize_t { return 0; }, 0);
			continue;
		}
		if (reader == nullptr) {
			if (folderBroken)
				tree->Refuse(e.name, "damaged 7z archive: its folder cannot be decoded",
				             B_BAD_DATA);
			continue;
		}
		// Exactly its size from the folder, its CRC checked at its end.
		uint64_t left = uint64_t(e.size);
		uint32_t crc = 0;
		bool checked = p->streams.crcDefined[size_t(sub)];
		uint32_t expected = p->streams.crcs[size_t(sub)];
		bool failed = false;
		FolderReader* r = reader.get();
		// Hands out the entry's bytes and gives the CRC's verdict on the call after the last of
		// them. The consumer therefore has to read until 0 or an error, and an error there keeps a
		// damaged file from being put in place.
		auto source = [&](void* buffer, size_t size) -> ssize_t {
			if (left == 0) {
				if (checked && crc != expected) {
					failed = true;
					return -1;
				}
				return 0;
			}
			ssize_t n = r->Read(buffer, size_t(std::min<uint64_t>(size, left)));
			// Even a plain end is a failure here, as left says that bytes are still owed.
			if (n <= 0) {
				failed = true;
				return -1;
			}
			crc = uint32_t(crc32(crc, static_cast<const Bytef*>(buffer), uInt(n)));
			left -= uint64_t(n);
			return n;
		};
		if (e.type == EntryType::Symlink) {
			std::string target;
			char buffer[4096];
			ssize_t n;
			// Asks once more after the last byte, which triggers the CRC check, and stops as soon
			// as the target is over 4096 bytes.
			while (target.size() <= 4096 && (n = source(buffer, sizeof(buffer))) > 0)
				target.append(buffer, size_t(n));
			if (failed || target.empty() || target.size() > 4096)
				tree->Refuse(e.name, "damaged link", B_BAD_DATA);
			else
				tree->AddSymlink(e.name, target);
		} else
			tree->WriteFile(cursor, e.name, e.mode, e.mtime, e.hasMtime, source, e.size);
		if (failed || left != 0) {
			if (!failed)
				tree->Refuse(e.name, "damaged or truncated data", B_BAD_DATA);
			// The rest of a solid folder cannot be trusted to follow.
			reader.reset();
			folderBroken = true;
		}
	}
	return tree->Status();
}

// Derivation from the bare parameters, without a folder's properties or the key cache.
bool SevenZipAes::DeriveKey(const std::string& salt, unsigned cycles, const Secret& password,
                            unsigned char key[32])
{
	AesProps props;
	props.cycles = cycles;
	props.salt = salt;
	return norpa::DeriveKey(props, password, key);
}

// Hands the entries one by one to take and stops at the first error, its own or take's. The
// folder's stream is kept in step by reading to the end of each entry, however much take used.
status_t SevenZipAes::ReadEach(PasswordSource* passwords, const EntryTaker& take,
                               std::string* error)
{
	Parsed* p = fParsed.get();
	const std::vector<Entry>& entries = p->listing.entries;
	std::unique_ptr<FolderReader> reader;
	int64_t readerFolder = -1;
	for (size_t i = 0; i < entries.size(); i++) {
		const Entry& e = entries[i];
		int64_t folder = p->folderOf[i];
		int64_t sub = p->substream[i];
		// Folders and empty files have no data: their source ends at once and no reader is needed.
		if (sub < 0 || folder < 0) {
			status_t status = take(e, [](void*, size_t) -> ssize_t { return 0; });
			if (status != B_OK)
				return status;
			continue;
		}
		if (folder != readerFolder) {
			status_t status;
			reader = OpenFolder(p, fFd, size_t(folder), passwords, e.name, &status, error);
			if (reader == nullptr)
				return status;
			readerFolder = folder;
		}
		uint64_t left = uint64_t(e.size);
		uint32_t crc = 0;
		bool checked = p->streams.crcDefined[size_t(sub)];
		uint32_t expected = p->streams.crcs[size_t(sub)];
		bool failed = false;
		FolderReader* r = reader.get();
		auto source = [&](void* buffer, size_t size) -> ssize_t {
			if (left == 0) {
				// Worked out anew on each call past the end, so reading again there gives the same
				// answer.
				failed = checked && crc != expected;
				return failed ? -1 : 0;
			}
			ssize_t n = r->Read(buffer, size_t(std::min<uint64_t>(size, left)));
			if (n <= 0) {
				failed = true;
				return -1;
			}
			crc = uint32_t(crc32(crc, static_cast<const Bytef*>(buffer), uInt(n)));
			left -= uint64_t(n);
			return n;
		};
		status_t status = take(e, source);
		// If the source failed, take's error is only a consequence, and the damage is reported
		// below instead.
		if (status != B_OK && !failed)
			return status;
		// What take left unread is read past, so the next entry starts where it belongs.
		char skip[16 * 1024];
		// The last call, with nothing left, also runs the CRC check for a take that stopped
		// exactly at the final byte.
		while (!failed && source(skip, sizeof(skip)) > 0) {
		}
		if (failed || left != 0 || (checked && crc != expected)) {
			*error = "damaged 7z archive: " + Quoted(e.name) + " does not decode to its CRC";
			return B_BAD_DATA;
		}
	}
	return B_OK;
}

} // namespace norpa
