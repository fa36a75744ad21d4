/*
 * Draws a status line on standard error from a thread of its own. Run wakes every 200 ms, takes a
 * snapshot of the progress and has Format lay it out for the terminal's width. Stop sets fStopping
 * under fLock, wakes the thread and joins it, so once it returns nothing more is drawn.
 */
#include "ProgressLine.h"

#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include "TNorpaProgress.h"

namespace cli
{

namespace
{

std::string human_bytes(double bytes)
{
	// Units step by 1000, not 1024: 1500000 becomes "1.5 MB". Beyond the last unit the number just
	// grows.
	static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
	int unit = 0;
	while (bytes >= 1000.0 && unit < 4) {
		bytes /= 1000.0;
		unit++;
	}
	char buffer[32];
	snprintf(buffer, sizeof(buffer), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
	return buffer;
}

// Columns a UTF-8 string takes, counting every East Asian character as two.
size_t columns(const std::string& s, size_t from, size_t* bytesFor, size_t limit)
{
	size_t cols = 0, i = from;
	while (i < s.size()) {
		unsigned char c = s[i];
		size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
		size_t w = n >= 3 ? 2 : 1;
		if (cols + w > limit)
			break;
		cols += w;
		i += n;
	}
	*bytesFor = i - from;
	return cols;
}

size_t terminal_width()
{
	struct winsize size;
	// A reported width of 20 or less, 0 included, is not used; 80 stands in for it.
	if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
		return size.ws_col;
	return 80;
}

} // namespace

ProgressLine::ProgressLine(const TNorpaProgress* progress, bool shown)
    : fProgress(progress), fStopping(false)
{
	// The thread starts in the body, when every member it uses has been built. The progress object
	// must live until Stop.
	if (shown && progress != NULL)
		fThread = std::thread(&ProgressLine::Run, this);
}

ProgressLine::~ProgressLine()
{
	Stop();
}

void ProgressLine::Stop()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fStopping = true;
	}
	fWake.notify_all();
	// joinable is false when no thread was started or it was joined before, so the destructor may
	// call Stop again.
	if (fThread.joinable())
		fThread.join();
}

// For 3000000 of 12000000 bytes after 2 seconds the line reads " 25% 3.0 MB  1.5 MB/s  0:06":
// 9000000 bytes are left at 1500000 a second.
std::string ProgressLine::Format(uint64_t done, uint64_t total, double elapsed,
                                 const std::string& entry, size_t width)
{
	std::string line;
	char buffer[64];
	if (total > 0) {
		snprintf(buffer, sizeof(buffer), "%3d%% ", (int)(done * 100 / (total ? total : 1)));
		line += buffer;
	}
	line += human_bytes((double)done);
	// In the first 0.2 seconds a rate would say little, so it and the time left are omitted.
	double rate = elapsed > 0.2 ? done / elapsed : 0.0;
	if (rate > 0) {
		line += "  " + human_bytes(rate) + "/s";
		if (total > done) {
			long left = (long)((total - done) / rate);
			snprintf(buffer, sizeof(buffer), "  %ld:%02ld", left / 60, left % 60);
			line += buffer;
		}
	}
	// The test makes sure that room is at least 1 and cannot wrap below zero. The last column
	// stays free.
	if (!entry.empty() && line.size() + 3 < width) {
		line += "  ";
		size_t room = width - line.size() - 1, bytes = 0;
		size_t whole = columns(entry, 0, &bytes, SIZE_MAX);
		if (whole <= room)
			line += entry;
		else {
			// The end of the path says most: "…" and its tail.
			size_t skip = 0;
			// Characters are dropped from the front until the rest fits with one column for "…".
			// The inner loop passes continuation bytes, so no character is cut in half.
			while (skip < entry.size() && columns(entry, skip, &bytes, SIZE_MAX) + 1 > room) {
				skip++;
				while (skip < entry.size() && ((unsigned char)entry[skip] & 0xC0) == 0x80)
					skip++;
			}
			line += "…" + entry.substr(skip);
		}
	}
	return line;
}

void ProgressLine::Run()
{
	auto start = std::chrono::steady_clock::now();
	std::unique_lock<std::mutex> guard(fLock);
	bool drawn = false;
	// The lock is released while waiting and held while drawing. The predicate ends the loop at
	// once when Stop was called, even before the first wait.
	while (!fWake.wait_for(guard, std::chrono::milliseconds(200), [this] { return fStopping; })) {
		TNorpaProgress::Snapshot now = fProgress->Take();
		double elapsed =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// Before the first half second a short call shows nothing.
		if (elapsed < 0.5)
			continue;
		uint64_t done = now.bytesDone, total = now.bytesTotal;
		// When the unpacked total is unknown, the share of the archive read so far takes its
		// place.
		if (total == 0 && now.archiveSize > 0) {
			done = now.archiveRead;
			total = now.archiveSize;
		}
		std::string line = Format(done, total, elapsed, now.entry, terminal_width());
		// The line is erased first, so a shorter one leaves no remains of the last.
		fprintf(stderr, "\r\033[K%s", line.c_str());
		fflush(stderr);
		drawn = true;
	}
	if (drawn) {
		fprintf(stderr, "\r\033[K");
		fflush(stderr);
	}
}

} // namespace cli
