// What the progress window says about a long call: the part done, the counts,
// the rate and the time left, worked out from snapshots of TNorpaProgress and
// the times they were taken (so tests give the times).
#ifndef T_PROGRESS_FIGURES_H
#define T_PROGRESS_FIGURES_H

#include <deque>
#include <string>
#include <utility>

#include <OS.h>

#include "TNorpaProgress.h"

namespace progress_figures
{

// A call that lasts this long gets its window.
const bigtime_t kShowDelay = 300000;

std::string format_bytes(uint64 bytes);
// "0:42", "12:05", "1:02:03".
std::string format_duration(bigtime_t microseconds);

struct Figures {
	double fraction = -1; // 0..1; -1: not known (the bar moves without saying)
	std::string entry;    // the entry at hand
	std::string counts;   // "12 / 340" entries
	std::string bytes;    // "120 MB / 1.0 GB" of the output, or of the archive read
	std::string rate;     // "35 MB/s" in the program's words; empty until known
	std::string left;     // the time left; empty until known
};

class Tracker
{
public:
	explicit Tracker(bigtime_t start);

	bigtime_t Start() const { return fStart; }
	// A call that has lasted kShowDelay shows its window.
	bool ShouldShow(bigtime_t now) const { return now - fStart >= kShowDelay; }
	// Takes the snapshot into the rate and says it.
	Figures Take(const TNorpaProgress::Snapshot& now, bigtime_t when);

private:
	bigtime_t fStart;
	// (time, bytes) over the last seconds, for the rate.
	std::deque<std::pair<bigtime_t, uint64>> fSamples;
};

} // namespace progress_figures

#endif
