// vintoro: the archive manager's add-ons, confined reader and saving from the command line.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <locale.h>

#include "CliOptions.h"
#include "CliTexts.h"
#include "Commands.h"
#include "Interrupt.h"
#include "ProgressLine.h"
#include "TNorpaProgress.h"

int main(int argc, char** argv)
{
	// Takes the locale from the environment before the first message is made.
	setlocale(LC_ALL, "");
	cli::Options options;
	std::string error;
	if (!cli::parse_options(argc, argv, &options, &error)) {
		fprintf(stderr, "%s\n", error.c_str());
		return cli::kExitFailed;
	}
	if (options.help) {
		fputs(cli::text(cli::TEXT_USAGE).c_str(), stdout);
		return cli::kExitDone;
	}
	// A missing command is an error, so the usage goes to stderr; asked for with help, it goes to
	// stdout and counts as success.
	if (options.command.empty()) {
		fputs(cli::text(cli::TEXT_USAGE).c_str(), stderr);
		return cli::kExitFailed;
	}

	// Must outlive both the progress line and the interrupt handling, which are given its address.
	TNorpaProgress progress;
	cli::catch_interrupts(&progress);
	// A reader that dies must not end the tool through a broken pipe.
	signal(SIGPIPE, SIG_IGN);

	// The inner block destroys the progress line before the interrupt handling is detached and the
	// tool returns.
	int status;
	{
		cli::ProgressLine line(&progress, !options.quiet && isatty(STDERR_FILENO));
		// The last branch takes whatever is left as convert, so a new command needs a branch of
		// its own before it.
		if (options.command == "list")
			status = cli::run_list(options, &progress);
		else if (options.command == "extract")
			status = cli::run_extract(options, &progress);
		else if (options.command == "test")
			status = cli::run_test(options, &progress);
		else if (options.command == "create")
			status = cli::run_create(options, &progress);
		else if (options.command == "add")
			status = cli::run_add(options, &progress);
		else
			status = cli::run_convert(options, &progress);
	}
	cli::catch_interrupts(NULL);
	return status;
}
