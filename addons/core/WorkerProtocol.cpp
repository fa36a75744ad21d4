/*
 * Turns the messages between the host and its reader process into length-prefixed frames and back,
 * and passes the reader its open descriptors over a socket. A frame is a 4-byte length, a type
 * byte and the fields; the length counts the type byte but not itself. The Append functions write
 * a whole frame through Writer, while the Parse functions expect one without its length, beginning
 * at the type byte. On the host, ReplyParser::Feed cuts the reader's byte stream into frames and
 * Take checks and stores each, until a Result ends the reply or a bad frame spoils it. Fields
 * carry no tags, so writing and reading must keep the same order and widths.
 */
#include "WorkerProtocol.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Names.h"

namespace norpa
{
namespace worker
{

namespace
{

// The most entries reserved on the strength of a count that has merely been announced.
const uint64_t kMaxReserved = 1u << 20;
const size_t kMaxPasswordName = 4096;

// Asks for huge pages under a large buffer not yet written, so that filling it takes a page
// fault per 2 MiB rather than per 4 KiB.
void PreferHugePages(const void* start, size_t size)
{
	// Only 2 MiB blocks lying wholly inside the buffer are advised: the start is rounded up and
	// the end down. A buffer from 3 MiB to 9 MiB gives 4 MiB to 8 MiB; one that holds no whole
	// block gives to <= from and is left alone.
	const uintptr_t huge = 2u << 20;
	uintptr_t from = (uintptr_t(start) + huge - 1) & ~(huge - 1);
	uintptr_t to = (uintptr_t(start) + size) & ~(huge - 1);
	if (to > from)
		madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Names are nearly always plain ASCII, which is looked at eight bytes at a time.
bool Utf8(const std::string& s)
{
	const char* p = s.data();
	size_t n = s.size(), i = 0;
	// Collects every bit seen in any byte. ASCII bytes stay below 0x80, so a clear top bit in all
	// eight lanes proves the string valid without the full check.
	uint64_t high = 0;
	for (; i + 8 <= n; i += 8) {
		uint64_t word;
		memcpy(&word, p + i, 8);
		high |= word;
	}
	for (; i < n; i++)
		high |= uint8_t(p[i]);
	return (high & 0x8080808080808080ull) == 0 || IsValidUtf8(s);
}

// Builds one frame at the end of a string. The length is known only when the Writer is destroyed,
// so the frame is incomplete until then, and a second Writer on the same string must wait for the
// first to go.
class Writer
{
public:
	Writer(std::string* out, Frame type) : fOut(out), fStart(out->size())
	{
		// Holds the place of the length, which the destructor fills in.
		Put<uint32_t>(0);
		Put<uint8_t>(uint8_t(type));
	}
	~Writer()
	{
		// The 4 bytes of the length itself are left out: an Answer is a type byte and a value
		// byte, so it says 2 and takes 6 bytes in all.
		uint32_t size = uint32_t(fOut->size() - fStart - 4);
		memcpy(&(*fOut)[fStart], &size, 4);
	}
	template <typename T> void Put(T value)
	{
		// Raw bytes in the machine's own order, which suits two processes on one machine. Callers
		// name T outright, so that the width on the wire does not hang on the argument's type.
		fOut->append(reinterpret_cast<const char*>(&value), sizeof(value));
	}
	void PutString(const std::string& s)
	{
		Put<uint32_t>(uint32_t(s.size()));
		fOut->append(s);
	}

private:
	std::string* fOut;
	// An offset rather than a pointer, since appending may move the string's buffer.
	size_t fStart;
};

// Reads fields from borrowed bytes without passing their end. A failed read yields zero or an
// empty string and clears fOk for good, so a caller can read a run of fields and check once,
// before it relies on them.
class Reader
{
public:
	Reader(const char* data, size_t size) : fData(data), fLeft(size) {}
	template <typename T> T Get()
	{
		T value{};
		if (fLeft < sizeof(value)) {
			fOk = false;
			return value;
		}
		memcpy(&value, fData, sizeof(value));
		fData += sizeof(value);
		fLeft -= sizeof(value);
		return value;
	}
	std::string GetString(size_t max)
	{
		uint32_t size = Get<uint32_t>();
		// Checked before the string is made, so a false length costs no memory.
		if (!fOk || size > fLeft || size > max) {
			fOk = false;
			return std::string();
		}
		std::string s(fData, size);
		fData += size;
		fLeft -= size;
		return s;
	}
	// Every field read and nothing left over.
	bool Whole() const { return fOk && fLeft == 0; }
	// For a check midway, before a count just read is used; Whole is for the end.
	bool Ok() const { return fOk; }

private:
	const char* fData;
	size_t fLeft;
	bool fOk = true;
};

} // namespace

// ParseRequest reads these fields in this very order; a change here needs the same change there.
void AppendRequest(std::string* out, const Request& r)
{
	Writer w(out, Frame::Request);
	w.Put<uint8_t>(uint8_t(r.operation));
	w.Put<uint8_t>(uint8_t(r.format));
	w.PutString(r.name);
	w.Put<uint8_t>(r.junkPaths);
	w.Put<uint64_t>(r.limits.ratio);
	w.Put<uint64_t>(r.limits.floor);
	w.Put<uint64_t>(r.limits.ceiling);
	w.Put<uint64_t>(r.limits.maxEntries);
	w.Put<uint64_t>(r.limits.workerMemory);
	w.Put<uint32_t>(r.limits.stallMillis);
	w.Put<int32_t>(r.threads);
	w.Put<uint8_t>(r.charsetKnown);
	w.PutString(r.charset);
	w.Put<uint8_t>(r.selected);
	w.Put<uint64_t>(r.selection.size());
	for (uint64_t index : r.selection)
		w.Put<uint64_t>(index);
	w.Put<uint8_t>(r.ask);
}

// Gives false on an unknown operation or format, a short frame or bytes left over. The request may
// be partly filled by then, so it counts only on true.
bool ParseRequest(const char* data, size_t size, Request* r)
{
	Reader in(data, size);
	if (in.Get<uint8_t>() != uint8_t(Frame::Request))
		return false;
	uint8_t operation = in.Get<uint8_t>();
	uint8_t format = in.Get<uint8_t>();
	// The raw numbers are checked before they are cast, so no enum holds a value outside those
	// accepted here.
	if (operation != uint8_t(Operation::List) && operation != uint8_t(Operation::Extract) &&
	    operation != uint8_t(Operation::Test))
		return false;
	if (format >= kFormatCount)
		return false;
	r->operation = Operation(operation);
	r->format = Format(format);
	r->name = in.GetString(size);
	r->junkPaths = in.Get<uint8_t>() != 0;
	r->limits.ratio = in.Get<uint64_t>();
	r->limits.floor = in.Get<uint64_t>();
	r->limits.ceiling = in.Get<uint64_t>();
	r->limits.maxEntries = in.Get<uint64_t>();
	r->limits.workerMemory = in.Get<uint64_t>();
	r->limits.stallMillis = in.Get<uint32_t>();
	r->threads = in.Get<int32_t>();
	r->charsetKnown = in.Get<uint8_t>() != 0;
	r->charset = in.GetString(size);
	r->selected = in.Get<uint8_t>() != 0;
	uint64_t count = in.Get<uint64_t>();
	// An index takes 8 bytes, so a 100-byte frame can hold 12 at most. A larger count is refused
	// before resize allocates for it.
	if (!in.Ok() || count > size / 8)
		return false;
	r->selection.resize(count);
	for (uint64_t& index : r->selection)
		index = in.Get<uint64_t>();
	r->ask = in.Get<uint8_t>() != 0;
	return in.Whole();
}

void AppendEntry(std::string* out, const Entry& e)
{
	Writer w(out, Frame::Entry);
	w.PutString(e.name);
	w.PutString(e.key);
	w.PutString(e.method);
	w.PutString(e.link);
	w.Put<uint8_t>(uint8_t(e.type));
	w.Put<uint32_t>(uint32_t(e.mode));
	w.Put<int64_t>(e.size);
	w.Put<int64_t>(e.compressedSize);
	w.Put<int64_t>(e.mtime);
	w.Put<int64_t>(e.atime);
	w.Put<int64_t>(e.ctime);
	// Five flags in one byte, lowest bit first: an entry with a modification time that is
	// encrypted gives 1 + 16 = 17. The parser refuses any higher bit, so a sixth flag must be
	// allowed there too.
	w.Put<uint8_t>(uint8_t(e.hasMtime | e.hasAtime << 1 | e.hasCtime << 2 | e.localTimes << 3 |
	                       e.encrypted << 4));
	w.Put<uint64_t>(e.index);
	w.Put<uint64_t>(e.offset);
	w.Put<uint32_t>(e.crc);
	w.Put<uint16_t>(e.zipMethod);
}

// The count is passed in rather than taken from listing.entries, so the frame can go out before
// the entries are there.
void AppendListingInfo(std::string* out, const Listing& listing, uint64_t count)
{
	Writer w(out, Frame::ListingInfo);
	w.Put<uint8_t>(listing.overlapping);
	w.PutString(listing.nameCharset);
	w.Put<uint64_t>(listing.directoryOffset);
	w.Put<uint64_t>(count);
}

// Must be the last frame of a reply, as the parser refuses whatever follows. Nothing is cut here:
// a text longer than the parser's limit (64 KiB for the error, 4096 bytes for the confinement or
// entry) has the whole result refused.
void AppendResult(std::string* out, const Result& result)
{
	Writer w(out, Frame::Result);
	w.Put<int32_t>(result.status);
	w.PutString(result.error);
	w.PutString(result.confinement);
	w.Put<int32_t>(int32_t(result.failure.reason));
	w.PutString(result.failure.entry);
	w.Put<uint64_t>(result.failure.entriesWritten);
}

void AppendQuestion(std::string* out, const OverwriteQuestion& q)
{
	Writer w(out, Frame::Question);
	w.PutString(q.entry);
	w.PutString(q.target);
	w.Put<int64_t>(q.entrySize);
	w.Put<uint8_t>(q.hasEntryTime);
	w.Put<int64_t>(q.entryTime);
	w.Put<int64_t>(q.fileSize);
	w.Put<int64_t>(q.fileTimeNs);
}

void AppendAnswer(std::string* out, OverwriteAnswer answer)
{
	Writer w(out, Frame::Answer);
	w.Put<uint8_t>(uint8_t(answer));
}

bool ParseAnswer(const char* data, size_t size, OverwriteAnswer* out)
{
	Reader in(data, size);
	if (in.Get<uint8_t>() != uint8_t(Frame::Answer))
		return false;
	uint8_t answer = in.Get<uint8_t>();
	// Cancel is taken as the highest answer; an enumerator placed after it would be refused here.
	if (!in.Whole() || answer > uint8_t(OverwriteAnswer::Cancel))
		return false;
	*out = OverwriteAnswer(answer);
	return true;
}

void AppendPasswordQuestion(std::string* out, const PasswordQuestion& question)
{
	Writer w(out, Frame::PasswordQuestion);
	// Cut to the limit the parser reads with, because a longer name would have the whole question
	// refused.
	w.PutString(CutUtf8(question.name, kMaxPasswordName));
	w.Put<uint8_t>(question.wasWrong);
}

void AppendPasswordAnswer(std::string* out, bool given, const Secret& password)
{
	// Room first: the bytes must not be left behind in a buffer that grows.
	out->reserve(out->size() + 16 + password.Size());
	// Length, type, given and password size take 4 + 1 + 1 + 4 = 10 bytes, within the 16 reserved
	// beside the password.
	Writer w(out, Frame::PasswordAnswer);
	w.Put<uint8_t>(given);
	w.Put<uint32_t>(uint32_t(given ? password.Size() : 0));
	if (given)
		out->append(password.Data(), password.Size());
}

// Copies the password straight from the frame into the Secret, with no std::string between that
// would keep a copy. The given flag is set before the length is checked, so it counts only on
// true.
bool ParsePasswordAnswer(const char* data, size_t size, bool* given, Secret* password)
{
	Reader in(data, size);
	if (in.Get<uint8_t>() != uint8_t(Frame::PasswordAnswer))
		return false;
	*given = in.Get<uint8_t>() != 0;
	uint32_t length = in.Get<uint32_t>();
	// The 6 bytes are type, given and length; Ok has shown they are there, so the subtraction
	// cannot wrap. An 8-byte password makes a frame of 14, and 14 - 6 = 8.
	if (!in.Ok() || length != size - 6 || length > Secret::kMax)
		return false;
	password->Set(data + 6, length);
	return true;
}

void AppendTestReport(std::string* out, const TestReport& report)
{
	Writer w(out, Frame::TestReport);
	w.Put<uint64_t>(report.tested);
	w.Put<uint64_t>(report.damagedCount);
	w.Put<uint8_t>(report.complete);
	// The list is capped while damagedCount is sent as it is, so the parser accepts fewer names
	// than the count but not more.
	size_t count = std::min(report.damaged.size(), SafeTree::kMaxDamage);
	w.Put<uint32_t>(uint32_t(count));
	for (size_t i = 0; i < count; i++) {
		w.PutString(CutUtf8(report.damaged[i].entry, kMaxDamageName));
		w.PutString(CutUtf8(report.damaged[i].reason, kMaxDamageReason));
	}
}

// Hands a question over once. Clearing fAsking is also what lets Take accept the next one.
bool ReplyParser::TakeQuestion(PasswordQuestion* question)
{
	if (!fAsking)
		return false;
	fAsking = false;
	*question = fQuestion;
	return true;
}

ListingBounds HostListingBounds()
{
	// What an entry costs a window at its peak: the reported record, the window's own
	// record and its row, while both records exist.
	const uint64_t kPeakEntryBytes = 1536;
	ListingBounds bounds;
	// When sysconf cannot tell, the defaults of ListingBounds stand. With 8 GiB, half is 4 GiB,
	// and divided by 1536 that makes 2796202 entries, unless kMaxEntries is lower; names get 2
	// GiB.
	long pages = sysconf(_SC_PHYS_PAGES);
	long size = sysconf(_SC_PAGESIZE);
	if (pages > 0 && size > 0) {
		uint64_t memory = uint64_t(pages) * uint64_t(size);
		// Half the memory for one listing, the rest for the system, the reader and others.
		bounds.entries = std::min(kMaxEntries, memory / 2 / kPeakEntryBytes);
		bounds.nameBytes = memory / 4;
	}
	// A setting can lower a bound but not raise it. Text with anything after the number, such as
	// "500k", or a number that overflows leaves the bound as it was.
	auto setting = [](const char* name, uint64_t* value) {
		const char* text = getenv(name);
		if (text == nullptr || *text == '\0')
			return;
		char* end = nullptr;
		// strtoull sets errno on overflow but does not clear it on success.
		errno = 0;
		unsigned long long n = strtoull(text, &end, 10);
		if (errno == 0 && end != text && *end == '\0' && text[0] != '-')
			*value = std::min<uint64_t>(*value, n);
	};
	setting("NORPA_LIST_MAX_ENTRIES", &bounds.entries);
	setting("NORPA_LIST_MAX_NAME_BYTES", &bounds.nameBytes);
	return bounds;
}

// A null listing means that no entries are expected, and such frames are then refused even with a
// sink. A null sink has the entries stored in the listing.
ReplyParser::ReplyParser(Listing* listing, const EntrySink* sink, const ListingBounds& bounds)
    : fListing(listing), fSink(sink), fBounds(bounds), fDone(false), fBad(false)
{
}

// Sets fTooLarge besides failing, which tells an archive beyond the bounds from a malformed reply.
bool ReplyParser::Refuse(const std::string& problem)
{
	fTooLarge = true;
	return Bad(problem);
}

// Returns false so that a caller can fail and leave in one statement. The failure is final: Feed
// takes nothing more.
bool ReplyParser::Bad(const std::string& problem)
{
	fBad = true;
	fProblem = problem;
	return false;
}

// Takes the stream in pieces of any size, even ones that split a length. False means the reply is
// spoilt, with the reason in fProblem.
bool ReplyParser::Feed(const char* data, size_t size)
{
	if (fBad)
		return false;
	// Whole frames are read where they lie; one cut by the end of a piece is kept and
	// completed from the next, so a long listing is not copied.
	auto frames = [this](const char* p, size_t n, size_t* used) {
		*used = 0;
		while (n - *used >= 4) {
			uint32_t length;
			memcpy(&length, p + *used, 4);
			// Checked as soon as the length is there, before waiting for the rest: zero would
			// leave no type byte, and the upper limit bounds what fPending can grow to.
			if (length == 0 || length > kMaxFrame)
				return Bad("a frame of " + std::to_string(length) + " bytes");
			if (n - *used - 4 < length)
				break;
			const char* frame = p + *used + 4;
			*used += 4 + size_t(length);
			if (!Take(Frame(uint8_t(frame[0])), frame + 1, length - 1))
				return false;
		}
		return true;
	};
	size_t used;
	// Fills up the length first, then the frame. If 2 bytes of a frame of length 10 were kept and
	// 20 arrive, the first pass takes 2, the second 10, and the other 8 are read in place below.
	while (!fPending.empty() && size > 0) {
		// The kept bytes' length was checked when they came.
		size_t want = 4;
		if (fPending.size() >= 4) {
			uint32_t length;
			memcpy(&length, fPending.data(), 4);
			want += length;
		}
		size_t take = std::min(want - fPending.size(), size);
		fPending.append(data, take);
		data += take;
		size -= take;
		if (!frames(fPending.data(), fPending.size(), &used))
			return false;
		// fPending is never filled beyond one frame, so a frame used is all of it.
		if (used > 0)
			fPending.clear();
	}
	if (!frames(data, size, &used))
		return false;
	fPending.append(data + used, size - used);
	return true;
}

// Reads one frame, with data starting after the type byte. Nothing the reader sends is believed
// before its checks, and leftover bytes are as bad as missing ones.
bool ReplyParser::Take(Frame type, const char* data, size_t size)
{
	if (fDone)
		return Bad("more after the result");
	Reader in(data, size);
	switch (type) {
	case Frame::Entry: {
		if (fListing == nullptr)
			return Bad("an entry where none was asked for");
		if (fEntries >= kMaxEntries)
			return Bad("too many entries");
		if (fEntries >= fBounds.entries)
			return Refuse("the archive holds more than " + std::to_string(fBounds.entries) +
			              " entries, the most this machine's memory allows for one listing "
			              "(NORPA_LIST_MAX_ENTRIES)");
		Entry e;
		e.name = in.GetString(kMaxFrame);
		e.key = in.GetString(255);
		e.method = in.GetString(255);
		e.link = in.GetString(kMaxFrame);
		uint8_t kind = in.Get<uint8_t>();
		uint32_t mode = in.Get<uint32_t>();
		e.size = in.Get<int64_t>();
		e.compressedSize = in.Get<int64_t>();
		e.mtime = in.Get<int64_t>();
		e.atime = in.Get<int64_t>();
		e.ctime = in.Get<int64_t>();
		uint8_t flags = in.Get<uint8_t>();
		e.index = in.Get<uint64_t>();
		e.offset = in.Get<uint64_t>();
		e.crc = in.Get<uint32_t>();
		e.zipMethod = in.Get<uint16_t>();
		if (!in.Whole())
			return Bad("a malformed entry");
		// The mode may carry permission, set-id and sticky bits alone: 0644 passes, 0100644 does
		// not, as the file type travels in kind.
		if (kind > uint8_t(EntryType::Other) || (mode & ~07777u) != 0 || flags >= 1u << 5)
			return Bad("an entry with a malformed field");
		if (!Utf8(e.name) || !Utf8(e.key) || !Utf8(e.link) || !Utf8(e.method))
			return Bad("an entry name that is not UTF-8");
		e.type = EntryType(kind);
		e.mode = mode_t(mode);
		e.hasMtime = flags & 1;
		e.hasAtime = flags & 2;
		e.hasCtime = flags & 4;
		e.localTimes = flags & 8;
		e.encrypted = flags & 16;
		fEntries++;
		// A running sum over the whole listing, checked before the entry is handed on, so the one
		// that crosses the bound is not delivered.
		fNameBytes += e.name.size() + e.key.size() + e.link.size();
		if (fNameBytes > fBounds.nameBytes)
			return Refuse("the archive's names take more than " +
			              std::to_string(fBounds.nameBytes) +
			              " bytes, the most this machine's memory allows for one listing "
			              "(NORPA_LIST_MAX_NAME_BYTES)");
		if (fSink != nullptr)
			fSink->take(std::move(e));
		else
			fListing->entries.push_back(std::move(e));
		return true;
	}
	case Frame::ListingInfo: {
		if (fListing == nullptr)
			return Bad("a listing where none was asked for");
		bool overlapping = in.Get<uint8_t>() != 0;
		std::string charset = in.GetString(64);
		uint64_t directoryOffset = in.Get<uint64_t>();
		uint64_t count = in.Get<uint64_t>();
		if (!in.Whole())
			return Bad("a malformed listing");
		fListing->overlapping = overlapping;
		fListing->nameCharset = charset;
		fListing->directoryOffset = directoryOffset;
		// A count beyond the bounds is refused before anything is spent on it.
		if (count > fBounds.entries)
			return Refuse("the archive holds " + std::to_string(count) + " entries, more than " +
			              "the " + std::to_string(fBounds.entries) +
			              " this machine's memory allows for one listing "
			              "(NORPA_LIST_MAX_ENTRIES)");
		if (fSink != nullptr) {
			if (fSink->expect)
				fSink->expect(std::min(count, fBounds.entries));
			return true;
		}
		// Sent before the entries: room for them at once rather than by doubling. Only a
		// hint, so bounded; the entries themselves are still counted as they come. The
		// last of these frames holds the listing's facts.
		std::vector<Entry>& entries = fListing->entries;
		// Failing to reserve is no error: the vector still grows as entries arrive. An announced
		// 5000000 reserves room for 1048576.
		try {
			entries.reserve(size_t(std::min(count, kMaxReserved)));
		} catch (const std::bad_alloc&) {
		}
		PreferHugePages(entries.data() + entries.size(),
		                (entries.capacity() - entries.size()) * sizeof(Entry));
		return true;
	}
	case Frame::PasswordQuestion: {
		// The reader waits for the answer: it cannot ask twice.
		if (fAsking)
			return Bad("a second password question before the first was answered");
		fQuestion.name = in.GetString(kMaxPasswordName);
		fQuestion.wasWrong = in.Get<uint8_t>() != 0;
		if (!in.Whole() || !Utf8(fQuestion.name))
			return Bad("a malformed password question");
		// Set only after the checks, so TakeQuestion never gives out a malformed question.
		fAsking = true;
		return true;
	}
	case Frame::TestReport: {
		if (fHasTest)
			return Bad("a second test report");
		fTest.tested = in.Get<uint64_t>();
		fTest.damagedCount = in.Get<uint64_t>();
		uint8_t complete = in.Get<uint8_t>();
		uint32_t count = in.Get<uint32_t>();
		// The count is checked before the loop relies on it.
		if (!in.Ok() || complete > 1 || count > SafeTree::kMaxDamage ||
		    count > fTest.damagedCount)
			return Bad("a malformed test report");
		fTest.complete = complete != 0;
		for (uint32_t i = 0; i < count && in.Ok(); i++) {
			SafeTree::Damage d;
			d.entry = in.GetString(kMaxDamageName);
			d.reason = in.GetString(kMaxDamageReason);
			if (!Utf8(d.entry) || !Utf8(d.reason))
				return Bad("a test report whose texts are not UTF-8");
			fTest.damaged.push_back(std::move(d));
		}
		if (!in.Whole())
			return Bad("a malformed test report");
		fHasTest = true;
		return true;
	}
	case Frame::Result: {
		fResult.status = in.Get<int32_t>();
		fResult.error = in.GetString(64 * 1024);
		fResult.confinement = in.GetString(4096);
		int32_t reason = in.Get<int32_t>();
		fResult.failure.entry = in.GetString(4096);
		fResult.failure.entriesWritten = in.Get<uint64_t>();
		if (!in.Whole())
			return Bad("a malformed result");
		if (!IsValidUtf8(fResult.error) || !IsValidUtf8(fResult.confinement) ||
		    !IsValidUtf8(fResult.failure.entry))
			return Bad("a result text that is not UTF-8");
		// Only the reasons a reader can know; any other number says nothing.
		switch (Reason(reason)) {
		case Reason::Damaged:
		case Reason::Bomb:
		case Reason::NoPermission:
		case Reason::DiskFull:
		case Reason::Exists:
			fResult.failure.reason = Reason(reason);
			break;
		default:
			fResult.failure.reason = Reason::Unknown;
			break;
		}
		// From here on any further frame spoils the reply.
		fDone = true;
		return true;
	}
	case Frame::Question: {
		if (!fAsk)
			return Bad("a question where none was asked for");
		OverwriteQuestion q;
		q.entry = in.GetString(kMaxFrame);
		q.target = in.GetString(kMaxFrame);
		q.entrySize = in.Get<int64_t>();
		uint8_t hasTime = in.Get<uint8_t>();
		q.entryTime = in.Get<int64_t>();
		q.fileSize = in.Get<int64_t>();
		q.fileTimeNs = in.Get<int64_t>();
		if (!in.Whole() || hasTime > 1 || q.entry.empty() || q.target.empty())
			return Bad("a malformed question");
		if (!IsValidUtf8(q.entry) || !IsValidUtf8(q.target))
			return Bad("a question whose names are not UTF-8");
		q.hasEntryTime = hasTime != 0;
		// The caller's function runs inside Feed, which does not return before it has answered.
		// The answer is queued in fAnswers, not sent here; a password question instead waits for
		// TakeQuestion.
		AppendAnswer(&fAnswers, fAsk(q));
		return true;
	}
	// Frames meant for the reader, such as Request or Answer, end here as well.
	default:
		return Bad("a frame of unknown type " + std::to_string(int(type)));
	}
}

// Sends duplicates, so the caller keeps and still has to close its own descriptors. A negative
// destFd means there is none.
bool SendReaderDescriptors(int socket, int archiveFd, int destFd, int progressFd)
{
	int fds[3];
	size_t count = 0;
	fds[count++] = archiveFd;
	if (destFd >= 0)
		fds[count++] = destFd;
	fds[count++] = progressFd;
	// A stream socket needs at least one byte of data to carry descriptors; this one also tells
	// whether the second of them is a destination.
	char flags = destFd >= 0 ? 1 : 0;
	struct iovec io = {&flags, 1};
	alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(fds))] = {};
	struct msghdr message = {};
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	message.msg_control = control;
	// Sized for the descriptors really sent, two or three, not for the whole buffer.
	message.msg_controllen = CMSG_SPACE(count * sizeof(int));
	struct cmsghdr* header = CMSG_FIRSTHDR(&message);
	header->cmsg_level = SOL_SOCKET;
	header->cmsg_type = SCM_RIGHTS;
	header->cmsg_len = CMSG_LEN(count * sizeof(int));
	memcpy(CMSG_DATA(header), fds, count * sizeof(int));
	ssize_t n;
	// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
	// the process.
	do
		n = sendmsg(socket, &message, MSG_NOSIGNAL);
	while (n < 0 && errno == EINTR);
	return n == 1;
}

// On true the caller owns the descriptors, with destFd at -1 if none was sent; on false the
// outputs are untouched. They arrive close-on-exec, so a program started later does not inherit
// them.
bool ReceiveReaderDescriptors(int socket, int* archiveFd, int* destFd, int* progressFd)
{
	char flags = 0;
	struct iovec io = {&flags, 1};
	alignas(struct cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
	struct msghdr message = {};
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	message.msg_control = control;
	message.msg_controllen = sizeof(control);
	ssize_t n;
	do
		n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
	while (n < 0 && errno == EINTR);
	struct cmsghdr* header = n == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
	// A header shorter than CMSG_LEN(0) would make the subtraction below wrap.
	if (header == nullptr || header->cmsg_level != SOL_SOCKET ||
	    header->cmsg_type != SCM_RIGHTS || header->cmsg_len < CMSG_LEN(0))
		return false;
	size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
	int fds[3] = {-1, -1, -1};
	memcpy(fds, CMSG_DATA(header), std::min<size_t>(count, 3) * sizeof(int));
	bool dest = (flags & 1) != 0;
	// The flag byte and the number must agree: 3 with a destination, 2 without. Received
	// descriptors are already open in this process, so a refusal has to close those read into fds.
	if ((message.msg_flags & MSG_CTRUNC) != 0 || count != (dest ? 3u : 2u) || (flags & ~1) != 0) {
		for (size_t i = 0; i < std::min<size_t>(count, 3); i++)
			close(fds[i]);
		return false;
	}
	*archiveFd = fds[0];
	*destFd = dest ? fds[1] : -1;
	*progressFd = fds[dest ? 2 : 1];
	return true;
}

} // namespace worker
} // namespace norpa
