// Archives from other systems, names stored in their legacy charsets with no UTF-8 flag:
// listed and extracted under the names their makers saw.
#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>

#include <map>
#include <set>

#include "Archive.h"
#include "NameCharset.h"
#include "Names.h"
#include "Samples.h"

using namespace norpa;

namespace
{

std::string Encode(const std::string& utf8, const char* charset)
{
	iconv_t cd = iconv_open(charset, "UTF-8");
	EXPECT_NE(cd, (iconv_t)-1) << charset;
	std::string out(utf8.size() * 4 + 8, '\0');
	char* in = const_cast<char*>(utf8.data());
	size_t inLeft = utf8.size(), outLeft = out.size();
	char* o = out.data();
	EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), (size_t)-1) << utf8 << " in " << charset;
	iconv_close(cd);
	out.resize(o - out.data());
	return out;
}

const std::vector<std::string> kRussian = {"Документы/Отчёт за 2023 год.doc",
                                           "Документы/Письмо директору.txt",
                                           "Фотографии/Лето на даче.jpg"};
const std::vector<std::string> kWestern = {"Café crème.txt", "Größe und Maße.doc",
                                           "Résumé/Élève année.pdf"};
const std::vector<std::string> kJapanese = {"表だよ/一覧表.txt", "日本語のファイル名.txt",
                                            "写真/夏休み.jpg"};
const std::vector<std::string> kSimplified = {"文件夹/中文文件名.txt", "报告/年度总结.doc",
                                              "照片/夏天.jpg"};
const std::vector<std::string> kTraditional = {"資料夾/中文檔案名稱.txt", "報告/年度總結.doc",
                                               "照片/夏天.jpg"};

struct NameCase {
	const char* container; // "zip" (no UTF-8 flag, made on DOS/Windows) or "cpio" (newc)
	const char* written;   // the charset the maker's system wrote
	const std::vector<std::string>* names;
	const char* chosen; // what the detector settles on (iconv's name)
};

class LegacyNames : public ::testing::TestWithParam<NameCase>
{
protected:
	void SetUp() override
	{
		// The table's choices are the detector's alone: a locale without a language.
		setenv("LC_ALL", "C.UTF-8", 1);
	}
	void TearDown() override { unsetenv("LC_ALL"); }
};

std::map<std::string, std::string> ExpectedTree(const std::vector<std::string>& names)
{
	std::map<std::string, std::string> tree;
	for (const std::string& name : names) {
		for (size_t slash = name.find('/'); slash != std::string::npos;
		     slash = name.find('/', slash + 1))
			tree[name.substr(0, slash)] = "D";
		tree[name] = "F data of " + name;
	}
	return tree;
}

TEST_P(LegacyNames, ListAndExtractUnderTheirOwnNames)
{
	const NameCase& c = GetParam();
	samples::TempDir dir;
	std::string archive = dir / (std::string("sample.") + c.container);
	if (std::string(c.container) == "zip-tool")
		archive += ".zip";
	std::set<std::string> folders;
	std::string container = c.container;
	if (container == "zip-tool" || container == "cpio-tool") {
		std::string tree = dir / "tree";
		samples::MakeDirs(tree);
		for (const std::string& name : *c.names) {
			size_t slash = name.rfind('/');
			if (slash != std::string::npos && folders.insert(name.substr(0, slash)).second)
				samples::MakeDirs(tree + "/" + Encode(name.substr(0, slash), c.written));
			samples::WriteFile(tree + "/" + Encode(name, c.written), "data of " + name);
		}
		if (container == "zip-tool")
			ASSERT_EQ(samples::Run({"zip", "-q", "-r", archive, "."}, tree), 0);
		else
			ASSERT_EQ(
			    samples::Run(
			        {"sh", "-c", "find . -mindepth 1 | cpio -o -H newc --quiet > \"$0\"", archive},
			        tree),
			    0);
	} else if (container == "zip") {
		std::vector<samples::ZipMember> members;
		for (const std::string& name : *c.names) {
			size_t slash = name.rfind('/');
			if (slash != std::string::npos && folders.insert(name.substr(0, slash)).second)
				members.push_back({Encode(name.substr(0, slash + 1), c.written), "", ""});
			members.push_back({Encode(name, c.written), "", "data of " + name, true});
		}
		samples::MakeZip(archive, members);
	} else {
		std::vector<samples::CpioMember> members;
		for (const std::string& name : *c.names) {
			size_t slash = name.rfind('/');
			if (slash != std::string::npos && folders.insert(name.substr(0, slash)).second)
				members.push_back({Encode(name.substr(0, slash), c.written), "", true});
			members.push_back({Encode(name, c.written), "data of " + name, false});
		}
		samples::MakeCpio(archive, members);
	}

	Archive a(Format::Any);
	a.SetPath(archive);
	const Listing* listing;
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	std::set<std::string> listed, expected(c.names->begin(), c.names->end());
	expected.insert(folders.begin(), folders.end());
	for (const Entry& e : listing->entries)
		listed.insert(e.name);
	EXPECT_EQ(listed, expected) << "chosen: " << listing->nameCharset;
	EXPECT_EQ(listing->nameCharset, c.chosen);

	// Straight from the file, with no listing before, as well as after one.
	for (bool listedFirst : {false, true}) {
		std::string out = dir / (listedFirst ? "after" : "fresh");
		samples::MakeDirs(out);
		Archive b(Format::Any);
		b.SetPath(archive);
		if (listedFirst)
			b.List(&listing);
		ASSERT_EQ(b.ExtractAll(out.c_str(), false), B_OK) << b.LastError();
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), ExpectedTree(*c.names)), "");
	}
}

