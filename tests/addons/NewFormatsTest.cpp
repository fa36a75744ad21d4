// rpm packages, legacy lzma streams and zstd streams led by a skippable frame, made by the
// real tools: known by their content, listed and extracted as bsdtar does.
#include <gtest/gtest.h>

#include <set>

#include "Archive.h"
#include "Samples.h"
#include "Sniff.h"

using namespace norpa;

namespace
{

std::set<std::string> ToolNames(const std::string& archive)
{
	std::string out;
	EXPECT_EQ(samples::Run({"bsdtar", "-tf", archive}, "", &out), 0) << archive;
	std::set<std::string> names;
	size_t start = 0;
	while (start < out.size()) {
		size_t end = out.find('\n', start);
		std::string n = out.substr(start, end - start);
		start = end == std::string::npos ? out.size() : end + 1;
		while (n.rfind("./", 0) == 0)
			n.erase(0, 2);
		while (!n.empty() && n.back() == '/')
			n.pop_back();
		if (!n.empty() && n != ".")
			names.insert(n);
	}
	return names;
}

struct FormatCase {
	const char* name;
	Kind kind;
	Kind inner;
	const char* method;
};

class NewFormats : public ::testing::TestWithParam<FormatCase>
{
};

// The sample tree in the kind the real tool makes; false when the tool is missing.
bool MakeSample(const std::string& kind, const samples::TempDir& dir, std::string* archive)
{
	samples::MakeSampleTree(dir / "tree", false);
	*archive = dir / ("sample." + kind);
	return samples::MakeToolArchive(kind, dir / "tree", *archive);
}

TEST_P(NewFormats, KnownByContentAndReadAsBsdtarDoes)
{
	const FormatCase& c = GetParam();
	samples::TempDir dir;
	std::string archive;
	if (!MakeSample(c.name, dir, &archive))
		GTEST_SKIP() << "no tool makes " << c.name;
	// Identify looks at the content only: the same bytes under a name that says nothing.
	std::string anonymous = dir / "anonymous";
	samples::WriteFile(anonymous, samples::ReadFile(archive));
	SniffResult sniff = SniffFile(anonymous.c_str());
	EXPECT_EQ(sniff.outer, c.kind);
	EXPECT_EQ(sniff.inner, c.inner);
	EXPECT_TRUE(Archive::Recognises(Format::Any, sniff));

	Archive a(Format::Any);
	a.SetPath(archive);
	const Listing* listing;
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	std::set<std::string> ours;
	for (const Entry& e : listing->entries) {
		ours.insert(e.name);
		EXPECT_EQ(e.method, c.method) << e.name;
	}
	std::string mine = dir / "ours", tool = dir / "tool";
	samples::MakeDirs(mine);
	samples::MakeDirs(tool);
	ASSERT_EQ(a.ExtractAll(mine.c_str(), false), B_OK) << a.LastError();
	if (c.inner == Kind::Unknown && c.kind != Kind::Rpm) {
		// One compressed file, which bsdtar does not list: its tool decodes it instead.
		EXPECT_EQ(ours, std::set<std::string>{"sample"});
		std::string plain;
		ASSERT_EQ(samples::Run({"lzma", "-dc", archive}, "", &plain), 0);
		samples::WriteFile(tool + "/sample", plain);
	} else {
		EXPECT_EQ(ours, ToolNames(archive));
		ASSERT_EQ(samples::Run({"bsdtar", "-xf", archive, "-C", tool}), 0);
	}
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(mine), samples::ReadTree(tool)), "");
	EXPECT_FALSE(samples::ReadTree(mine).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tools, NewFormats,
    ::testing::Values(FormatCase{"tlz", Kind::Lzma, Kind::Tar, "LZMA"},
                      FormatCase{"lzma", Kind::Lzma, Kind::Unknown, "LZMA"},
                      FormatCase{"pzstd", Kind::Zstd, Kind::Tar, "Zstandard"},
                      FormatCase{"rpm-gz", Kind::Rpm, Kind::Unknown, "Deflate"},
                      FormatCase{"rpm-xz", Kind::Rpm, Kind::Unknown, "LZMA2"},
                      FormatCase{"rpm-zstd", Kind::Rpm, Kind::Unknown, "Zstandard"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
	    std::string name = info.param.name;
	    for (char& ch : name)
		    if (!isalnum((unsigned char)ch))
			    ch = '_';
	    return name;
    });

// A damaged lzma stream fails and leaves nothing; a file that merely starts like an lzma
// header is not taken for one.
TEST(NewFormats, DamagedLzmaFailsAndLookAlikesAreNotLzma)
{
	samples::TempDir dir;
	std::string archive;
	if (!MakeSample("tlz", dir, &archive))
		GTEST_SKIP() << "no lzma tool";
	std::string data = samples::ReadFile(archive);
	data.resize(data.size() / 2);
	std::string cut = dir / "cut.tlz";
	samples::WriteFile(cut, data);
	std::string out = dir / "out";
	samples::MakeDirs(out);
	Archive a(Format::Any);
	a.SetPath(cut);
	EXPECT_NE(a.ExtractAll(out.c_str(), false), B_OK);
	EXPECT_TRUE(samples::ReadTree(out).empty());

	std::string fake("\x5D\x00\x00\x80\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 14);
	fake += std::string(200, '\xA5');
	std::string path = dir / "fake";
	samples::WriteFile(path, fake);
	EXPECT_EQ(SniffFile(path.c_str()).outer, Kind::Unknown);
}

} // namespace
