// The column list with a million rows: appending, first paint, paging,
// selecting all, and what the kit keeps per row.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

#include <Application.h>
#include <ColumnListView.h>
#include <String.h>
#include <Window.h>

#include "Server.h"
#include "ViewData.h"
#include "ViewPrivate.h"

namespace
{

const int32 kRows = 1000000;
const BRect kListFrame(0, 0, 799, 599);

// Draws like the archive list: a filled cell and one cut-to-fit text per column.
class TextItem : public CLVListItem
{
public:
	explicit TextItem(int32 value) : fValue(value) {}

	// Relies on Update having set sFont and sAscent. The text starts 3 pixels in and leaves 3 at
	// the right, hence the 6: a cell from 0 to 99 cuts its text to 93.
	void DrawItemColumn(BView* owner, BRect cell, int32 column, bool) override
	{
		owner->SetLowColor(IsSelected() ? owner->LowColor() : make_color(255, 255, 255));
		owner->FillRect(cell, B_SOLID_LOW);
		char text[64];
		snprintf(text, sizeof(text), "%d-%d file name text", int(fValue), int(column));
		BString cut(text);
		sFont.TruncateString(&cut, B_TRUNCATE_END, cell.right - cell.left - 6);
		owner->DrawString(cut.String(), BPoint(cell.left + 3, cell.top + sAscent));
	}

	// Takes the font from the owner view, not from the argument. sFont and sAscent are shared by
	// all rows, so each call overwrites the same two values, and a row's own cost is measuring the
	// font again.
	void Update(BView* owner, const BFont* font) override
	{
		owner->GetFont(&sFont);
		font_height height;
		sFont.GetHeight(&height);
		sAscent = height.ascent;
		CLVListItem::Update(owner, font);
	}

	int32 fValue;
	static BFont sFont;
	static float sAscent;
};

BFont TextItem::sFont;
float TextItem::sAscent = 10;

// Only what every row of the kit has, to weigh the kit's own memory.
class BareItem : public CLVListItem
{
public:
	void DrawItemColumn(BView*, BRect, int32, bool) override {}
};

// Made on the first call and kept until the process ends, so the benchmarks share one application,
// whichever of them runs first.
BApplication* bench_app()
{
	static BApplication* sApp = new BApplication("application/x-vnd.vintoro-clv-bench");
	return sApp;
}

// The second field of statm counts resident pages, taken here as 4096 bytes each: 2560 pages give
// 10485760 bytes. Answers 0 when the file cannot be read.
long resident_bytes()
{
	FILE* file = fopen("/proc/self/statm", "r");
	if (file == NULL)
		return 0;
	long pages = 0, resident = 0;
	if (fscanf(file, "%ld %ld", &pages, &resident) != 2)
		resident = 0;
	fclose(file);
	return resident * 4096;
}

// Owns the items; the lists get plain pointers to them. The same rows go into one list after
// another, so they must outlive each list.
struct Rows {
	std::vector<std::unique_ptr<TextItem>> items;
	Rows()
	{
		items.reserve(kRows);
		for (int32 i = 0; i < kRows; i++)
			items.emplace_back(new TextItem(i));
	}
};

// The list's constructor makes the scrolling container and hands it back through the pointer. The
// container holds the list, so callers add or delete the container, not the list. Eight columns in
// all: a narrow one at each end and six labelled ones between.
ColumnListView* make_list(CLVContainerView** container)
{
	auto* list =
	    new ColumnListView(kListFrame, container, "list", B_FOLLOW_ALL_SIDES,
	                       B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, B_MULTIPLE_SELECTION_LIST);
	list->AddColumn(new CLVColumn(NULL, 20, 0x004E, 20));
	const float widths[] = {100, 60, 110, 70, 100, 90};
	for (float width : widths)
		list->AddColumn(new CLVColumn("Label", width, 0x0801, 30));
	list->AddColumn(new CLVColumn(NULL, 10, 0x0032, 20));
	return list;
}

// Paints what is dirty now, on this thread with the window locked, as the
// window thread does, and lets the display take the image.
void paint(BWindow* window, CLVContainerView* container)
{
	BPrivate::update_views(container);
	(void)window;
}

// There is no state to wait for here, so the condition just counts its checks: false at rounds 1
// and 2, true at 3. That gives the display a few turns to work off what was sent.
void drain_display()
{
	int rounds = 0;
	BPrivate::server::RunUntil([&] { return ++rounds > 2; });
}

// A list of all the rows in a window on screen, already painted when the constructor returns, so a
// benchmark's timed loop starts from a settled state.
struct ShownList {
	BWindow* window;
	ColumnListView* list;
	CLVContainerView* container = nullptr;

	explicit ShownList(Rows& rows)
	{
		bench_app();
		window = new BWindow(BRect(20, 20, 20 + 830, 20 + 650), "bench", B_TITLED_WINDOW, 0);
		list = make_list(&container);
		std::vector<CLVListItem*> pointers;
		for (auto& item : rows.items)
			pointers.push_back(item.get());
		list->AddItems(pointers.data(), int32(pointers.size()));
		window->AddChild(container);
		window->Show();
		WaitPainted();
	}

	void WaitPainted()
	{
		// Painted means that the list has a canvas, nothing on it is dirty and nothing is still to
		// be flushed. The fields are read under the window's lock because the window's thread
		// changes them; when the lock fails, the condition stays false and is tried again.
		BPrivate::server::RunUntil([&] {
			bool done = false;
			if (window->Lock()) {
				BView::Data* d = BView::Private(list).Data();
				done = d->canvas != nullptr && !d->dirty && !d->unflushed;
				window->Unlock();
			}
			return done;
		});
	}