INSTANTIATE_TEST_SUITE_P(Table, LegacyNames,
                         ::testing::Values(NameCase{"zip", "CP866", &kRussian, "CP866"},
                                           NameCase{"cpio", "KOI8-R", &kRussian, "KOI8-R"},
                                           NameCase{"cpio", "CP1251", &kRussian, "CP1251"},
                                           NameCase{"zip", "CP437", &kWestern, "CP437"},
                                           NameCase{"zip", "CP1252", &kWestern, "CP1252"},
                                           NameCase{"cpio", "CP1252", &kWestern, "CP1252"},
                                           NameCase{"zip", "CP932", &kJapanese, "CP932"},
                                           NameCase{"cpio", "CP932", &kJapanese, "CP932"},
                                           NameCase{"cpio", "EUC-JP", &kJapanese, "EUC-JP-MS"},
                                           NameCase{"zip", "CP936", &kSimplified, "GB18030"},
                                           NameCase{"cpio", "GBK", &kSimplified, "GB18030"},
                                           NameCase{"zip", "CP950", &kTraditional, "CP950"},
                                           NameCase{"cpio", "BIG5", &kTraditional, "CP950"},
                                           NameCase{"zip-tool", "KOI8-R", &kRussian, "KOI8-R"},
                                           NameCase{"cpio-tool", "CP1252", &kWestern, "CP1252"},
                                           NameCase{"zip-tool", "EUC-JP", &kJapanese, "EUC-JP-MS"},
                                           NameCase{"cpio-tool", "GBK", &kSimplified, "GB18030"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
	                         std::string name =
	                             std::string(info.param.container) + "_" + info.param.written;
	                         for (char& ch : name)
		                         if (!isalnum((unsigned char)ch))
			                         ch = '_';
	                         return name;
                         });

TEST(NameCharset, ChoosesOverAllNamesWithTheLocaleAsHint)
{
	// One short name is too little for the detector; the Japanese locale tips it.
	std::vector<std::string> one = {Encode("写真.jpg", "CP932")};
	EXPECT_EQ(ChooseNameCharset(one, "ja_JP.UTF-8"), "CP932");
	EXPECT_EQ(DecodeNameIn(one[0], ChooseNameCharset(one, "ja_JP.UTF-8")), "写真.jpg");
	// Where unsure: the locale's charsets, else Shift_JIS when every name holds in it, else
	// CP437. "Maße" in CP437 is also two Shift_JIS characters.
	std::vector<std::string> western = {"Ma\xE1"
	                                    "e.doc"};
	EXPECT_EQ(ChooseNameCharset(western, "C"), "CP932");
	EXPECT_EQ(ChooseNameCharset(western, "de_DE.UTF-8"), "CP437");
	EXPECT_EQ(DecodeNameIn(western[0], "CP437"), "Maße.doc");
	std::vector<std::string> notJapanese = {"a\xE1.txt"};
	EXPECT_EQ(ChooseNameCharset(notJapanese, "C"), "CP437");
	// A Latin-1 answer for letters where CP437 has them is not believed; a dash among
	// CP1252 accents is.
	std::vector<std::string> oem = {Encode("Café crème.txt", "CP437"),
	                                Encode("Résumé.pdf", "CP437")};
	EXPECT_EQ(ChooseNameCharset(oem, "de_DE.UTF-8"), "CP437");
	std::vector<std::string> ansi = {Encode("Größe – Maße.doc", "CP1252"),
	                                 Encode("Élève année.pdf", "CP1252")};
	EXPECT_EQ(ChooseNameCharset(ansi, "C"), "CP1252");
	// Nothing to decide when every name is UTF-8; such a name stays, whatever the charset.
	EXPECT_EQ(ChooseNameCharset({"plain.txt", "日本.txt"}, "ru_RU.UTF-8"), "");
	EXPECT_EQ(DecodeNameIn("日本.txt", "CP866"), "日本.txt");
	// A name the chosen charset does not hold falls back rather than failing.
	EXPECT_EQ(DecodeNameIn("caf\x82", "EUC-JP-MS"), "caf\xC3\xA9");
	EXPECT_TRUE(IsValidUtf8(DecodeNameIn("\x81\xFF\x80", "CP932")));
}

// The cabinet's own separator is "\"; one byte of "表" in Shift_JIS is "\" too.
TEST(CabNames, BackslashIsTheFolderSeparator)
{
	setenv("LC_ALL", "C.UTF-8", 1);
	samples::TempDir dir;
	std::string cab = dir / "names.cab";
	samples::MakeCabFiles(cab,
	                      {{Encode("表だよ\\一覧表.txt", "CP932"), "table"},
	                       {Encode("表だよ\\写真\\夏休み.jpg", "CP932"), "photo"},
	                       {Encode("説明.txt", "CP932"), "readme"}},
	                      false);
	Archive a(Format::Any);
	a.SetPath(cab);
	const Listing* listing;
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	std::set<std::string> listed;
	for (const Entry& e : listing->entries)
		listed.insert(e.key);
	EXPECT_EQ(listed,
	          (std::set<std::string>{"表だよ/一覧表.txt", "表だよ/写真/夏休み.jpg", "説明.txt"}));
	std::string out = dir / "out";
	samples::MakeDirs(out);
	ASSERT_EQ(a.ExtractAll(out.c_str(), false), B_OK) << a.LastError();
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), {{"表だよ", "D"},
	                                                     {"表だよ/一覧表.txt", "F table"},
	                                                     {"表だよ/写真", "D"},
	                                                     {"表だよ/写真/夏休み.jpg", "F photo"},
	                                                     {"説明.txt", "F readme"}}),
	          "");

	// Names flagged UTF-8, as gcab writes them.
	std::string utf8 = dir / "utf8.cab";
	samples::MakeCabFiles(utf8, {{"表だよ\\一覧表.txt", "table"}}, true);
	a.SetPath(utf8);
	ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
	ASSERT_EQ(listing->entries.size(), 1u);
	EXPECT_EQ(listing->entries[0].name, "表だよ/一覧表.txt");

	// A cabinet with folders by the real tool, against bsdtar.
	if (samples::Have("gcab")) {
		std::string tree = dir / "tree";
		samples::MakeDirs(tree + "/表だよ/写真");
		samples::WriteFile(tree + "/表だよ/一覧表.txt", "table");
		samples::WriteFile(tree + "/表だよ/写真/夏休み.jpg", "photo");
		std::string made = dir / "gcab.cab";
		ASSERT_EQ(
		    samples::Run({"gcab", "-c", made, "表だよ/一覧表.txt", "表だよ/写真/夏休み.jpg"}, tree),
		    0);
		a.SetPath(made);
		ASSERT_EQ(a.List(&listing), B_OK) << a.LastError();
		ASSERT_EQ(listing->entries.size(), 2u);
		EXPECT_EQ(listing->entries[1].name, "表だよ/写真/夏休み.jpg");
		std::string ours = dir / "gcab-ours", tool = dir / "gcab-tool";
		samples::MakeDirs(ours);
		samples::MakeDirs(tool);
		ASSERT_EQ(a.ExtractAll(ours.c_str(), false), B_OK) << a.LastError();
		ASSERT_EQ(samples::Run({"bsdtar", "-xf", made, "-C", tool}), 0);
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(ours), samples::ReadTree(tool)), "");
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(ours), samples::ReadTree(tree)), "");
	}
	unsetenv("LC_ALL");
}

