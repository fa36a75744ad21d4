// Every seed and every input the fuzzer ever broke us with, kept as samples.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "UnflattenCheck.h"

namespace
{

std::vector<std::string> samples_in(const std::string& folder)
{
	std::vector<std::string> paths;
	// A folder that cannot be opened gives an empty list and no error, which is why the test below
	// asks for a minimum number of seeds.
	DIR* dir = opendir(folder.c_str());
	if (dir == NULL)
		return paths;
	while (dirent* entry = readdir(dir)) {
		// Leaves out "." and ".." as well as hidden files.
		if (entry->d_name[0] != '.')
			paths.push_back(folder + "/" + entry->d_name);
	}
	closedir(dir);
	return paths;
}

std::string read_file(const std::string& path)
{
	std::string bytes;
	FILE* file = fopen(path.c_str(), "rb");
	// A file that cannot be opened reads as empty.
	if (file == NULL)
		return bytes;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes.append(buffer, n);
	fclose(file);
	return bytes;
}

TEST(FuzzSamples, SeedsUnflattenAndCrashesStayHarmless)
{
	std::vector<std::string> seeds = samples_in(VA_FUZZ_SAMPLES "/corpus");
	// Without this floor a missing or misplaced corpus would pass, because the loop would have no
	// rounds.
	ASSERT_GE(seeds.size(), 9u);
	for (const std::string& path : seeds) {
		std::string bytes = read_file(path);
		SCOPED_TRACE(path);
		BMessage message;
		// Seeds must be valid messages. The crash samples below go through check_unflatten()
		// alone, so they may be refused as long as that check holds.
		EXPECT_EQ(message.Unflatten(bytes.data(), bytes.size()), B_OK);
		EXPECT_TRUE(fuzzcheck::check_unflatten(reinterpret_cast<const uint8_t*>(bytes.data()),
		                                       bytes.size()));
	}
	for (const std::string& path : samples_in(VA_FUZZ_SAMPLES "/crashes")) {
		std::string bytes = read_file(path);
		SCOPED_TRACE(path);
		EXPECT_TRUE(fuzzcheck::check_unflatten(reinterpret_cast<const uint8_t*>(bytes.data()),
		                                       bytes.size()));
	}
}

} // namespace
