// Archives from other systems, names stored in their legacy charsets with no UTF-8 flag:
// listed and extracted under the names their makers saw.
#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>
#include <string.h>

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
// Few and short names, as real archives often have.
const std::vector<std::string> kAnsi = {"Café.txt", "Größe/Übersicht.txt", "façade.txt"};
const std::vector<std::string> kOem = {"señor.txt", "Ägypten/Öl.txt", "¥and£.txt"};
const std::vector<std::string> kOemLetters = {"señor.txt", "Ägypten/Öl.txt"}; // Shift_JIS too
const std::vector<std::string> kGreeting = {"ПРИВЕТ", "привет"};
const std::vector<std::string> kShout = {"ПРИВЕТ"};
const std::vector<std::string> kGreetingUtf8 = {"привет"};
const std::vector<std::string> kKanji = {"漢字.txt", "表.txt"};

struct NameCase {
	// "zip" (no UTF-8 flag, made on DOS/Windows) or "cpio" (newc) by the generator;
	// "zip-tool" (Info-ZIP, made on Unix), "zip-nodirs" (the same without folder entries),
	// "zip-dos" (Info-ZIP, its host made MS-DOS), "tar-pax" (GNU tar), "bsdtar-pax" or
	// "cpio-tool" (GNU cpio) from files whose names are the written charset's bytes
	const char* container;
	const char* written; // the charset the maker's system wrote
	const std::vector<std::string>* names;
	const char* chosen;                             // what is settled on (iconv's name)
	const std::vector<std::string>* utf8 = nullptr; // more names, written in UTF-8
	const char* tag = "";                           // tells rows of one container and charset apart
	bool localeDecides = false; // so few letters that a CJK locale reads them its own way
};

// What a zip made on DOS or Windows has: every entry's "version made by" is MS-DOS 2.0.
void MakeMadeOnDos(const std::string& zip)
{
	std::string z = samples::ReadFile(zip);
	ASSERT_GE(z.size(), 22u);
	size_t end = z.size() - 22;
	ASSERT_EQ(z.compare(end, 4, "PK\x05\x06"), 0);
	auto le16 = [&z](size_t at) {
		return size_t((unsigned char)z[at] | ((unsigned char)z[at + 1] << 8));
	};
	size_t pos = le16(end + 16) | (le16(end + 18) << 16);
	for (size_t n = le16(end + 10); n > 0; n--) {
		ASSERT_EQ(z.compare(pos, 4, "PK\x01\x02"), 0);
		z[pos + 4] = 20;
		z[pos + 5] = 0;
		pos += 46 + le16(pos + 28) + le16(pos + 30) + le16(pos + 32);
	}
	samples::WriteFile(zip, z);
}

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
	std::string container = c.container;
	bool zipTool = container == "zip-tool" || container == "zip-dos" || container == "zip-nodirs";
	if (zipTool)
		archive += ".zip";
	std::set<std::string> folders;
	std::vector<std::string> all(c.names->begin(), c.names->end());
	if (c.utf8 != nullptr)
		all.insert(all.end(), c.utf8->begin(), c.utf8->end());
	bool tarTool = container == "tar-pax" || container == "bsdtar-pax";
	if (tarTool)
		archive += ".tar";
	if (zipTool || tarTool || container == "cpio-tool") {
		std::string tree = dir / "tree";
		samples::MakeDirs(tree);
		for (const std::string& name : *c.names) {
			size_t slash = name.rfind('/');
			if (slash != std::string::npos && folders.insert(name.substr(0, slash)).second)
				samples::MakeDirs(tree + "/" + Encode(name.substr(0, slash), c.written));
			samples::WriteFile(tree + "/" + Encode(name, c.written), "data of " + name);
		}
		if (c.utf8 != nullptr)
			for (const std::string& name : *c.utf8)
				samples::WriteFile(tree + "/" + name, "data of " + name);
		if (zipTool) {
			// -D: no entries of their own for folders, as many zips have.
			ASSERT_EQ(samples::Run(
			              {"zip", container == "zip-nodirs" ? "-qrD" : "-qr", archive, "."}, tree),
			          0);
			if (container == "zip-dos")
				MakeMadeOnDos(archive);
		} else if (container == "tar-pax")
			ASSERT_EQ(samples::Run({"tar", "--format=pax", "-cf", archive, "."}, tree), 0);
		else if (container == "bsdtar-pax") // says hdrcharset=BINARY of names not UTF-8
			ASSERT_EQ(samples::Run({"bsdtar", "--format=pax", "-cf", archive, "."}, tree), 0);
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
	std::set<std::string> listed, expected(all.begin(), all.end());
	if (container != "zip-nodirs")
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
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), ExpectedTree(all)), "");
	}
}