TEST(CabNames, TraversalAfterTheMappingIsRefused)
{
	samples::TempDir dir;
	std::string cab = dir / "evil.cab";
	samples::MakeCabFiles(cab,
	                      {{"..\\escaped.txt", "x"},
	                       {"inside\\..\\..\\escaped2.txt", "x"},
	                       {"\\rooted.txt", "x"},
	                       {"C:\\drive.txt", "x"},
	                       {"c:drive-relative\\x.txt", "kept"},
	                       {"ok\\fine.txt", "fine"}},
	                      false);
	std::string out = dir / "a/b";
	samples::MakeDirs(out);
	Archive a(Format::Any);
	a.SetPath(cab);
	EXPECT_EQ(a.ExtractAll(out.c_str(), false), B_NOT_ALLOWED);
	for (const char* refused : {"escaped.txt", "escaped2.txt", "rooted.txt", "drive.txt"})
		EXPECT_NE(a.LastError().find(refused), std::string::npos) << a.LastError();
	EXPECT_EQ(
	    samples::TreeDiff(samples::ReadTree(dir / "a"), {{"b", "D"},
	                                                     {"b/c:drive-relative", "D"},
	                                                     {"b/c:drive-relative/x.txt", "F kept"},
	                                                     {"b/ok", "D"},
	                                                     {"b/ok/fine.txt", "F fine"}}),
	    "");
}

} // namespace
