// An archive window opening a big archive with the real add-ons, side by side
// with `bsdtar -tf` of the same file in the same run: time to the first rows
// on screen, time to the whole list, resident memory per entry, and the frame
// time of a page scroll.
//
//   window_bench ARCHIVE [ROUNDS]     (from the folder that holds the add-ons)
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include <Application.h>
#include <ColumnListView.h>
#include <OS.h>
#include <Window.h>

#include "Globals.h"
#include "Server.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"
#include "ViewData.h"
#include "ViewPrivate.h"

extern char** environ;

namespace
{

long status_kb(const char* key)
{
	FILE* file = fopen("/proc/self/status", "r");
	if (file == NULL)
		return 0;
	char line[256];
	long value = 0;
	size_t length = strlen(key);
	while (fgets(line, sizeof(line), file) != NULL) {
		if (strncmp(line, key, length) == 0) {
			value = atol(line + length);
			break;
		}
	}
	fclose(file);
	return value;
}

// Wall time of `bsdtar -tf archive`, its output thrown away.
double bsdtar_seconds(const char* archive)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	const char* argv[] = {"bsdtar", "-tf", archive, NULL};
	bigtime_t start = system_time();
	pid_t pid;
	if (posix_spawnp(&pid, "bsdtar", &actions, NULL, const_cast<char**>(argv), environ) != 0)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	posix_spawn_file_actions_destroy(&actions);
	return (system_time() - start) / 1e6;
}

bool list_painted(BWindow* window, ColumnListView* list, int32* count)
{
	bool done = false;
	if (window->Lock()) {
		BView::Data* d = BView::Private(list).Data();
		*count = list->CountItems();
		done = *count > 0 && d->canvas != nullptr && !d->dirty && !d->unflushed;
		window->Unlock();
	}
	return done;
}

struct Round {
	double bsdtar;
	double firstRows;
	double wholeList;
	double bytesPerEntry;
	double peakBytesPerEntry;
	double scrollMedianMs;
	double scrollP95Ms;
	double scrollMaxMs;
	int32 entries;
};

Round run_round(const char* archive)
{
	Round round = {};
	round.bsdtar = bsdtar_seconds(archive);

	entry_ref ref;
	get_ref_for_path(archive, &ref);
	long residentBefore = status_kb("VmRSS:");
	long peakBefore = status_kb("VmHWM:");

	bigtime_t start = system_time();
	// The application's thread builds windows; the main thread is the display's.
	auto made = std::async(std::launch::async,
	                       [&] { return new TVArchiverWin(BRect(40, 40, 839, 639), ref, NULL); });
	BPrivate::server::RunUntil(
	    [&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
	TVArchiverWin* window = made.get();
	window->Show();
	ColumnListView* list = window->View()->ListView();
	int32 count = 0;
	BPrivate::server::RunUntil([&] { return list_painted(window, list, &count); });
	round.firstRows = (system_time() - start) / 1e6;
	round.wholeList = round.firstRows; // the window lists everything before it shows
	round.entries = count;

	long residentAfter = status_kb("VmRSS:");
	long peakAfter = status_kb("VmHWM:");
	round.bytesPerEntry = (residentAfter - residentBefore) * 1024.0 / std::max(count, 1);
	round.peakBytesPerEntry =
	    (std::max(peakAfter, peakBefore) - residentBefore) * 1024.0 / std::max(count, 1);

	std::vector<double> frames;
	double top = 0;
	for (int i = 0; i < 200; i++) {
		window->Lock();
		double page = list->Bounds().Height() + 1;
		top += page;
		if (top > list->ContentHeight() - page)
			top = 0;
		bigtime_t frameStart = system_time();
		list->ScrollListTo(0, top);
		BPrivate::update_views(window->View());
		frames.push_back((system_time() - frameStart) / 1000.0);
		window->Unlock();
		int rounds = 0;
		BPrivate::server::RunUntil([&] { return ++rounds > 2; });
	}
	std::sort(frames.begin(), frames.end());
	round.scrollMedianMs = frames[frames.size() / 2];
	round.scrollP95Ms = frames[frames.size() * 95 / 100];
	round.scrollMaxMs = frames.back();

	if (window->Lock())
		window->Quit();
	int rounds = 0;
	BPrivate::server::RunUntil([&] { return ++rounds > 5; });
	return round;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s ARCHIVE [ROUNDS]\n", argv[0]);
		return 2;
	}
	gAppPrivacy.AnaExePath(argv[0]);
	int rounds = argc > 2 ? atoi(argv[2]) : 3;
	new BApplication("application/x-vnd.vintoro-window-bench");

	// Add-on images, fonts and the display's first window are paid once, before measuring.
	{
		auto made = std::async(std::launch::async, [] {
			return new TVArchiverWin(BRect(40, 40, 839, 639), entry_ref(), NULL);
		});
		BPrivate::server::RunUntil(
		    [&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
		TVArchiverWin* window = made.get();
		window->Show();
		int turns = 0;
		BPrivate::server::RunUntil([&] { return ++turns > 20; });
		if (window->Lock())
			window->Quit();
		turns = 0;
		BPrivate::server::RunUntil([&] { return ++turns > 5; });
	}

	printf("%-6s %9s %10s %10s %8s %9s %10s %11s %10s\n", "round", "bsdtar_s", "first_s", "whole_s",
	       "whole/bt", "entries", "B/entry", "peak_B/ent", "scroll_ms med/p95/max");
	for (int i = 0; i < rounds; i++) {
		Round r = run_round(argv[1]);
		printf("%-6d %9.2f %10.2f %10.2f %8.2f %9d %10.0f %11.0f %5.2f/%.2f/%.2f\n", i, r.bsdtar,
		       r.firstRows, r.wholeList, r.wholeList / r.bsdtar, int(r.entries), r.bytesPerEntry,
		       r.peakBytesPerEntry, r.scrollMedianMs, r.scrollP95Ms, r.scrollMaxMs);
		fflush(stdout);
	}
	return 0;
}
