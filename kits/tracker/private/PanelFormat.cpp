/*
 * Turns sizes and dates into list texts and typed paths into absolute ones. The path work is
 * purely textual apart from finding the home folder, so links in a path are not resolved.
 */
#include "PanelFormat.h"

#include <stdio.h>
#include <string.h>
#include <vector>

#include <FindDirectory.h>
#include <Path.h>

namespace BPrivate
{

std::string format_size(off_t size)
{
	char text[64];
	if (size < 1024) {
		snprintf(text, sizeof(text), "%lld %s", (long long)size, size == 1 ? "byte" : "bytes");
		return text;
	}
	static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
	double value = double(size) / 1024;
	size_t unit = 0;
	// 12582912 bytes come in as 12288, then 12, giving "12.0 MiB". The test on unit keeps the
	// index inside kUnits.
	while (value >= 1024 && unit + 1 < sizeof(kUnits) / sizeof(kUnits[0])) {
		value /= 1024;
		unit++;
	}
	snprintf(text, sizeof(text), "%.1f %s", value, kUnits[unit]);
	return text;
}

std::string format_date(time_t when)
{
	struct tm local;
	if (localtime_r(&when, &local) == NULL)
		return std::string();
	char text[64];
	strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
	return text;
}

std::string absolute_typed_path(const char* typed, const char* base)
{
	if (typed == NULL || typed[0] == '\0')
		return std::string();
	std::string path;
	// "~x" is an ordinary name and is taken inside base.
	if (typed[0] == '~' && (typed[1] == '\0' || typed[1] == '/')) {
		BPath home;
		if (find_directory(B_USER_DIRECTORY, &home) == B_OK)
			path = home.Path();
		path += typed + 1;
	} else if (typed[0] == '/')
		path = typed;
	else
		path = std::string(base != NULL ? base : "") + "/" + typed;

	// Folded by hand: the folders named need not exist.
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		std::string part = path.substr(start, end - start);
		// "../c" in "/a/b" drops "b" and gives "/a/c". At the root there is nothing to drop, so
		// "/../a" gives "/a".
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".")
			parts.push_back(part);
		start = end + 1;
	}
	std::string folded;
	for (const std::string& part : parts)
		folded += "/" + part;
	return folded.empty() ? "/" : folded;
}

} // namespace BPrivate
