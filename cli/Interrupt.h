// Ctrl+C: the call at hand is asked to stop, and every later call too, even one whose
// progress is set back to nothing done after the signal came.
#ifndef CLI_INTERRUPT_H
#define CLI_INTERRUPT_H

class TNorpaProgress;

namespace cli
{

// Catches SIGINT and SIGTERM for progress; a second signal ends the tool at once.
void catch_interrupts(TNorpaProgress* progress);
bool interrupted();
// progress->Reset() that keeps an interrupt that came before or during it.
void reset_progress(TNorpaProgress* progress);

} // namespace cli

#endif
