// The tool's commands; each answers the exit status (0 done, 1 warnings, 2 failed).
#ifndef CLI_COMMANDS_H
#define CLI_COMMANDS_H

#include "CliOptions.h"

class TNorpaProgress;

namespace cli
{

enum ExitStatus { kExitDone = 0, kExitWarnings = 1, kExitFailed = 2 };

int run_list(const Options& options, TNorpaProgress* progress);
int run_extract(const Options& options, TNorpaProgress* progress);
int run_test(const Options& options, TNorpaProgress* progress);
int run_create(const Options& options, TNorpaProgress* progress);
int run_add(const Options& options, TNorpaProgress* progress);
int run_convert(const Options& options, TNorpaProgress* progress);

} // namespace cli

#endif
