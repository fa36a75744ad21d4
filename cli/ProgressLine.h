// A progress line on standard error while a call works: share done, bytes, rate, time left
// and the entry at hand, redrawn a few times a second from a thread of its own.
#ifndef CLI_PROGRESS_LINE_H
#define CLI_PROGRESS_LINE_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TNorpaProgress;

namespace cli
{

class ProgressLine
{
public:
	// Shows nothing unless shown is true (standard error a terminal, not --quiet).
	ProgressLine(const TNorpaProgress* progress, bool shown);
	~ProgressLine();

	// Stops drawing and clears the line.
	void Stop();

	// One line, at most width columns, for these figures; elapsed in seconds.
	static std::string Format(uint64_t done, uint64_t total, double elapsed,
	                          const std::string& entry, size_t width);

private:
	void Run();

	const TNorpaProgress* fProgress;
	std::mutex fLock;
	std::condition_variable fWake;
	bool fStopping;
	std::thread fThread;
};

} // namespace cli

#endif
