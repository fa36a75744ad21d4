// The tool's command line: a command, its options and its arguments.
#ifndef CLI_OPTIONS_H
#define CLI_OPTIONS_H

#include <string>
#include <vector>

namespace cli
{

enum class Placement { kSmart, kHere };
enum class Overwrite { kDefault, kAsk, kNever, kAlways, kRename };

struct Options {
	std::string command;
	std::vector<std::string> arguments; // archives, then patterns for extract
	std::string directory;              // -C; empty: the current folder
	Placement placement = Placement::kSmart;
	Overwrite overwrite = Overwrite::kDefault;
	std::string format;                 // --format
	std::string passwordFile;
	int passwordFd = -1;
	bool json = false;
	bool quiet = false;
	bool help = false;
};

// Parses argv; false with error set (a whole message) when it cannot. "--" ends the options.
bool parse_options(int argc, const char* const* argv, Options* options, std::string* error);

} // namespace cli

#endif
