/*
 * Runs zipinfo, 7z or tar on an archive and turns the printed text into ToolEntry records in the
 * order of the output. tool_listing picks the parser by kind; each parser starts its tool through
 * samples::Run, splits the output with lines_of and returns an empty list when the tool fails. The
 * zip and tar parsers match a whole line per entry and skip lines that do not fit, while the 7z
 * parser gathers one entry over several lines. Times end up in one common form, so listings can be
 * compared whatever the tool.
 */
#include "ToolListing.h"

#include <time.h>

#include <regex>
#include <sstream>

#include "Samples.h"

namespace
{

// A newline at the end of the text adds no empty last line, but empty lines in between are kept.
std::vector<std::string> lines_of(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::vector<ToolEntry> zipinfo_listing(const std::string& archive)
{
	std::string out;
	if (samples::Run({"zipinfo", "-l", "-T", archive}, "", &out) != 0)
		return {};
	// -rw-r--r--  3.0 unx   6 t-   6 stor 20261223.224238 a.txt
	static const std::regex row(R"(^\S{10}\s+\S+\s+\S+\s+(\d+)\s+\S+\s+(\d+)\s+(\S+)\s+)"
	                            R"((\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)(\d\d) (.*)$)");
	std::vector<ToolEntry> entries;
	for (const std::string& line : lines_of(out)) {
		std::smatch m;
		if (!std::regex_match(line, m, row))
			continue;
		// The sample row above gives size 6, packed 6, method "stor", time "2026/12/23 22:42:38"
		// and path "a.txt". The pattern takes exactly one space before the path, so a name that
		// begins with spaces keeps them.
		ToolEntry e;
		e.size = std::stoll(m[1]);
		e.packed = std::stoll(m[2]);
		e.method = m[3];
		e.modified = m[4].str() + "/" + m[5].str() + "/" + m[6].str() + " " + m[7].str() + ":" +
		             m[8].str() + ":" + m[9].str();
		e.path = m[10];
		entries.push_back(e);
	}
	return entries;
}

// "yyyy-mm-dd hh:mm:ss..." in UTC as "yyyy/mm/dd hh:mm:ss" in the local zone of that moment.
std::string local_from_utc(const std::string& utc)
{
	// strptime sets only the fields it parses, so the others must start at zero. It stops after
	// the seconds, and a fraction behind them is ignored.
	struct tm fields = {};
	if (strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &fields) == nullptr)
		return "";
	// timegm reads the fields as UTC, and localtime_r then applies the offset in force at that
	// moment: 12:00:00 in a zone two hours ahead becomes 14:00:00.
	time_t when = timegm(&fields);
	struct tm local;
	localtime_r(&when, &local);
	char text[32];
	strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &local);
	return text;
}

std::vector<ToolEntry> sevenzip_listing(const std::string& archive)
{
	std::string out;
	// In UTC: p7zip shifts every time by the offset of today, summer time or not.
	if (samples::Run({"env", "TZ=UTC", "7z", "l", "-slt", archive}, "", &out) != 0)
		return {};
	// "Packed Size" is a solid block's, given on its first entry: no entry has one of its own.
	std::vector<ToolEntry> entries;
	// The lines before the dashes describe the archive itself and have a "Path" of their own,
	// which must not become an entry.
	bool inEntries = false;
	ToolEntry e;
	// True while e holds an entry not yet stored. No line marks an entry's end, so the next "Path"
	// or the end of the output stores it.
	bool open = false;
	// The key must stand at the start of the line, so "Size" does not match "Packed Size = 6". v
	// is set only on a match.
	auto value = [](const std::string& line, const char* key, std::string* v) {
		std::string prefix = std::string(key) + " = ";
		if (line.compare(0, prefix.size(), prefix) != 0)
			return false;
		*v = line.substr(prefix.size());
		return true;
	};
	for (const std::string& line : lines_of(out)) {
		if (line == "----------") {
			inEntries = true;
			continue;
		}
		if (!inEntries)
			continue;
		std::string v;
		if (value(line, "Path", &v)) {
			if (open)
				entries.push_back(e);
			e = ToolEntry();
			e.path = v;
			open = true;
		} else if (value(line, "Size", &v)) {
			// The tool may leave the value blank, and stoll throws on an empty string.
			e.size = v.empty() ? -1 : std::stoll(v);
		} else if (value(line, "Attributes", &v)) {
			// Folders are marked here; the other tools end their names with "/".
			if (!v.empty() && v[0] == 'D')
				e.path += "/";
		} else if (value(line, "Modified", &v) && v.size() >= 19) {
			// A full time such as "2026-12-23 22:42:38" has 19 characters; anything shorter leaves
			// the field empty.
			e.modified = local_from_utc(v);
		} else if (value(line, "Method", &v)) {
			e.method = v;
		}
	}
	if (open)
		entries.push_back(e);
	return entries;
}

std::vector<ToolEntry> tar_listing(const std::string& archive)
{
	std::string out;
	if (samples::Run({"tar", "-tv", "--full-time", "--quoting-style=literal", "-f", archive}, "",
	                 &out) != 0)
		return {};
	std::string filters;
	samples::Run({"xz", "-lvv", archive}, "", &filters);
	// The compression covers the whole tar stream, so one method serves for all entries. It stays
	// empty when xz reports no such filter.
	std::string method = filters.find("--lzma2") != std::string::npos ? "lzma2" : "";
	// -rw-r--r-- root/root   6 2026-12-23 22:42:38 a.txt
	static const std::regex row(
	    R"(^(\S)\S{9}\s+\S+\s+(\d+)\s+(\d{4})-(\d\d)-(\d\d) (\d\d:\d\d:\d\d) (.*)$)");
	std::vector<ToolEntry> entries;
	for (const std::string& line : lines_of(out)) {
		std::smatch m;
		if (!std::regex_match(line, m, row))
			continue;
		ToolEntry e;
		e.size = std::stoll(m[2]);
		e.modified = m[3].str() + "/" + m[4].str() + "/" + m[5].str() + " " + m[6].str();
		e.path = m[7];
		// tar prints a link as "name -> target", so "link -> a.txt" becomes "link". Other kinds of
		// entry keep an arrow that is part of their name.
		if (m[1] == "l") {
			size_t arrow = e.path.find(" -> ");
			if (arrow != std::string::npos)
				e.path.resize(arrow);
		}
		e.method = method;
		entries.push_back(e);
	}
	return entries;
}

} // namespace

std::vector<ToolEntry> tool_listing(const std::string& kind, const std::string& archive)
{
	if (kind == "zip")
		return zipinfo_listing(archive);
	if (kind == "7z")
		return sevenzip_listing(archive);
	if (kind == "tar.xz")
		return tar_listing(archive);
	// An unknown kind gives the same empty list as a failed tool.
	return {};
}
