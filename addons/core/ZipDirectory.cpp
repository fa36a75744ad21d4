/*
 * Turns a zip's central directory into entries and checks that their data does not share bytes.
 * ReadZipDirectory finds the end record, takes the zip64 one if there is one, loads the whole
 * directory into memory and walks its headers, handing each entry to the sink or the listing.
 * LocateZipData runs later on such a listing and reads the local headers for the exact data
 * positions. Offsets in the file count from the zip's own start, so the length of whatever
 * precedes it (prefix) is added to make them file positions.
 */
#include "ZipDirectory.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "NameCharset.h"
#include "Names.h"
#include "Sniff.h"
#include "ZipNames.h"

namespace norpa
{

static uint16_t Le16(const unsigned char* p)
{
	return uint16_t(p[0] | (p[1] << 8));
}
static uint32_t Le32(const unsigned char* p)
{
	// Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 would
	// not fit an int.
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
static uint64_t Le64(const unsigned char* p)
{
	return Le32(p) | (uint64_t(Le32(p + 4)) << 32);
}

int64_t CivilSeconds(int y, int m, int d, int hh, int mm, int ss)
{
	// The year is counted from March, which puts the leap day last. For 1970-01-01, y is 1969, era
	// 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives day 0.
	y -= m <= 2;
	int64_t era = (y >= 0 ? y : y - 399) / 400;
	int64_t yoe = y - era * 400;
	int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	int64_t days = era * 146097 + doe - 719468;
	return days * 86400 + hh * 3600 + mm * 60 + ss;
}

// Loops because pread may return fewer bytes than asked. The end of the file before n bytes counts
// as failure, and the descriptor's own position is not moved.
static bool ReadAll(int fd, void* buf, size_t n, off_t at)
{
	char* p = static_cast<char*>(buf);
	while (n > 0) {
		ssize_t r = pread(fd, p, n, at);
		if (r <= 0)
			return false;
		p += r;
		n -= r;
		at += r;
	}
	return true;
}

static const char* MethodName(uint16_t method)
{
	switch (method) {
	case 0:
		return "Store";
	case 1:
		return "Shrink";
	case 6:
		return "Implode";
	case 8:
		return "Deflate";
	case 9:
		return "Deflate64";
	case 12:
		return "BZip2";
	case 14:
		return "LZMA";
	case 93:
		return "Zstandard";
	case 95:
		return "XZ";
	case 98:
		return "PPMd";
	case 99:
		return "AES";
	default:
		return nullptr;
	}
}

// Entries go out while the directory is still being walked, so a sink may already have taken some
// when a later header turns out damaged and the call fails.
status_t ReadZipDirectory(int fd, Listing* out, std::string* error, const EntrySink* sink,
                          const std::string* charset)
{
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		*error = "not a readable file";
		return B_IO_ERROR;
	}
	uint64_t fileSize = st.st_size;
	if (fileSize < 22) {
		*error = "too short for a zip archive";
		return B_BAD_DATA;
	}
	ReadAt read = [fd](off_t at, void* buffer, size_t size) {
		return ReadAll(fd, buffer, size, at) ? ssize_t(size) : ssize_t(-1);
	};
	off_t endAt, prefix;
	if (!FindZipEnd(read, off_t(fileSize), &endAt, &prefix)) {
		*error = "no central directory (truncated or not a zip)";
		return kZipEndMissing;
	}
	unsigned char end[22];
	if (!ReadAll(fd, end, sizeof(end), endAt)) {
		*error = "cannot read the end of the archive";
		return B_IO_ERROR;
	}
	uint64_t eocdPos = endAt;
	uint64_t count = Le16(end + 10);
	uint64_t cdSize = Le32(end + 12);
	uint64_t cdOffset = Le32(end + 16);
	// The zip64 locator, if present, is the 20 bytes right before the end record.
	if (eocdPos >= 20) {
		unsigned char loc[20];
		if (ReadAll(fd, loc, 20, eocdPos - 20) && Le32(loc) == 0x07064b50) {
			uint64_t at = Le64(loc + 8);
			unsigned char rec[56];
			// Before a prefix, the record lies where it says; after one, right before
			// its locator.
			if (at + 56 > fileSize || !ReadAll(fd, rec, 56, at) || Le32(rec) != 0x06064b50) {
				// With no room for the record, at becomes fileSize so that the next test fails.
				// The test against the stated position keeps the prefix below from going negative:
				// a record stated at 1000 and found at 1500 means a prefix of 500.
				at = eocdPos >= 20 + 56 ? eocdPos - 20 - 56 : fileSize;
				if (at + 56 > fileSize || !ReadAll(fd, rec, 56, at) || Le32(rec) != 0x06064b50 ||
				    at < Le64(loc + 8)) {
					*error = "damaged zip64 end record";
					return B_BAD_DATA;
				}
			}
			prefix = at - Le64(loc + 8);
			count = Le64(rec + 32);
			cdSize = Le64(rec + 40);
			cdOffset = Le64(rec + 48);
		}
	}
	// Compared before the prefix is added, so that a huge stated offset cannot wrap around in the
	// sum.
	if (cdOffset > fileSize - uint64_t(prefix)) {
		*error = "central directory lies outside the file";
		return B_BAD_DATA;
	}
	cdOffset += prefix;
	// Bounds the allocations below: the directory must fit in the file, and a header takes at
	// least 46 bytes, so 460 bytes allow a count of 11 at the most.
	if (cdOffset > fileSize || cdSize > fileSize - cdOffset || count > cdSize / 46 + 1) {
		*error = "central directory lies outside the file";
		return B_BAD_DATA;
	}
	std::vector<unsigned char> cd(cdSize);
	if (cdSize > 0 && !ReadAll(fd, cd.data(), cdSize, cdOffset)) {
		*error = "cannot read the central directory";
		return B_IO_ERROR;
	}
	out->entries.clear();
	if (sink != nullptr)
		sink->expect(count);
	else
		out->entries.reserve(count);
	// Each entry's data range, for the overlapping-file bomb below.
	std::vector<std::pair<uint64_t, uint64_t>> ranges;
	ranges.reserve(count);
	// One charset for every name stored without a UTF-8 flag, judged over them all.
	if (charset != nullptr)
		out->nameCharset = *charset;
	else {
		// Done before the walk, because an entry given to the sink can no longer have its name
		// decoded again.
		ZipNameEvidence evidence = UndeclaredZipNames(cd, count);
		out->nameCharset = ChooseNameCharset(evidence.names, UserLocale(), evidence.origin);
	}
	size_t pos = 0;
	for (uint64_t n = 0; n < count; n++) {
		if (pos + 46 > cd.size() || Le32(&cd[pos]) != 0x02014b50) {
			*error = "damaged central directory";
			return B_BAD_DATA;
		}
		const unsigned char* h = &cd[pos];
		uint16_t made = Le16(h + 4), flags = Le16(h + 8), method = Le16(h + 10);
		uint16_t dtime = Le16(h + 12), ddate = Le16(h + 14);
		uint64_t csize = Le32(h + 20), usize = Le32(h + 24);
		uint16_t nameLen = Le16(h + 28), extraLen = Le16(h + 30), commentLen = Le16(h + 32);
		uint32_t ext = Le32(h + 38);
		uint64_t offset = Le32(h + 42);
		// The three lengths come from the file, so they are checked before the name and extra
		// field are touched.
		if (pos + 46 + nameLen + extraLen + commentLen > cd.size()) {
			*error = "damaged central directory";
			return B_BAD_DATA;
		}
		std::string raw(reinterpret_cast<const char*>(h + 46), nameLen);
		Entry e;
		e.index = n;
		bool haveUtcTime = false;
		const unsigned char* x = h + 46 + nameLen;
		const unsigned char* xEnd = x + extraLen;
		std::string unicodeName;
		int aesStrength = 0;
		uint16_t aesMethod = 0;
		while (x + 4 <= xEnd) {
			uint16_t id = Le16(x), len = Le16(x + 2);
			const unsigned char* d = x + 4;
			if (d + len > xEnd)
				break;
			// The zip64 field holds only the values whose 32-bit place is all ones, in this fixed
			// order. If just the offset is, the first 8 bytes are the offset, so q moves only past
			// values it has taken.
			if (id == 0x0001) {
				const unsigned char* q = d;
				if (usize == 0xFFFFFFFF && q + 8 <= d + len)
					usize = Le64(q), q += 8;
				if (csize == 0xFFFFFFFF && q + 8 <= d + len)
					csize = Le64(q), q += 8;
				if (offset == 0xFFFFFFFF && q + 8 <= d + len)
					offset = Le64(q), q += 8;
			} else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
				// The time is signed, so dates before 1970 come out negative.
				e.mtime = int32_t(Le32(d + 1));
				haveUtcTime = true;
			} else if (id == 0x9901 && len >= 7 && method == 99) {
				// WinZip AES: the strength and the method it hides.
				aesStrength = d[4];
				aesMethod = Le16(d + 5);
			} else if (id == 0x7075 && len > 5 && d[0] == 1) {
				// The field carries the CRC of the name it was made for; a mismatch means the
				// stored name was changed since, and the stored name wins.
				uint32_t crc = crc32(0, h + 46, nameLen);
				if (crc == Le32(d + 1))
					unicodeName.assign(reinterpret_cast<const char*>(d + 5), len - 5);
			}
			x = d + len;
		}
		bool declared = (flags & 0x800) || (!unicodeName.empty() && IsValidUtf8(unicodeName));
		if (!(flags & 0x800) && !unicodeName.empty() && IsValidUtf8(unicodeName))
			raw = unicodeName;
		e.name = declared ? DecodeNameIn(raw, out->nameCharset)
		                  : DecodeUndeclaredName(raw, out->nameCharset);
		// Archivers on DOS and Windows hosts sometimes write "\\" between folders.
		uint8_t host = made >> 8;
		// Works on the decoded name, since in charsets such as Shift_JIS the backslash byte can be
		// the second half of a letter.
		if (host == 0 || host == 11 || host == 14)
			std::replace(e.name.begin(), e.name.end(), '\\', '/');
		if (haveUtcTime)
			e.hasMtime = true;
		else if (ddate != 0) {
			// The date packs 7 bits of years since 1980, 4 of month and 5 of day: 0x5821 is 44, 1,
			// 1, or 2024-01-01. Seconds are stored halved. Clamps and remainders bring a month of
			// 0 or an hour of 31 into range.
			e.mtime = CivilSeconds(1980 + (ddate >> 9), std::clamp((ddate >> 5) & 15, 1, 12),
			                       std::clamp(ddate & 31, 1, 31), (dtime >> 11) % 24,
			                       ((dtime >> 5) & 63) % 60, ((dtime & 31) * 2) % 60);
			e.hasMtime = true;
			// DOS times carry no zone, so the seconds computed here are local time, not UTC.
			e.localTimes = true;
		}
		// Only a Unix host (3) keeps its mode in the upper half of the external attributes; for
		// others it stays 0 and the type comes from the name or the DOS folder bit.
		mode_t unixMode = (made >> 8) == 3 ? mode_t(ext >> 16) : 0;
		bool dirName = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
		if (S_ISLNK(unixMode))
			e.type = EntryType::Symlink;
		else if (S_ISDIR(unixMode) || dirName || (ext & 0x10))
			e.type = EntryType::Dir;
		else if (unixMode != 0 && (S_ISCHR(unixMode) || S_ISBLK(unixMode) || S_ISFIFO(unixMode) ||
		                           S_ISSOCK(unixMode)))
			e.type = EntryType::Other;
		e.mode = unixMode & 07777;
		if (e.type == EntryType::Dir)
			while (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\'))
				e.name.pop_back();
		// Under AES the header's method is only the marker 99, so the text shows the hidden one,
		// while zipMethod below keeps the header's value.
		uint16_t shown = aesStrength >= 1 && aesStrength <= 3 ? aesMethod : method;
		const char* m = MethodName(shown);
		e.method = m != nullptr ? m : "Method " + std::to_string(shown);
		if (aesStrength >= 1 && aesStrength <= 3)
			e.method += aesStrength == 1 ? " (AES-128)" : aesStrength == 2 ? " (AES-192)" : " (AES-256)";
		else if (flags & 1)
			e.method += " (encrypted)";
		e.size = int64_t(usize);
		e.compressedSize = int64_t(csize);
		e.crc = Le32(h + 16);
		e.zipMethod = method;
		e.encrypted = (flags & 1) != 0;
		e.offset = offset + prefix;
		e.key = MakeKey(e.name, e.type == EntryType::Dir);
		// 30 is the fixed part of a local header. Its name and extra field are left out, as their
		// lengths are not known here, so the range is never too long and ranges that meet really
		// share bytes.
		if (e.type != EntryType::Dir || e.compressedSize > 0)
			ranges.emplace_back(e.offset, e.offset + 30 + uint64_t(e.compressedSize));
		if (sink != nullptr)
			sink->take(std::move(e));
		else
			out->entries.push_back(std::move(e));
		pos += 46 + nameLen + extraLen + commentLen;
	}
	// A further entry past the count: the end record was damaged, and entries would be lost.
	if (pos + 4 <= cd.size() && Le32(&cd[pos]) == 0x02014b50) {
		*error = "the central directory holds more entries than its end record counts";
		return B_BAD_DATA;
	}
	// Entries whose data ranges meet are the overlapping-file bomb; flag it once here.
	std::sort(ranges.begin(), ranges.end());
	out->overlapping = false;
	// After sorting by start, comparing neighbours is enough: if two ranges overlap, the first of
	// them also overlaps its direct follower.
	for (size_t i = 1; i < ranges.size(); i++)
		if (ranges[i].first < ranges[i - 1].second)
			out->overlapping = true;
	for (const auto& r : ranges)
		if (r.second > cdOffset)
			out->overlapping = true;
	out->directoryOffset = cdOffset;
	return B_OK;
}

// Needs the listing's entries and directoryOffset, so the listing must have been read without a
// sink; with one, entries stays empty and so does dataAt.
status_t LocateZipData(int fd, const Listing& listing, std::vector<uint64_t>* dataAt,
                       std::string* error)
{
	dataAt->assign(listing.entries.size(), 0);
	// Each entry's whole extent, its local header included: a local extra field can hide
	// another entry's header, or point this entry's data at another's.
	std::vector<std::pair<uint64_t, uint64_t>> extents;
	extents.reserve(listing.entries.size());
	for (size_t i = 0; i < listing.entries.size(); i++) {
		const Entry& e = listing.entries[i];
		if (e.type == EntryType::Dir && e.compressedSize <= 0)
			continue;
		unsigned char h[30];
		if (!ReadAll(fd, h, sizeof(h), off_t(e.offset)) || Le32(h) != 0x04034b50)
			continue; // refused as a damaged local header when read
		// For an entry at 100 with a 5-byte name and a 28-byte local extra field, the data starts
		// at 100 + 30 + 5 + 28 = 163.
		uint64_t at = e.offset + 30 + Le16(h + 26) + Le16(h + 28);
		uint64_t end = at + uint64_t(e.compressedSize);
		// The second test catches a compressed size so large that the sum wraps around.
		if (end > listing.directoryOffset || end < at) {
			*error = "an entry's data runs into the central directory (a zip bomb); nothing "
			         "extracted";
			return B_NOT_ALLOWED;
		}
		(*dataAt)[i] = at;
		// Starts at the header rather than the data, so a header lying within another entry's
		// bytes is caught too.
		extents.emplace_back(e.offset, end);
	}
	std::sort(extents.begin(), extents.end());
	for (size_t i = 1; i < extents.size(); i++)
		if (extents[i].first < extents[i - 1].second) {
			*error = "entries overlap inside the zip (a zip bomb); nothing extracted";
			return B_NOT_ALLOWED;
		}
	return B_OK;
}

} // namespace norpa
