// How rows are ordered: the comparisons behind "Sort by".
#ifndef T_VARCHIVER_VIEW_SORT_H
#define T_VARCHIVER_VIEW_SORT_H

#include <vector>

#include <SupportDefs.h>

#include "TItemInfo.h"

namespace sort_support
{

// Negative, zero or positive as a goes before, with or after b: digits by
// their number ("file2" before "file10"), letters without case.
int natural_compare(const char* a, const char* b);

// The records' indexes of order, put in the order of key (entry_sort_key),
// stably: equal entries keep the archive's order, also descending.
void sort_records(const std::vector<TItemInfo>& infos, std::vector<int32>* order, int32 key,
                  bool descending);

// The records the first rows rows of order show, in the records' own order
// (the order that saving and extraction keep).
std::vector<int32> records_in_order(const std::vector<int32>& order, size_t rows);

} // namespace sort_support

#endif
