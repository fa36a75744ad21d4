/*
 * Answers what to do with an existing file, from a fixed choice or from the user. The constructor
 * settles kDefault once, Ask turns the choice into an answer and counts the skips, and AskTerminal
 * may change the choice so that one reply serves later questions too. The count runs on until
 * Reset.
 */
#include "OverwritePolicy.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "CliTexts.h"

namespace cli
{

OverwritePolicy::OverwritePolicy(Overwrite choice) : fChoice(choice), fSkipped(0)
{
	// Both standard input and standard error must be terminals; with either redirected, existing
	// files are kept without a question.
	if (fChoice == Overwrite::kDefault)
		fChoice = isatty(STDIN_FILENO) && isatty(STDERR_FILENO) ? Overwrite::kAsk
		                                                        : Overwrite::kNever;
}

norpa_overwrite_answer OverwritePolicy::Ask(const norpa_overwrite_question& question)
{
	norpa_overwrite_answer answer = NORPA_OVERWRITE_SKIP;
	switch (fChoice) {
	case Overwrite::kAlways:
		answer = NORPA_OVERWRITE_REPLACE;
		break;
	case Overwrite::kRename:
		answer = NORPA_OVERWRITE_KEEP_BOTH;
		break;
	case Overwrite::kAsk:
		answer = AskTerminal(question);
		break;
	default:
		answer = NORPA_OVERWRITE_SKIP;
		break;
	}
	// A cancel is not counted, only a skip.
	if (answer == NORPA_OVERWRITE_SKIP)
		fSkipped++;
	return answer;
}

norpa_overwrite_answer OverwritePolicy::AskTerminal(const norpa_overwrite_question& question)
{
	int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
	if (tty < 0)
		return NORPA_OVERWRITE_SKIP;
	norpa_overwrite_answer answer = NORPA_OVERWRITE_SKIP;
	for (;;) {
		std::string prompt = text(TEXT_OVERWRITE_PROMPT,
		                          question.targetPath != NULL ? question.targetPath : "");
		ssize_t ignored = write(tty, prompt.data(), prompt.size());
		(void)ignored;
		char line[64];
		ssize_t got = read(tty, line, sizeof(line) - 1);
		// End of input or a failed read cancels; asking again could loop forever.
		if (got <= 0) {
			answer = NORPA_OVERWRITE_CANCEL;
			break;
		}
		line[got] = '\0';
		char c = line[0];
		if (c == 'y' || c == 'Y') {
			answer = NORPA_OVERWRITE_REPLACE;
			break;
		}
		// Capital A and N also settle every later question; 'y', 'n' and a bare Enter answer for
		// this file alone. An unlisted key, a small 'a' among them, brings the prompt again.
		if (c == 'A') {
			fChoice = Overwrite::kAlways;
			answer = NORPA_OVERWRITE_REPLACE;
			break;
		}
		if (c == 'n' || c == '\n') {
			answer = NORPA_OVERWRITE_SKIP;
			break;
		}
		if (c == 'N') {
			fChoice = Overwrite::kNever;
			answer = NORPA_OVERWRITE_SKIP;
			break;
		}
		if (c == 'r' || c == 'R') {
			answer = NORPA_OVERWRITE_KEEP_BOTH;
			break;
		}
		if (c == 'q' || c == 'Q') {
			answer = NORPA_OVERWRITE_CANCEL;
			break;
		}
	}
	close(tty);
	return answer;
}

} // namespace cli