	~ShownList()
	{
		// Quit needs the lock held and ends the window along with its views, so there is no Unlock
		// after it. The rows stay, as shared_rows owns them.
		if (window->Lock())
			window->Quit();
		drain_display();
	}
};

// Built by the first benchmark that asks and never freed, so its million allocations are made once
// and no teardown runs at exit.
Rows& shared_rows()
{
	static Rows* sRows = new Rows;
	return *sRows;
}

// Times building an empty list and adding the rows one at a time, unlike BM_FirstPaint, which adds
// them in one AddItems call outside the timing.
void BM_AppendMillion(benchmark::State& state)
{
	bench_app();
	Rows& rows = shared_rows();
	for (auto _ : state) {
		CLVContainerView* container = nullptr;
		ColumnListView* list = make_list(&container);
		for (auto& item : rows.items)
			list->AddItem(item.get());
		benchmark::DoNotOptimize(list->CountItems());
		// Taking the list down is no part of appending, so the clock stands still for it.
		state.PauseTiming();
		delete container;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// The kit's own share of appending: rows whose Update is the kit's.
void BM_AppendMillionBare(benchmark::State& state)
{
	bench_app();
	std::vector<std::unique_ptr<BareItem>> rows;
	for (int32 i = 0; i < kRows; i++)
		rows.emplace_back(new BareItem);
	for (auto _ : state) {
		CLVContainerView* container = nullptr;
		ColumnListView* list = make_list(&container);
		for (auto& item : rows)
			list->AddItem(item.get());
		benchmark::DoNotOptimize(list->CountItems());
		state.PauseTiming();
		delete container;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendMillionBare)->Unit(benchmark::kMillisecond)->Iterations(3);

// From Show() to the list's first image handed to the display.
void BM_FirstPaint(benchmark::State& state)
{
	Rows& rows = shared_rows();
	for (auto _ : state) {
		// Window, list and rows are made with the clock stopped; it runs from just before Show
		// until the wait below sees the list painted.
		state.PauseTiming();
		bench_app();
		auto* window = new BWindow(BRect(20, 20, 850, 670), "bench", B_TITLED_WINDOW, 0);
		CLVContainerView* container = nullptr;
		ColumnListView* list = make_list(&container);
		std::vector<CLVListItem*> pointers;
		for (auto& item : rows.items)
			pointers.push_back(item.get());
		list->AddItems(pointers.data(), int32(pointers.size()));
		window->AddChild(container);
		state.ResumeTiming();
		window->Show();
		BPrivate::server::RunUntil([&] {
			bool done = false;
			if (window->Lock()) {
				BView::Data* d = BView::Private(list).Data();
				done = d->canvas != nullptr && !d->dirty && !d->unflushed;
				window->Unlock();
			}
			return done;
		});
		state.PauseTiming();
		if (window->Lock())
			window->Quit();
		drain_display();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// One Page Down: scrolling a page and painting the rows that come into view.
void BM_PageScroll(benchmark::State& state)
{
	ShownList shown(shared_rows());
	ColumnListView* list = shown.list;
	// A BRect's height is bottom minus top, one less than the pixel rows it covers: 0 to 599 has
	// height 599 but shows 600.
	double page = list->Bounds().Height() + 1;
	double top = 0;
	for (auto _ : state) {
		shown.window->Lock();
		top += page;
		// Goes back to the top when less than a page would be left, so the list can scroll in
		// every iteration. With a content height of 2000 and a page of 600, top runs 600, 1200,
		// then 0, as 1800 is over 1400.
		if (top > list->ContentHeight() - page)
			top = 0;
		list->ScrollListTo(0, top);
		paint(shown.window, shown.container);
		shown.window->Unlock();
		state.PauseTiming();
		drain_display();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond);

// Ctrl+A on a million rows, painted; then clearing it again.
void BM_SelectAll(benchmark::State& state)
{
	ShownList shown(shared_rows());
	ColumnListView* list = shown.list;
	for (auto _ : state) {
		shown.window->Lock();
		list->Select(0, list->CountItems() - 1);
		paint(shown.window, shown.container);
		// Asks for the last selected row, so the selection has to be complete up to its end before
		// it is cleared.
		benchmark::DoNotOptimize(list->CurrentSelection(kRows - 1));
		list->DeselectAll();
		paint(shown.window, shown.container);
		shown.window->Unlock();
		state.PauseTiming();
		drain_display();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);

// Resident memory of a million bare rows in a list: the item base the kit
// defines, its heap block and the list's own pointer.
void BM_MemoryPerItem(benchmark::State& state)
{
	bench_app();
	for (auto _ : state) {
		// Taken before the list is made, so the list and its columns count too, but spread over a
		// million rows they add little to each.
		long before = resident_bytes();
		CLVContainerView* container = nullptr;
		ColumnListView* list = make_list(&container);
		for (int32 i = 0; i < kRows; i++) {
			BareItem* item = new BareItem;
			list->AddItem(item);
		}
		long after = resident_bytes();
		state.counters["rss_bytes_per_item"] = double(after - before) / kRows;
		state.counters["sizeof_item"] = double(sizeof(CLVListItem));
		// The list does not own its items. They are reached through it, so they must go before the
		// container takes the list away.
		for (int32 i = 0; i < kRows; i++)
			delete list->ItemAt(i);
		delete container;
	}
}
// One iteration only: memory the allocator keeps from a first pass could be used again in a
// second, which would then show less growth per row.
BENCHMARK(BM_MemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
