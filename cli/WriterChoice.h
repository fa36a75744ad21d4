// Which installed add-on writes a new archive: the one named by --format, else the one whose
// format's suffixes end the archive's name.
#ifndef CLI_WRITER_CHOICE_H
#define CLI_WRITER_CHOICE_H

#include <string>
#include <vector>

class TNorpaArchiver;

namespace cli
{

struct WriterChoice {
	TNorpaArchiver* archiver = nullptr;
	std::string name;                    // the format's own name ("ZIP", "7z", ...)
	std::vector<std::string> extensions; // its suffixes, the usual one first
};

// Every format the archivers write, in load order.
std::vector<WriterChoice> writable_formats(const std::vector<TNorpaArchiver*>& archivers);

// format (a format's name or one of its suffixes, any case) when given, else the longest
// suffix that ends target; of formats that share it the plainest (shortest-named, so plain
// before encrypting) wins. False when none does.
bool choose_writer(const std::vector<TNorpaArchiver*>& archivers, const std::string& target,
                   const std::string& format, WriterChoice* choice);

} // namespace cli

#endif