const NameCase kRows[] = {
    NameCase{"zip", "CP866", &kRussian, "CP866"},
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
    NameCase{"cpio-tool", "GBK", &kSimplified, "GB18030"},
    NameCase{"zip-tool", "CP866", &kRussian, "CP866"},
    NameCase{"zip-dos", "CP866", &kRussian, "CP866"},
    NameCase{"zip-tool", "CP932", &kJapanese, "CP932"},
    NameCase{"zip-dos", "CP932", &kJapanese, "CP932"},
    NameCase{"zip-tool", "GBK", &kSimplified, "GB18030"},
    NameCase{"zip-dos", "CP936", &kSimplified, "GB18030"},
    NameCase{"zip-tool", "CP1252", &kAnsi, "CP1252"},
    NameCase{"zip-dos", "CP437", &kOem, "CP437"},
    NameCase{"zip-tool", "CP437", &kOem, "CP437"},
    NameCase{"zip-nodirs", "CP1252", &kAnsi, "CP1252"},
    NameCase{"zip-nodirs", "CP437", &kOem, "CP437"},
    NameCase{"zip-dos", "CP437", &kOemLetters, "CP437", nullptr, "letters"},
    NameCase{"zip-nodirs", "CP437", &kOemLetters, "CP437", nullptr, "letters"},
    NameCase{"cpio-tool", "KOI8-R", &kGreeting, "KOI8-R"},
    NameCase{"zip-tool", "KOI8-R", &kGreeting, "KOI8-R", nullptr, "greeting"},
    NameCase{"zip-tool", "KOI8-R", &kShout, "KOI8-R", &kGreetingUtf8, "beside_utf8"},
    NameCase{"cpio-tool", "EUC-JP", &kKanji, "EUC-JP-MS", nullptr, "", true},
    NameCase{"tar-pax", "EUC-JP", &kJapanese, "EUC-JP-MS"},
    NameCase{"tar-pax", "CP1252", &kAnsi, "CP1252"},
    NameCase{"bsdtar-pax", "KOI8-R", &kGreeting, "KOI8-R"},
    NameCase{"bsdtar-pax", "GBK", &kSimplified, "GB18030"},
    NameCase{"bsdtar-pax", "EUC-JP", &kKanji, "EUC-JP-MS", nullptr, "", true},
};

INSTANTIATE_TEST_SUITE_P(Table, LegacyNames, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
	                         std::string name = std::string(info.param.container) + "_" +
	                                            info.param.written + (*info.param.tag ? "_" : "") +
	                                            info.param.tag;
	                         for (char& ch : name)
		                         if (!isalnum((unsigned char)ch))
			                         ch = '_';
	                         return name;
                         });

// The same names as the table's, judged as the listers judge them, for users whose locale
// has a language: what is right with none stays right.
TEST(NameCharset, TableHoldsInOtherLocales)
{
	for (const NameCase& c : kRows) {
		std::string container = c.container;
		std::vector<std::string> names;
		std::set<std::string> folders;
		for (const std::string& name : *c.names) {
			size_t slash = name.rfind('/');
			if (container != "zip-nodirs" && slash != std::string::npos &&
			    folders.insert(name.substr(0, slash)).second)
				names.push_back(Encode(name.substr(0, slash), c.written));
			names.push_back(Encode(name, c.written));
		}
		if (c.utf8 != nullptr)
			names.insert(names.end(), c.utf8->begin(), c.utf8->end());
		NameOrigin origin =
		    container == "zip" || container == "zip-dos" ? NameOrigin::Dos : NameOrigin::Unix;
		for (const char* locale : {"C.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8",
		                           "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8", "el_GR.UTF-8"}) {
			if (c.localeDecides && (strncmp(locale, "zh", 2) == 0 || strncmp(locale, "ko", 2) == 0))
				continue;
			EXPECT_EQ(ChooseNameCharset(names, locale, origin), c.chosen)
			    << c.container << " " << c.written << " " << c.tag << " in " << locale;
		}
	}
}

