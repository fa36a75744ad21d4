// Seeds for the answer fuzzer: well-formed answers of a listing, of an extraction (with a
// question about an existing file) and of a test (with what it found).
#include <cstdio>
#include <string>

#include "WorkerProtocol.h"

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	norpa::Listing listing;
	for (const char* name : {"docs/", "docs/日本語.txt", "link"}) {
		norpa::Entry e;
		e.name = e.key = name;
		e.method = "Deflate";
		e.size = 1234;
		e.hasMtime = true;
		listing.entries.push_back(e);
	}
	listing.entries.back().type = norpa::EntryType::Symlink;
	listing.entries.back().link = "docs";
	listing.nameCharset = "CP932";
	std::string list, extract;
	norpa::worker::AppendListingInfo(&list, norpa::Listing(), listing.entries.size());
	for (const norpa::Entry& e : listing.entries)
		norpa::worker::AppendEntry(&list, e);
	norpa::worker::AppendListingInfo(&list, listing, listing.entries.size());
	norpa::worker::AppendResult(&list, {B_OK, "", ""});
	// An extraction that asked about an existing file first.
	norpa::OverwriteQuestion question;
	question.entry = "./docs/日本語.txt";
	question.target = "docs/日本語.txt";
	question.entrySize = 1234;
	question.hasEntryTime = true;
	question.entryTime = 1577934245;
	question.fileSize = 9;
	question.fileTimeNs = 1600000000000000000;
	norpa::worker::AppendQuestion(&extract, question);
	norpa::worker::AppendResult(&extract, {B_BAD_DATA, "\"a\": damaged", "no Landlock"});
	std::string test;
	norpa::TestReport report;
	report.tested = 3;
	report.damagedCount = 2;
	report.damaged = {{"docs/日本語.txt", "damaged or truncated data"}, {"", "damaged archive"}};
	norpa::worker::AppendTestReport(&test, report);
	norpa::worker::AppendResult(&test, {B_OK, "", ""});
	for (auto [name, bytes] : {std::pair{"list", list}, std::pair{"extract", extract},
	                           std::pair{"test", test}}) {
		std::string path = std::string(argv[1]) + "/" + name;
		FILE* f = fopen(path.c_str(), "wb");
		if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
			return 1;
		fclose(f);
	}
	return 0;
}
