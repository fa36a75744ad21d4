/*
 * Turns SIGINT and SIGTERM into a cancel of the registered progress, with an atomic flag that
 * outlives every reset of it.
 */
#include "Interrupt.h"

#include <signal.h>
#include <string.h>

#include <atomic>

#include "TNorpaProgress.h"

namespace cli
{

namespace
{

std::atomic<TNorpaProgress*> gProgress{nullptr};
std::atomic<bool> gInterrupted{false};

void interrupted_by_signal(int)
{
	gInterrupted = true;
	if (TNorpaProgress* progress = gProgress.load())
		progress->Cancel();
	signal(SIGINT, SIG_DFL);
	signal(SIGTERM, SIG_DFL);
}

} // namespace

void catch_interrupts(TNorpaProgress* progress)
{
	gProgress = progress;
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = interrupted_by_signal;
	sigaction(SIGINT, &action, NULL);
	sigaction(SIGTERM, &action, NULL);
}

bool interrupted()
{
	return gInterrupted;
}

void reset_progress(TNorpaProgress* progress)
{
	// The flag is read after Reset: read before it, a signal arriving in between would be wiped
	// out.
	progress->Reset();
	if (gInterrupted)
		progress->Cancel();
}

} // namespace cli
