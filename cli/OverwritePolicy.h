// What the tool does with an existing file that an entry would replace: the --overwrite
// choice, or the user's answer on the terminal.
#ifndef CLI_OVERWRITE_POLICY_H
#define CLI_OVERWRITE_POLICY_H

#include <atomic>

#include "CliOptions.h"
#include "TNorpaOverwriteAsker.h"

namespace cli
{

class OverwritePolicy : public TNorpaOverwriteAsker
{
public:
	// kDefault asks when a terminal is there to answer, else leaves files as they are.
	explicit OverwritePolicy(Overwrite choice);

	norpa_overwrite_answer Ask(const norpa_overwrite_question& question) override;

	// Files left as they were (skipped) since the last Reset.
	uint64_t Skipped() const { return fSkipped; }
	void Reset() { fSkipped = 0; }

private:
	norpa_overwrite_answer AskTerminal(const norpa_overwrite_question& question);

	Overwrite fChoice;
	uint64_t fSkipped;
};

} // namespace cli

#endif
