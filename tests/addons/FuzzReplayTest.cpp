// The archive fuzzers' seeds and every input they ever broke us with, replayed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "ArchiveCheck.h"
#include "Samples.h"

namespace
{

// Reads sample files into memory and passes the same bytes to five checks in turn. The seeds are
// listed and counted before the crash inputs join them, so the count covers the seeds alone. A
// failed check doesn't end the loop, and the trace names the file it failed on.
std::vector<std::string> SamplesIn(const std::string& folder)
{
	std::vector<std::string> paths;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return paths;
	while (dirent* entry = readdir(dir))
		if (entry->d_name[0] != '.')
			paths.push_back(folder + "/" + entry->d_name);
	closedir(dir);
	return paths;
}

} // namespace

TEST(ArchiveFuzzSamples, SeedsAndFindsStayHarmless)
{
	std::vector<std::string> seeds = SamplesIn(NORPA_FUZZ_SAMPLES "/seeds");
	// A folder that cannot be opened gives an empty list, so without this minimum a wrong samples
	// path would pass.
	ASSERT_GE(seeds.size(), 10u);
	std::vector<std::string> all = seeds;
	for (const std::string& p : SamplesIn(NORPA_FUZZ_SAMPLES "/crashes"))
		all.push_back(p);
	for (const std::string& path : all) {
		SCOPED_TRACE(path);
		std::string bytes = samples::ReadFile(path);
		auto data = reinterpret_cast<const uint8_t*>(bytes.data());
		EXPECT_TRUE(archivecheck::CheckZipDirectory(data, bytes.size()));
		EXPECT_TRUE(archivecheck::CheckSniff(data, bytes.size()));
		EXPECT_TRUE(archivecheck::CheckListAndExtract(data, bytes.size()));
		EXPECT_TRUE(archivecheck::CheckReply(data, bytes.size()));
		EXPECT_TRUE(archivecheck::CheckSevenZipAes(data, bytes.size()));
	}
}
