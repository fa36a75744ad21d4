// vintoro list: the window's shown columns, aligned, or one JSON object a line.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ArchiveSession.h"
#include "CliTexts.h"
#include "Commands.h"
#include "EntryText.h"
#include "PasswordSource.h"

namespace cli
{

namespace
{

size_t width_of(const std::string& s)
{
	size_t cols = 0;
	for (size_t i = 0; i < s.size();) {
		unsigned char c = s[i];
		// The lead byte gives the character's length, and three bytes or more count as two
		// columns: "é" (two bytes) takes one, "日" (three bytes) takes two.
		size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
		cols += n >= 3 ? 2 : 1;
		i += n;
	}
	return cols;
}

std::string padded(const std::string& s, size_t width, bool right)
{
	// A text already wider than width gets no fill; without the test the unsigned subtraction
	// would wrap to a huge count.
	size_t have = width_of(s);
	std::string fill(have < width ? width - have : 0, ' ');
	return right ? fill + s : s + fill;
}

std::string size_text(int64 size)
{
	// A negative size means unknown. The table shows "-" for it, where print_json writes null.
	return size < 0 ? std::string("-") : std::to_string(size);
}

void print_json(const TIndividualInfo& info)
{
	// Names and paths go through json_string, which escapes line breaks, so each object stays on
	// one line whatever an entry is called.
	std::string line = "{\"name\":" + json_string(leaf_name(info.mPath));
	line += ",\"path\":" + json_string(info.mPath);
	line += ",\"size\":" + (info.mSize < 0 ? std::string("null") : std::to_string(info.mSize));
	line += ",\"packed_size\":" + (info.mCompressedSize < 0 ? std::string("null")
	                                                        : std::to_string(info.mCompressedSize));
	// An empty result means the time is unknown, and becomes null rather than an empty string.
	std::string time = iso_time(info.mModificationTime);
	line += ",\"time\":" + (time.empty() ? std::string("null") : json_string(time));
	line += ",\"method\":" + json_string(info.mMethod);
	line += ",\"type\":" + json_string(entry_type(info));
	line += std::string(",\"encrypted\":") + (is_encrypted(info) ? "true" : "false") + "}\n";
	fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace

int run_list(const Options& options, TNorpaProgress* progress)
{
	if (options.arguments.size() != 1) {
		fprintf(stderr, "%s\n", text(TEXT_NO_ARCHIVE_GIVEN).c_str());
		return kExitFailed;
	}
	InstalledArchivers installed;
	const std::vector<TNorpaArchiver*>& archivers = installed.List();
	if (archivers.empty()) {
		fprintf(stderr, "%s\n", text(TEXT_NO_ADDONS).c_str());
		return kExitFailed;
	}
	PasswordSource passwords(options.passwordFile, options.passwordFd);
	// Listing writes no files, so the session gets no overwrite policy.
	ArchiveSession session(archivers, progress, &passwords, NULL);
	if (!session.Open(options.arguments[0]))
		return kExitFailed;
	std::vector<TIndividualInfo> entries;
	bool listed = session.List(&entries);
	// A listing that broke off after some entries is still printed, and the exit code at the end
	// tells of the failure. An archive that lists well but holds nothing passes too, and the table
	// then has only its header.
	if (!listed && entries.empty())
		return kExitFailed;

	if (options.json) {
		for (const TIndividualInfo& info : entries)
			print_json(info);
	} else {
		struct Row {
			std::string name, size, time, method, path;
		};
		std::vector<Row> rows;
		rows.reserve(entries.size() + 1);
		// The header is a row like the others, so its titles count towards the column widths.
		rows.push_back({text(TEXT_COLUMN_NAME), text(TEXT_COLUMN_SIZE), text(TEXT_COLUMN_TIME),
		                text(TEXT_COLUMN_METHOD), text(TEXT_COLUMN_PATH)});
		for (const TIndividualInfo& info : entries)
			rows.push_back({leaf_name(info.mPath), size_text(info.mSize),
			                wall_time(info.mModificationTime), info.mMethod, info.mPath});
		// Four widths serve five columns: the path comes last and needs no padding.
		size_t w[4] = {};
		for (const Row& row : rows) {
			w[0] = std::max(w[0], width_of(row.name));
			w[1] = std::max(w[1], width_of(row.size));
			w[2] = std::max(w[2], width_of(row.time));
			w[3] = std::max(w[3], width_of(row.method));
		}
		for (const Row& row : rows) {
			// Sizes are aligned to the right so that their digits line up; the other padded
			// columns are filled on the right.
			std::string line = padded(row.name, w[0], false) + "  " + padded(row.size, w[1], true) +
			                   "  " + padded(row.time, w[2], false) + "  " +
			                   padded(row.method, w[3], false) + "  " + row.path + "\n";
			fwrite(line.data(), 1, line.size(), stdout);
		}
	}
	fflush(stdout);
	return listed ? kExitDone : kExitFailed;
}

} // namespace cli
