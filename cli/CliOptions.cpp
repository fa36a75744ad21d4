/*
 * Turns argv into an Options in one pass from left to right. The first plain word must be a known
 * command, the later ones become its arguments, and options may stand before, between or after
 * them. Parsing stops at the first error, leaving what was already stored in Options.
 */
#include "CliOptions.h"

#include <stdlib.h>
#include <string.h>

#include "CliTexts.h"

namespace cli
{

namespace
{

bool known_command(const std::string& command)
{
	for (const char* known : {"list", "extract", "test", "create", "add", "convert"}) {
		if (command == known)
			return true;
	}
	return false;
}

// kDefault has no word here, so it remains only when the option is not given.
bool parse_overwrite(const std::string& value, Overwrite* overwrite)
{
	static const struct {
		const char* name;
		Overwrite value;
	} kValues[] = {{"ask", Overwrite::kAsk},
	               {"never", Overwrite::kNever},
	               {"always", Overwrite::kAlways},
	               {"rename", Overwrite::kRename}};
	for (const auto& known : kValues) {
		if (value == known.name) {
			*overwrite = known.value;
			return true;
		}
	}
	return false;
}

bool parse_fd(const std::string& value, int* fd)
{
	// strtol would read an empty string as 0, which is a valid descriptor.
	if (value.empty())
		return false;
	char* end = NULL;
	long number = strtol(value.c_str(), &end, 10);
	// "3x" fails on the leftover "x", and a number too big for long is capped by strtol, so it
	// fails the range check.
	if (*end != '\0' || number < 0 || number > 65535)
		return false;
	*fd = (int)number;
	return true;
}

} // namespace

bool parse_options(int argc, const char* const* argv, Options* options, std::string* error)
{
	bool optionsEnded = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		// An empty argument and a lone "-" count as plain words.
		if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
			if (options->command.empty()) {
				if (!known_command(arg)) {
					*error = text(TEXT_UNKNOWN_COMMAND, arg);
					return false;
				}
				options->command = arg;
			} else
				options->arguments.push_back(arg);
			continue;
		}
		if (arg == "--") {
			optionsEnded = true;
			continue;
		}
		// "--name=value" and "--name value" alike.
		std::string name = arg, inlineValue;
		bool hasInline = false;
		// Only the first '=' splits, so "--directory=a=b" gives "a=b". Short options aren't split.
		size_t equals = arg.find('=');
		if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
			name = arg.substr(0, equals);
			inlineValue = arg.substr(equals + 1);
			hasInline = true;
		}
		// Takes the next argument whatever it looks like: "-C -q" makes "-q" the directory. Moving
		// i keeps the loop from reading it again.
		auto value = [&](std::string* out) {
			if (hasInline) {
				*out = inlineValue;
				return true;
			}
			if (i + 1 >= argc) {
				*error = text(TEXT_MISSING_VALUE, name);
				return false;
			}
			*out = argv[++i];
			return true;
		};
		std::string v;
		if (name == "-h" || name == "--help")
			options->help = true;
		else if (name == "-q" || name == "--quiet")
			options->quiet = true;
		else if (name == "--json")
			options->json = true;
		else if (name == "--here")
			options->placement = Placement::kHere;
		else if (name == "--smart")
			options->placement = Placement::kSmart;
		else if (name == "-C" || name == "--directory") {
			if (!value(&options->directory))
				return false;
		} else if (name == "--format") {
			if (!value(&options->format))
				return false;
		} else if (name == "--overwrite") {
			if (!value(&v))
				return false;
			if (!parse_overwrite(v, &options->overwrite)) {
				*error = text(TEXT_BAD_VALUE, v);
				return false;
			}
		} else if (name == "--password-file") {
			if (!value(&options->passwordFile))
				return false;
		} else if (name == "--password-fd") {
			if (!value(&v))
				return false;
			if (!parse_fd(v, &options->passwordFd)) {
				*error = text(TEXT_BAD_VALUE, v);
				return false;
			}
		} else {
			*error = text(TEXT_UNKNOWN_OPTION, arg);
			return false;
		}
	}
	// A missing command isn't an error here; command is then empty.
	return true;
}

} // namespace cli
