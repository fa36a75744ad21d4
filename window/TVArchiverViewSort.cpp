// Ordering the rows; the records keep the archive's order.
#include "TVArchiverView.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>

#include <ColumnListView.h>

#include "MessageCodes.h"
#include "ServerFont.h"
#include "TVArchiverViewSort.h"

namespace sort_support
{

namespace
{

inline bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

inline char lower(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

const char* leaf_of(const char* path)
{
	size_t end = strlen(path);
	if (end > 1 && path[end - 1] == '/')
		end--;
	for (size_t i = end; i > 0; i--) {
		if (path[i - 1] == '/')
			return path + i;
	}
	return path;
}

// Whether a UTF-8 text may hold letters beyond ASCII that have a case: Latin, Greek,
// Cyrillic and Armenian (lead bytes C3 to D5), the extended Latin and Greek (E1), the
// full-width Latin (EF BC, EF BD). Kana and kanji have none, and stay as they are.
bool may_have_case(const char* text)
{
	for (const uint8* c = reinterpret_cast<const uint8*>(text); *c != 0; c++) {
		if ((*c >= 0xc3 && *c <= 0xd5) || *c == 0xe1 ||
		    (*c == 0xef && (c[1] == 0xbc || c[1] == 0xbd)))
			return true;
	}
	return false;
}

// The text to compare: folded when a letter beyond ASCII may have a case (ASCII is
// lowered as it is compared).
const char* comparable(const char* text, std::string* folded)
{
	if (!may_have_case(text))
		return text;
	*folded = BPrivate::server::FoldCase(text);
	return folded->c_str();
}

} // namespace

int natural_compare(const char* a, const char* b)
{
	std::string foldedA, foldedB;
	a = comparable(a, &foldedA);
	b = comparable(b, &foldedB);
	while (*a != '\0' && *b != '\0') {
		if (is_digit(*a) && is_digit(*b)) {
			// The longer number (without its leading zeros) is the larger.
			const char* da = a;
			const char* db = b;
			while (*da == '0')
				da++;
			while (*db == '0')
				db++;
			const char* ea = da;
			const char* eb = db;
			while (is_digit(*ea))
				ea++;
			while (is_digit(*eb))
				eb++;
			if (ea - da != eb - db)
				return (ea - da) < (eb - db) ? -1 : 1;
			for (; da < ea; da++, db++) {
				if (*da != *db)
					return *da < *db ? -1 : 1;
			}
			a = ea;
			b = eb;
			continue;
		}
		char ca = lower(*a), cb = lower(*b);
		if (ca != cb)
			return uint8(ca) < uint8(cb) ? -1 : 1;
		a++;
		b++;
	}
	if (*a == '\0' && *b == '\0')
		return 0;
	return *a == '\0' ? -1 : 1;
}

std::vector<int32> records_in_order(const std::vector<int32>& order, size_t rows)
{
	std::vector<int32> records(order.begin(), order.begin() + std::min(rows, order.size()));
	std::sort(records.begin(), records.end());
	return records;
}

namespace
{

// One row to sort: eight bytes of its key, and its record.
struct SortKey {
	uint64 chunk;
	int32 record;
};

// Texts turned into keys whose bytes compare as natural_compare does: letters
// lowered, a run of digits as '0', its length without leading zeros plus one,
// and those digits. No key holds a zero byte.
class TextKeys
{
public:
	explicit TextKeys(size_t count) : fStart(count, 0), fEnd(count, 0)
	{
		fBytes.reserve(count * 24);
	}

	void Add(size_t record, const char* text)
	{
		std::string folded;
		text = comparable(text, &folded);
		fStart[record] = uint32(fBytes.size());
		while (*text != '\0') {
			if (is_digit(*text)) {
				while (*text == '0')
					text++;
				const char* end = text;
				while (is_digit(*end))
					end++;
				fBytes.push_back('0');
				fBytes.push_back(char(std::min<size_t>(end - text, 250) + 1));
				fBytes.insert(fBytes.end(), text, end);
				text = end;
				continue;
			}
			fBytes.push_back(lower(*text));
			text++;
		}
		fEnd[record] = uint32(fBytes.size());
	}