TEST(NameCharset, ChoosesOverAllNamesWithTheLocaleAsHint)
{
	// One short name is too little for the detector; the Japanese locale tips it.
	std::vector<std::string> one = {Encode("写真.jpg", "CP932")};
	EXPECT_EQ(ChooseNameCharset(one, "ja_JP.UTF-8"), "CP932");
	EXPECT_EQ(DecodeNameIn(one[0], ChooseNameCharset(one, "ja_JP.UTF-8")), "写真.jpg");
	// "Maße" in CP437 is also two Shift_JIS characters, but a kanji inside a Latin word is
	// unlikely; it is "Maáe" in CP1252 too, where a Unix host tips it.
	std::vector<std::string> western = {"Ma\xE1"
	                                    "e.doc"};
	EXPECT_EQ(ChooseNameCharset(western, "C"), "CP437");
	EXPECT_EQ(ChooseNameCharset(western, "C", NameOrigin::Dos), "CP437");
	EXPECT_EQ(ChooseNameCharset(western, "C", NameOrigin::Unix), "CP1252");
	EXPECT_EQ(ChooseNameCharset(western, "de_DE.UTF-8", NameOrigin::Unix), "CP437");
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
	// A lone KOI8-R word in capitals is also Hebrew letters in CP1255 (the detector's
	// answer); a UTF-8 Russian name beside it, or a Russian locale, says Cyrillic.
	std::vector<std::string> shout = {Encode("ПРИВЕТ", "KOI8-R")};
	EXPECT_EQ(ChooseNameCharset(shout, "C"), "CP1255");
	EXPECT_EQ(ChooseNameCharset(shout, "ru_RU.UTF-8"), "KOI8-R");
	shout.push_back("привет");
	EXPECT_EQ(ChooseNameCharset(shout, "C"), "KOI8-R");
	// Nothing to decide when every name is UTF-8; such a name stays, whatever the charset.
	EXPECT_EQ(ChooseNameCharset({"plain.txt", "日本.txt"}, "ru_RU.UTF-8"), "");
	EXPECT_EQ(DecodeNameIn("日本.txt", "CP866"), "日本.txt");
	// A name the chosen charset does not hold falls back rather than failing.
	EXPECT_EQ(DecodeNameIn("caf\x82", "EUC-JP-MS"), "caf\xC3\xA9");
	EXPECT_TRUE(IsValidUtf8(DecodeNameIn("\x81\xFF\x80", "CP932")));
}

// "表" in EUC-JP is the valid UTF-8 "ɽ": among names in EUC-JP it is read as EUC-JP, while a
// name that makes sense as UTF-8 stays.
TEST(NameCharset, UndeclaredNamesThatAreUtf8ByChance)
{
	const std::string table = Encode("表.txt", "EUC-JP");
	ASSERT_TRUE(IsValidUtf8(table));
	EXPECT_FALSE(IsLikelyUtf8(table));
	EXPECT_EQ(DecodeUndeclaredName(table, "EUC-JP-MS"), "表.txt");
	EXPECT_EQ(DecodeUndeclaredName(table, ""), table);
	EXPECT_EQ(DecodeNameIn(table, "EUC-JP-MS"), table); // declared UTF-8 stays what it is
	for (const char* name : {"привет.txt", "Café crème.txt", "日本語.txt", "plain.txt"}) {
		EXPECT_TRUE(IsLikelyUtf8(name)) << name;
		EXPECT_EQ(DecodeUndeclaredName(name, "KOI8-R"), name);
		EXPECT_EQ(DecodeUndeclaredName(name, "EUC-JP-MS"), name);
	}
}

// Many names are judged on a sample; the choice must still hold every one of them.
TEST(NameCharset, ASampleDecidesButEveryNameMustHold)
{
	std::vector<std::string> names;
	for (int i = 0; i < 5000; i++)
		names.push_back(Encode("Größe " + std::to_string(i) + ".txt", "CP1252"));
	EXPECT_EQ(ChooseNameCharset(names, "C"), "CP1252");
	// 0x81 is no character in CP1252; this name is past the first ones and between the
	// sampled others.
	names[4998] = "x\x81.txt";
	std::string chosen = ChooseNameCharset(names, "C");
	EXPECT_NE(chosen, "CP1252");
	iconv_t cd = iconv_open("UTF-8", chosen.c_str());
	ASSERT_NE(cd, (iconv_t)-1) << chosen;
	for (const std::string& name : names) {
		std::string out(name.size() * 4 + 8, '\0');
		char* in = const_cast<char*>(name.data());
		char* o = out.data();
		size_t inLeft = name.size(), outLeft = out.size();
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), (size_t)-1) << chosen << ": " << name;
	}
	iconv_close(cd);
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
