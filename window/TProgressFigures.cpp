/*
 * Turns snapshots of a running job into the texts and the fraction a progress display needs.
 * Tracker::Take chooses a measure of the work, keeps recent (time, bytes) samples in fSamples and
 * derives the rate and the time left from them. Its calls must come in order of time, as each one
 * adds a sample that later calls measure against.
 */
#include "TProgressFigures.h"

#include <stdio.h>
#include <string.h>

#include "Globals.h"

namespace progress_figures
{

namespace
{

// The rate is taken over this much of the recent past.
const bigtime_t kRateSpan = 3000000;
// Before this, a rate says more about the start than about the work.
const bigtime_t kRateAfter = 1000000;

// Replaces the first occurrence only; a translated text without the token stays as it is.
void replace_token(std::string* text, const char* token, const std::string& value)
{
	size_t at = text->find(token);
	if (at != std::string::npos)
		text->replace(at, strlen(token), value);
}

} // namespace

std::string format_bytes(uint64 bytes)
{
	static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
	char text[32];
	if (bytes < 1024) {
		snprintf(text, sizeof(text), "%llu B", (unsigned long long)bytes);
		return text;
	}
	// Below 10 one decimal is kept: 1536 bytes give "1.5 KB", 20480 give "20 KB". The unit stops
	// at TB, so larger values just grow in digits.
	double value = double(bytes) / 1024;
	int unit = 0;
	while (value >= 1024 && unit < 3) {
		value /= 1024;
		unit++;
	}
	snprintf(text, sizeof(text), value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
	return text;
}

std::string format_duration(bigtime_t microseconds)
{
	// Rounded up, so a remainder of 1 microsecond still reads "0:01", and 62.3 seconds read
	// "1:03". Zero and negative times give "0:00".
	long long seconds = microseconds > 0 ? (microseconds + 999999) / 1000000 : 0;
	char text[32];
	if (seconds >= 3600)
		snprintf(text, sizeof(text), "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
		         seconds % 60);
	else
		snprintf(text, sizeof(text), "%lld:%02lld", seconds / 60, seconds % 60);
	return text;
}

Tracker::Tracker(bigtime_t start) : fStart(start) {}

Figures Tracker::Take(const TNorpaProgress::Snapshot& now, bigtime_t when)
{
	Figures figures;
	figures.entry = now.entry;

	// The output's bytes when their total is known, else the archive's bytes read.
	uint64 done = 0, total = 0;
	if (now.bytesTotal > 0) {
		done = now.bytesDone;
		total = now.bytesTotal;
	} else if (now.archiveSize > 0) {
		done = now.archiveRead;
		total = now.archiveSize;
	} else
		done = now.bytesDone;
	if (total > 0) {
		figures.fraction = done >= total ? 1.0 : double(done) / double(total);
		figures.bytes = format_bytes(done) + " / " + format_bytes(total);
	} else if (now.entriesTotal > 0) {
		figures.fraction = now.entriesDone >= now.entriesTotal
		                       ? 1.0
		                       : double(now.entriesDone) / double(now.entriesTotal);
		if (done > 0)
			figures.bytes = format_bytes(done);
	} else if (done > 0)
		figures.bytes = format_bytes(done);

	figures.counts = std::to_string(now.entriesDone);
	if (now.entriesTotal > 0)
		figures.counts += " / " + std::to_string(now.entriesTotal);
	std::string entries = gLLM.Text("ProgressEntries", "{count} 個");
	replace_token(&entries, "{count}", figures.counts);
	figures.counts = entries;

	// A smaller count than before is a new stage (the totals changed): the rate starts again.
	if (!fSamples.empty() && done < fSamples.back().second)
		fSamples.clear();
	fSamples.emplace_back(when, done);
	// The oldest sample goes only when the next one is itself old enough. With samples at 0, 1, 2,
	// 3 and 4 s, the one at 0 is dropped and the one at 1 s stays, leaving a span of 3 s.
	while (fSamples.size() > 2 && when - fSamples[1].first >= kRateSpan)
		fSamples.pop_front();
	bigtime_t span = when - fSamples.front().first;
	// Progress since the oldest sample is required, which also keeps perSecond above zero for the
	// division below. 30 MB in 3 s give 10 MB a second, and 50 MB still to do then give "0:05".
	// When the bytes stand still over the whole span, rate and left stay empty.
	if (when - fStart >= kRateAfter && span > 0 && done > fSamples.front().second) {
		double perSecond = double(done - fSamples.front().second) * 1000000.0 / double(span);
		std::string rate = gLLM.Text("ProgressRate", "{rate}/秒");
		replace_token(&rate, "{rate}", format_bytes(uint64(perSecond)));
		figures.rate = rate;
		if (total > done) {
			std::string left = gLLM.Text("ProgressLeft", "残り {time}");
			replace_token(&left, "{time}",
			              format_duration(bigtime_t(double(total - done) / perSecond * 1000000.0)));
			figures.left = left;
		}
	}
	return figures;
}

} // namespace progress_figures
