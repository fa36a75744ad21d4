// Ordering the rows; the records keep the archive's order.
#include "TVArchiverView.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>

#include <ColumnListView.h>

#include "MessageCodes.h"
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

} // namespace

int natural_compare(const char* a, const char* b)
{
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

void sort_records(const std::vector<TItemInfo>& infos, std::vector<int32>* order, int32 key,
                  bool descending)
{
	// From the archive's order, so equal entries keep it.
	std::sort(order->begin(), order->end());
	auto by = [&](auto less) {
		if (descending)
			std::stable_sort(order->begin(), order->end(),
			                 [&](int32 a, int32 b) { return less(b, a); });
		else
			std::stable_sort(order->begin(), order->end(), less);
	};
	const TItemInfo* r = infos.data();
	switch (key) {
	case SORT_BY_NAME: {
		// The names' starts, found once.
		std::vector<const char*> leaf(infos.size());
		for (int32 index : *order)
			leaf[index] = leaf_of(r[index].mInfo.mPath);
		by([&](int32 a, int32 b) { return natural_compare(leaf[a], leaf[b]) < 0; });
		break;
	}
	case SORT_BY_SIZE:
		by([&](int32 a, int32 b) { return r[a].mInfo.mSize < r[b].mInfo.mSize; });
		break;
	case SORT_BY_DATE:
		by([&](int32 a, int32 b) {
			return r[a].mInfo.mModificationTime < r[b].mInfo.mModificationTime;
		});
		break;
	case SORT_BY_METHOD:
		by([&](int32 a, int32 b) {
			return natural_compare(r[a].mInfo.mMethod, r[b].mInfo.mMethod) < 0;
		});
		break;
	case SORT_BY_PATH:
		by([&](int32 a, int32 b) {
			return natural_compare(r[a].mInfo.mPath, r[b].mInfo.mPath) < 0;
		});
		break;
	default:
		if (descending)
			std::reverse(order->begin(), order->end());
		break;
	}
}

} // namespace sort_support

void TVArchiverView::SortBy(int32 key, bool descending)
{
	if (key < SORT_ARCHIVE_ORDER || key > SORT_BY_PATH)
		return;
	SortKey = key;
	SortDescending = descending;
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
