// Sorting a million rows of the archive list by each key, as "Sort by" does
// (stable, names compared naturally), and the records' order walk that
// saving and extraction take afterwards.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <random>
#include <vector>

#include "MessageCodes.h"
#include "TItemInfo.h"
#include "TVArchiverViewSort.h"

namespace
{

const int32 kRows = 1000000;

// Paths as a big source tree has them: folders a few deep, names with numbers.
const std::vector<TItemInfo>& records()
{
	static std::vector<TItemInfo> infos = [] {
		std::vector<TItemInfo> result(kRows);
		std::mt19937 random(1);
		const char* methods[] = {"Deflate (normal)", "Store", "LZMA2", "Deflate (extra)"};
		const char* words[] = {"src", "Docs", "include", "test", "lib", "data", "images"};
		for (int32 i = 0; i < kRows; i++) {
			TItemInfo& info = result[i];
			info.mIsArcEntry = true;
			snprintf(info.mInfo.mPath, sizeof(info.mInfo.mPath), "%s/%s%u/%s_file%u.txt",
			         words[random() % 7], words[random() % 7], unsigned(random() % 100),
			         words[random() % 7], unsigned(random() % 100000));
			snprintf(info.mInfo.mMethod, sizeof(info.mInfo.mMethod), "%s", methods[random() % 4]);
			info.mInfo.mSize = int64(random() % 10000000);
			info.mInfo.mModificationTime = 1500000000 + int64(random() % 100000000);
		}
		return result;
	}();
	return infos;
}

void BM_Sort(benchmark::State& state)
{
	const std::vector<TItemInfo>& infos = records();
	int32 key = int32(state.range(0));
	bool descending = state.range(1) != 0;
	std::vector<int32> order(infos.size());
	for (auto _ : state) {
		state.PauseTiming();
		for (int32 i = 0; i < kRows; i++)
			order[i] = i;
		state.ResumeTiming();
		sort_support::sort_records(infos, &order, key, descending);
		benchmark::DoNotOptimize(order.data());
	}
	state.SetItemsProcessed(state.iterations() * kRows);
}

// Saving and extraction walk the records in their own order after a sort.
void BM_RecordsInOrder(benchmark::State& state)
{
	const std::vector<TItemInfo>& infos = records();
	std::vector<int32> order(infos.size());
	for (int32 i = 0; i < kRows; i++)
		order[i] = i;
	sort_support::sort_records(infos, &order, SORT_BY_NAME, false);
	for (auto _ : state)
		benchmark::DoNotOptimize(sort_support::records_in_order(order, order.size()).data());
}

} // namespace

BENCHMARK(BM_Sort)
    ->ArgsProduct({{SORT_ARCHIVE_ORDER, SORT_BY_NAME, SORT_BY_SIZE, SORT_BY_DATE, SORT_BY_METHOD,
                    SORT_BY_PATH},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
