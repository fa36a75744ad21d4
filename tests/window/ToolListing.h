// The real tools' own listing of an archive, in archive order, as the entry
// list should show it.
#ifndef TEST_WINDOW_TOOL_LISTING_H
#define TEST_WINDOW_TOOL_LISTING_H

#include <stdint.h>

#include <string>
#include <vector>

struct ToolEntry {
	std::string path;     // as the tool prints it
	int64_t size = -1;    // -1 when the tool gives none
	int64_t packed = -1;  // -1 when the tool gives none
	std::string modified; // "yyyy/mm/dd hh:nn:ss", local time
	std::string method;   // the tool's word for it
};

// kind: "zip" (zipinfo), "7z" (7z l -slt), "tar.xz" (tar -tv); empty on failure.
std::vector<ToolEntry> tool_listing(const std::string& kind, const std::string& archive);

#endif