	// Bytes 8 * depth on of the record's key, big-endian, zeros past its end.
	uint64 Chunk(int32 record, size_t depth) const
	{
		size_t at = fStart[record] + depth * 8;
		size_t end = fEnd[record];
		uint64 chunk = 0;
		for (size_t i = 0; i < 8; i++) {
			uint8 byte = at + i < end ? uint8(fBytes[at + i]) : 0;
			chunk = (chunk << 8) | byte;
		}
		return chunk;
	}

private:
	std::vector<char> fBytes;
	std::vector<uint32> fStart;
	std::vector<uint32> fEnd;
};

void sort_keys(SortKey* begin, SortKey* end, bool descending)
{
	// Equal keys by record: the archive's order, both ways.
	if (descending)
		std::sort(begin, end, [](const SortKey& a, const SortKey& b) {
			return a.chunk != b.chunk ? a.chunk > b.chunk : a.record < b.record;
		});
	else
		std::sort(begin, end, [](const SortKey& a, const SortKey& b) {
			return a.chunk != b.chunk ? a.chunk < b.chunk : a.record < b.record;
		});
}

// Sorts by eight bytes at a time, then each run of equal bytes by the next eight.
void sort_texts(const TextKeys& texts, SortKey* begin, SortKey* end, size_t depth, bool descending)
{
	for (SortKey* k = begin; k < end; k++)
		k->chunk = texts.Chunk(k->record, depth);
	sort_keys(begin, end, descending);
	for (SortKey* run = begin; run < end;) {
		SortKey* next = run + 1;
		while (next < end && next->chunk == run->chunk)
			next++;
		// A key that ended within these bytes has nothing more to compare.
		if (next - run > 1 && (run->chunk & 0xff) != 0)
			sort_texts(texts, run, next, depth + 1, descending);
		run = next;
	}
}

uint64 number_chunk(int64 value)
{
	return uint64(value) ^ (uint64(1) << 63);
}

} // namespace

void sort_records(const std::vector<TItemInfo>& infos, std::vector<int32>* order, int32 key,
                  bool descending)
{
	if (key < SORT_BY_NAME || key > SORT_BY_PATH) {
		// The archive's order, or its reverse.
		std::sort(order->begin(), order->end());
		if (descending)
			std::reverse(order->begin(), order->end());
		return;
	}
	std::vector<SortKey> keys(order->size());
	for (size_t i = 0; i < keys.size(); i++)
		keys[i].record = (*order)[i];
	const TItemInfo* r = infos.data();
	if (key == SORT_BY_SIZE || key == SORT_BY_DATE) {
		for (SortKey& k : keys) {
			const TIndividualInfo& info = r[k.record].mInfo;
			k.chunk = number_chunk(key == SORT_BY_SIZE ? info.mSize : info.mModificationTime);
		}
		sort_keys(keys.data(), keys.data() + keys.size(), descending);
	} else {
		TextKeys texts(infos.size());
		for (const SortKey& k : keys) {
			const TIndividualInfo& info = r[k.record].mInfo;
			texts.Add(k.record, key == SORT_BY_NAME     ? leaf_of(info.mPath)
			                    : key == SORT_BY_METHOD ? info.mMethod
			                                            : info.mPath);
		}
		sort_texts(texts, keys.data(), keys.data() + keys.size(), 0, descending);
	}
	for (size_t i = 0; i < keys.size(); i++)
		(*order)[i] = keys[i].record;
}

} // namespace sort_support

void TVArchiverView::SortBy(int32 key, bool descending)
{
	if (key < SORT_ARCHIVE_ORDER || key > SORT_BY_PATH)
		return;
	SortKey = key;
	SortDescending = descending;
	// Each row's record there and shown once: else the archive's order first.
	bool valid = DispOrder.size() <= Infos.size();
	std::vector<bool> seen(Infos.size(), false);
	for (size_t i = 0; valid && i < DispOrder.size(); i++) {
		int32 record = DispOrder[i];
		valid = record >= 0 && size_t(record) < Infos.size() && !seen[record];
		if (valid)
			seen[record] = true;
	}
	if (!valid) {
		DispOrder.clear();
		DuplicateInfos();
	}
	if (DispOrder.empty())
		return;

	// The selection follows the records, not the rows.
	int32 rows = CLView->CountItems();
	std::vector<bool> selected(Infos.size(), false);
	for (int32 n = 0, row; (row = CLView->CurrentSelection(n)) >= 0; n++) {
		if (row < int32(DispOrder.size()))
			selected[DispOrder[row]] = true;
	}
	int32 caretRecord = -1;
	if (int32 first = CLView->CurrentSelection(0); first >= 0 && first < int32(DispOrder.size()))
		caretRecord = DispOrder[first];

	sort_support::sort_records(Infos, &DispOrder, key, descending);

	CLView->DeselectAll();
	int32 firstSelected = -1;
	for (int32 row = 0; row < rows && row < int32(DispOrder.size());) {
		if (!selected[DispOrder[row]]) {
			row++;
			continue;
		}
		int32 end = row;
		while (end + 1 < rows && end + 1 < int32(DispOrder.size()) && selected[DispOrder[end + 1]])
			end++;
		CLView->Select(row, end, true);
		if (firstSelected < 0 || DispOrder[row] == caretRecord)
			firstSelected = row;
		row = end + 1;
	}
	CLView->Invalidate();
	if (firstSelected >= 0)
		CLView->ScrollToItem(firstSelected);
}
