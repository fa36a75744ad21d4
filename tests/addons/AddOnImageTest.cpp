// The real add-on images, loaded as the host loads them, on archives made by the real tools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <MimeType.h>
#include <TNorpaArchiver.h>
#include <image.h>

#include <map>
#include <set>

#include "Samples.h"

namespace
{

// NorpaZipAes and NorpaSevenZipAes claim no file: their archives open through the plain ones.
const char* const kImages[] = {"NorpaZip",    "NorpaZipAes", "NorpaSevenZip", "NorpaSevenZipAes",
                               "NorpaTar",    "NorpaTarGz",  "NorpaTarBz2",   "NorpaTarXz",
                               "NorpaTarZst", "NorpaReader"};
// The request code ErrorText hands to Perform; the argument that goes with it is the address of a
// const char* for the archiver to fill in.
const uint32 kErrorText = 'NERR';

// The signature SetUpTestSuite gives the make_nth_translator symbol it looks up: an index, the id
// of the loaded image and flags. A null result means there is no translator at that index.
typedef BTranslator* (*Factory)(int32, image_id, uint32, ...);

// One map for the whole suite, filled by SetUpTestSuite and emptied by TearDownTestSuite.
// Operator[] adds a null pointer for an unknown name, so tests must use names from kImages. The
// archivers are shared between tests and keep what an earlier one set, so a test that works on an
// archive calls SetTo first.
std::map<std::string, TNorpaArchiver*>& Archivers()
{
	static std::map<std::string, TNorpaArchiver*> archivers;
	return archivers;
}

// The file itself need not exist, only its folder: tests also pass targets that are still to be
// written and a missing archive. The check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
entry_ref Ref(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

// A failed Perform and a null text both come back as the empty string, so comparing the result
// with "" is enough to test for a reason. The text is copied at once and does not depend on the
// archiver's next call.
std::string ErrorText(TNorpaArchiver* a)
{
	const char* text = nullptr;
	return a->Perform(kErrorText, &text) == B_OK && text != nullptr ? text : "";
}

// Neither status is checked here: a failure shows as an empty or short list, which callers catch
// through the number of entries. The archiver stays set to the archive, so a Melt or MeltAll that
// follows works on the same one.
std::vector<TIndividualInfo> List(TNorpaArchiver* a, const std::string& path)
{
	entry_ref ref = Ref(path);
	a->SetTo(&ref, B_READ_ONLY);
	std::vector<TIndividualInfo> infos;
	a->GetAllIndividualInfos(&infos);
	return infos;
}

// The host's choice: every archiver in load order, the strictly higher capability wins.
std::string Choose(const std::string& path, const char* mime = "")
{
	// One open file goes to each image in turn, so its read position is whatever the Identify
	// before left behind.
	BFile file(path.c_str(), B_READ_ONLY);
	translation_format hint = {};
	// The hint starts zero-filled and the last byte is never written, so the MIME text stays
	// terminated even if it is cut. An empty mime leaves the images nothing but the content to go
	// by.
	strncpy(hint.MIME, mime, sizeof(hint.MIME) - 1);
	BMessage extension;
	translator_info info;
	std::string choice;
	float best = 0;
	for (const char* name : kImages) {
		if (Archivers()[name]->Identify(&file, &hint, &extension, &info, NORPA_RAW_TYPE) != B_OK)
			continue;
		// The first image that accepts is taken whatever its capability, and a later one must
		// exceed it, so a tie stays with the earlier name in kImages. If the sole taker answers
		// -0.1, best ends below 0 and the function returns "", as it does when no image accepts.
		if (choice.empty() || info.capability > best) {
			choice = name;
			best = info.capability;
		}
	}
	// The built-in raw archiver answers 0 for everything; an add-on must beat or tie it.
	return best >= 0 ? choice : "";
}

} // namespace

// Loads the images once for the whole suite and keeps one archiver of each, so tests run against
// the same long-lived objects.
class AddOnImages : public testing::Test
{
protected:
	// A BTranslator is reference counted, so it is given up with Release and not deleted. Clearing
	// the map afterwards leaves no pointer to a released archiver behind.
	static void TearDownTestSuite()
	{
		for (auto& [name, archiver] : Archivers())
			archiver->Release();
		Archivers().clear();
	}

	// The ASSERT macros return from this function at the first image that cannot be loaded, and
	// the images after it are then absent from the map.
	static void SetUpTestSuite()
	{
		// The listing and extraction tests also run in zones with summer time (CMakeLists).
		const char* zone = getenv("NORPA_TEST_TZ");
		// An empty variable counts as unset. The zone is set, and tzset called, before any image
		// is loaded or time formatted. The listing test reads TZ back to pick its expected texts,
		// so a zone used here needs a row there.
		setenv("TZ", zone != nullptr && zone[0] != '\0' ? zone : "Asia/Tokyo", 1);
		tzset();
		for (const char* name : kImages) {
			std::string path = std::string(NORPA_ADDON_DIR) + "/" + name + NORPA_ADDON_SUFFIX;
			image_id image = load_add_on(path.c_str());
			ASSERT_GE(image, 0) << path;
			void* symbol = nullptr;
			ASSERT_EQ(get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol),
			          B_OK);
			Factory factory = reinterpret_cast<Factory>(symbol);
			// Hosts ask for index 0, 1, 2 and so on until they get null, so a non-null answer for
			// 1 would announce a second translator.
			EXPECT_EQ(factory(1, image, 0), nullptr) << "only one translator per image";
			BTranslator* translator = factory(0, image, 0);
			// The cast gives null if the translator is of another class. It crosses the image
			// boundary, so it also depends on the image and this program agreeing on the type
			// information of TNorpaArchiver.
			TNorpaArchiver* archiver = dynamic_cast<TNorpaArchiver*>(translator);
			ASSERT_NE(archiver, nullptr) << name;
			Archivers()[name] = archiver;
		}
	}
};

// Checks what an image declares about itself without opening an archive: each writable one offers
// a single output format with a MIME type the system knows, while NorpaReader offers none and
// refuses to write.
TEST_F(AddOnImages, HonourTheContract)
{
	// The two Aes images repeat the MIME type of their plain counterparts, so the MIME type alone
	// does not tell the images apart.
	struct {
		const char* image;
		const char* mime;
	} writable[] = {{"NorpaZip", "application/zip"},
	                {"NorpaZipAes", "application/zip"},
	                {"NorpaSevenZip", "application/x-7z-compressed"},
	                {"NorpaSevenZipAes", "application/x-7z-compressed"},
	                {"NorpaTar", "application/x-tar"},
	                {"NorpaTarGz", "application/x-compressed-tar"},
	                {"NorpaTarBz2", "application/x-bzip-compressed-tar"},
	                {"NorpaTarXz", "application/x-xz-compressed-tar"},
	                {"NorpaTarZst", "application/x-zstd-compressed-tar"}};
	for (const auto& w : writable) {
		TNorpaArchiver* a = Archivers()[w.image];
		EXPECT_EQ(a->SuperClassCompatiIdent(), 1);
		EXPECT_EQ(a->SubClassCompatiIdent(), 1);
		int32 count = 0;
		const translation_format* formats = a->OutputFormats(&count);
		ASSERT_EQ(count, 1) << w.image;
		EXPECT_STREQ(formats[0].MIME, w.mime);
		EXPECT_NE(formats[0].group, uint32(B_TRANSLATOR_BITMAP));
		EXPECT_GT(strlen(formats[0].name), 0u);
		// The save panel labels the item with the type's first registered extension.
		BMessage extensions;
		EXPECT_EQ(BMimeType(w.mime).GetFileExtensions(&extensions), B_OK) << w.mime;
	}
	// The count starts at 5 so that the 0 expected below proves OutputFormats wrote it, even when
	// it returns null.
	int32 count = 5;
	EXPECT_EQ(Archivers()["NorpaReader"]->OutputFormats(&count), nullptr);
	EXPECT_EQ(count, 0);
	// Even an empty list must be refused: having nothing to write does not turn an image that
	// cannot write into a success.
	EXPECT_EQ(Archivers()["NorpaReader"]->Freeze({}, "/"), B_UNSUPPORTED);
}

// Each sample is identified with no extension and no MIME hint, so the winner follows from the
// bytes alone. The later cases add a hint, put a stub in front, cut the end off or use content
// that is no archive.
TEST_F(AddOnImages, IdentifyGoesByContentAndTheSpecificImageWins)
{
	samples::TempDir dir;
	samples::MakeSampleTree(dir / "tree", false);
	struct {
		const char* kind;
		const char* winner;
	} cases[] = {{"zip", "NorpaZip"},        {"7z", "NorpaSevenZip"},    {"tar", "NorpaTar"},
	             {"tar.gz", "NorpaTarGz"},   {"tar.bz2", "NorpaReader"}, {"tar.xz", "NorpaTarXz"},
	             {"tar.zst", "NorpaTarZst"}, {"iso", "NorpaReader"},     {"cpio", "NorpaReader"},
	             {"ar", "NorpaReader"},      {"xar", "NorpaReader"},     {"gz", "NorpaReader"},
	             {"xz", "NorpaReader"},      {"lz4", "NorpaReader"},     {"lzh", "NorpaReader"},
	             {"lz", "NorpaReader"},      {"Z", "NorpaReader"},       {"tar.lz", "NorpaReader"},
	             {"lzma", "NorpaReader"},    {"tlz", "NorpaReader"},     {"rpm-xz", "NorpaReader"},
	             {"pzstd", "NorpaTarZst"}};
	for (const auto& c : cases) {
		// No extension: only the content can tell.
		std::string made = dir / (std::string("made.") + c.kind);
		// A kind that MakeToolArchive cannot make is left out and does not fail the test.
		if (!samples::MakeToolArchive(c.kind, dir / "tree", made))
			continue;
		// Since c refers into the array, the pointer difference is its row number: tar.gz in row 3
		// becomes "renamed-3", a name that tells nothing of the format.
		std::string path = dir / (std::string("renamed-") + std::to_string(&c - cases));
		ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
		EXPECT_EQ(Choose(path), c.winner) << c.kind;
	}
	// bzip2 shows nothing of a tar in its head: the file's type decides.
	ASSERT_TRUE(samples::MakeToolArchive("tar.bz2", dir / "tree", dir / "t.tar.bz2"));
	// The same kind of file goes to NorpaReader in the table above, where the hint is empty; the
	// MIME type alone turns the choice to NorpaTarBz2.
	EXPECT_EQ(Choose(dir / "t.tar.bz2", "application/x-bzip-compressed-tar"), "NorpaTarBz2");
	// A zip behind a self-extracting stub is still a zip.
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "tree", dir / "z.zip"));
	// The two shell lines move the first zip signature away from byte 0, so looking at the first
	// bytes is not enough to recognise it.
	samples::WriteFile(dir / "sfx",
	                   "#!/bin/sh\nexec unzip \"$0\"\n" + samples::ReadFile(dir / "z.zip"));
	EXPECT_EQ(Choose(dir / "sfx"), "NorpaZip");
	// So is the same zip cut off before its end record, though only NorpaReader reads it.
	std::string zip = samples::ReadFile(dir / "z.zip");
	// A zip end record without a comment is 22 bytes long, so the cut takes that record and leaves
	// the entries and the central directory in place.
	samples::WriteFile(dir / "cut", zip.substr(0, zip.size() - 22));
	EXPECT_EQ(Choose(dir / "cut"), "NorpaReader");
	// A 7z behind p7zip's self-extracting stub, and an lzop tar, are NorpaReader's.
	if (samples::Run({"7z", "a", "-bd", "-sfx", dir / "s7.exe", "."}, dir / "tree") == 0) {
		EXPECT_EQ(Choose(dir / "s7.exe"), "NorpaReader");
	}
	if (samples::MakeToolArchive("tar", dir / "tree", dir / "t.tar") && samples::Have("lzop") &&
	    samples::Run({"lzop", "-q", "-o", dir / "lzo", dir / "t.tar"}) == 0) {
		EXPECT_EQ(Choose(dir / "lzo"), "NorpaReader");
	}
	samples::MakeRar5(dir / "r", "x", "y");
	samples::MakeCab(dir / "c", "x", "y");
	EXPECT_EQ(Choose(dir / "r"), "NorpaReader");
	EXPECT_EQ(Choose(dir / "c"), "NorpaReader");
	// Nothing, plain text, and the first two bytes of a zip signature that needs four: none of
	// them may win, or ordinary files would no longer reach the raw archiver.
	for (const char* plain : {"", "just text\n", "PK"}) {
		samples::WriteFile(dir / "plain", plain);
		EXPECT_EQ(Choose(dir / "plain"), "") << "left to the raw archiver: " << plain;
	}
}

// Compares the listing with bsdtar's for order, and checks one known file's method, size and time
// in five formats. Times are expected in the local zone of the run.
TEST_F(AddOnImages, ListingGivesArchiveOrderMethodsSizesAndLocalTimes)
{
	samples::TempDir dir;
	samples::MakeSampleTree(dir / "tree", true);
	// 2000-12-31 15:00:00 UTC, midnight of the new year nine hours east; a.txt has
	// 2021-07-15 12:00:00 UTC, in summer time where the zone has it.
	struct timeval times[2] = {{978274800, 0}, {978274800, 0}};
	// The time is set before any archive is made, because the tools copy it from the file.
	utimes((dir / "tree/dir/sub/c.txt").c_str(), times);
	struct Shown {
		const char* zone;
		const char* winter;
		const char* summer;
	};
	// The winter column is 15:00 UTC moved by +9, +1 and -5 hours, the summer one 12:00 UTC moved
	// by +9, +2 and -4. Berlin and New York thus need the offset of the date shown; applying one
	// offset to both dates fails one of the columns.
	const Shown shownIn[] = {{"Asia/Tokyo", "2001/01/01 00:00:00", "2021/07/15 21:00:00"},
	                         {"Europe/Berlin", "2000/12/31 16:00:00", "2021/07/15 14:00:00"},
	                         {"America/New_York", "2000/12/31 10:00:00", "2021/07/15 08:00:00"}};
	const Shown* shown = nullptr;
	for (const Shown& s : shownIn)
		if (strcmp(getenv("TZ"), s.zone) == 0)
			shown = &s;
	ASSERT_NE(shown, nullptr) << "no expectations for " << getenv("TZ");
	// Only the zip row expects a packed size per entry; for the others the listing must leave it
	// at 0 or below.
	struct {
		const char* kind;
		const char* image;
		const char* method; // of c.txt
		bool compressedSize;
	} cases[] = {{"zip", "NorpaZip", "Deflate", true},
	             {"tar", "NorpaTar", "Store", false},
	             {"tar.xz", "NorpaTarXz", "LZMA2", false},
	             {"tar.zst", "NorpaTarZst", "Zstandard", false},
	             {"7z", "NorpaSevenZip", "7-Zip", false}};
	for (const auto& c : cases) {
		std::string archive = dir / (std::string("a.") + c.kind);
		ASSERT_TRUE(samples::MakeToolArchive(c.kind, dir / "tree", archive));
		TNorpaArchiver* a = Archivers()[c.image];
		std::vector<TIndividualInfo> infos = List(a, archive);
		std::string tool;
		samples::Run({"bsdtar", "-tf", archive}, "", &tool);
		// One path per line, as bsdtar -tf prints them, so a single comparison covers names, order
		// and number of entries.
		std::string ours;
		for (const TIndividualInfo& info : infos)
			ours += std::string(info.mPath) + "\n";
		if (std::string(c.kind) != "7z") { // 7z orders its folder entries by itself
			EXPECT_EQ(ours, tool) << c.kind;
		}
		bool found = false;
		for (const TIndividualInfo& info : infos) {
			char text[64];
			if (std::string(info.mPath) == "a.txt") {
				a->FormatTime(text, info.mModificationTime, "yyyy/mm/dd hh:nn:ss");
				EXPECT_STREQ(text, shown->summer) << c.kind;
			}
			if (std::string(info.mPath) != "dir/sub/c.txt")
				continue;
			found = true;
			EXPECT_STREQ(info.mMethod, c.method) << c.kind;
			EXPECT_EQ(info.mSize, 130890) << c.kind;
			// Only whether a packed size is given is compared, since its value depends on the
			// tool's compressor.
			EXPECT_EQ(info.mCompressedSize > 0, c.compressedSize) << c.kind;
			a->FormatTime(text, info.mModificationTime, "yyyy/mm/dd hh:nn:ss");
			EXPECT_STREQ(text, shown->winter) << c.kind;
		}
		// Without this, a listing that lacks the file would pass, as the checks in the loop would
		// never run.
		EXPECT_TRUE(found) << c.kind;
	}
}

// Extracts two chosen entries into a folder that does not exist yet, then the whole archive into
// another, so the two results do not mix.
TEST_F(AddOnImages, MeltTakesTheListedPathsAndCreatesTheFolder)
{
	samples::TempDir dir;
	samples::MakeSampleTree(dir / "tree", true);
	for (const char* kind : {"zip", "tar.gz"}) {
		std::string archive = dir / (std::string("a.") + kind);
		ASSERT_TRUE(samples::MakeToolArchive(kind, dir / "tree", archive));
		TNorpaArchiver* a = Archivers()[std::string(kind) == "zip" ? "NorpaZip" : "NorpaTarGz"];
		std::vector<TIndividualInfo> infos = List(a, archive);
		entry_ref ref = Ref(archive);
		// The archive is set again with the flags for writing. B_CREATE_FILE must not empty a file
		// that is already there, because the melts below still read from it.
		a->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE);
		// These pointers lead into the mPath arrays inside infos, so infos must stay alive and
		// unchanged until Melt returns.
		std::vector<const char*> chosen;
		for (const TIndividualInfo& info : infos)
			if (std::string(info.mPath) == "日本語.txt" || std::string(info.mPath) == "dir/b.bin")
				chosen.push_back(info.mPath);
		ASSERT_EQ(chosen.size(), 2u);
		std::string dest = dir / (std::string("melt-") + kind);
		ASSERT_EQ(a->Melt(chosen, dest.c_str()), B_OK) << ErrorText(a);
		auto tree = samples::ReadTree(dest);
		// The folder dir was not in the list; it is counted because dir/b.bin needs it.
		EXPECT_EQ(tree.size(), 3u); // dir, dir/b.bin, 日本語.txt
		// ReadTree puts "F " before the content of a file, so the value tells the kind of entry as
		// well as its bytes.
		EXPECT_EQ(tree["日本語.txt"], "F にほんご\n");
		EXPECT_EQ(tree["dir/b.bin"], "F " + samples::ReadFile(dir / "tree/dir/b.bin"));
		// An empty list counts as success.
		EXPECT_EQ(a->Melt({}, (dir / "never").c_str()), B_OK);
		std::string all = dir / (std::string("all-") + kind);
		ASSERT_EQ(a->MeltAll(all.c_str()), B_OK) << ErrorText(a);
		// Times and modes as the files had them; links keep neither.
		auto melted = samples::ReadTree(all, true), source = samples::ReadTree(dir / "tree", true);
		// The difference is empty only if both trees agree; comparing whole trees catches missing
		// and extra entries as well as changed ones.
		EXPECT_EQ(samples::TreeDiff(melted, source), "") << kind;
	}
}

// One SetTo is followed by four Freeze calls, and the archive must hold the entries of all four.
// Each call brings its own base, which is what turns a path on disk into an entry path.
TEST_F(AddOnImages, FreezeAccumulatesAsTheSaveDoes)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "home/docs");
	samples::WriteFile(dir / "home/docs/a.txt", "a\n");
	samples::WriteFile(dir / "home/b c.txt", "b\n");
	samples::MakeDirs(dir / "melt/sub");
	samples::WriteFile(dir / "melt/x.txt", "x\n");
	samples::WriteFile(dir / "melt/sub/y.txt", "y\n");
	for (const char* image : {"NorpaZip", "NorpaTarGz", "NorpaSevenZip"}) {
		std::string target = dir / (std::string("out-") + image);
		TNorpaArchiver* a = Archivers()[image];
		entry_ref ref = Ref(target); // the folder exists; the file does not yet
		ASSERT_EQ(a->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE), B_OK);
		// Melted entries under the melt folder, then each plain file with its own base.
		std::string x = dir / "melt/x.txt", sub = dir / "melt/sub", y = dir / "melt/sub/y.txt";
		std::string docA = dir / "home/docs/a.txt", bc = dir / "home/b c.txt";
		// The base is taken off the front of a file's path. With base1, .../home/docs/a.txt
		// becomes docs/a.txt; with base2, one folder higher, .../home/b c.txt becomes home/b
		// c.txt.
		std::string base1 = dir / "home/", base2 = dir.Path() + "/";
		// This base has no slash at its end while base1 and base2 have one, and both forms must
		// work. The folder sub and the file in it are listed separately, and y.txt must still be
		// stored once.
		EXPECT_EQ(a->Freeze({x.c_str(), sub.c_str(), y.c_str()}, (dir / "melt").c_str()), B_OK)
		    << ErrorText(a);
		EXPECT_EQ(a->Freeze({docA.c_str()}, base1.c_str()), B_OK) << ErrorText(a);
		EXPECT_EQ(a->Freeze({bc.c_str()}, base2.c_str()), B_OK) << ErrorText(a);
		// A plain file whose entry path has no folder part comes with itself as the base.
		std::string root = dir / "home/root.txt";
		samples::WriteFile(root, "r\n");
		// Taking the whole path off would leave an empty name; the entry must be called root.txt
		// instead.
		EXPECT_EQ(a->Freeze({root.c_str()}, root.c_str()), B_OK) << ErrorText(a);
		samples::MakeDirs(dir / (std::string("x-") + image));
		// bsdtar unpacks the result, not the image that wrote it, so a mistake shared by the
		// image's own writing and reading would still show.
		ASSERT_EQ(samples::Run({"bsdtar", "-xf", target, "-C", dir / (std::string("x-") + image)}),
		          0);
		auto tree = samples::ReadTree(dir / (std::string("x-") + image));
		EXPECT_EQ(tree["x.txt"], "F x\n") << image;
		EXPECT_EQ(tree["sub/y.txt"], "F y\n") << image;
		EXPECT_EQ(tree["docs/a.txt"], "F a\n") << image;
		EXPECT_EQ(tree["home/b c.txt"], "F b\n") << image;
		EXPECT_EQ(tree["root.txt"], "F r\n") << image;
		std::vector<TIndividualInfo> infos = List(a, target);
		// Three entries from the first call and one from each of the other three. A higher number
		// would mean sub was also walked by itself; a lower one, that a later call replaced an
		// earlier one's entries.
		EXPECT_EQ(infos.size(), 6u)
		    << image; // x.txt sub/ sub/y.txt docs/a.txt home/b c.txt root.txt
	}
}

TEST_F(AddOnImages, LongPathsListAndMeltWhole)
{
	samples::TempDir dir;
	// Ten parts of 28 bytes and two of 29 make 338 bytes, more than the 100-byte name and 155-byte
	// prefix of a ustar header can hold together.
	std::string rel;
	for (int i = 0; i < 12; i++)
		rel += "a-rather-long-folder-name-" + std::to_string(i) + "/";
	samples::MakeDirs(dir / ("tree/" + rel));
	samples::WriteFile(dir / ("tree/" + rel + "leaf.txt"), "deep\n");
	ASSERT_GT(rel.size(), 300u);
	for (const char* image : {"NorpaTar", "NorpaZip"}) {
		std::string kind = std::string(image) == "NorpaTar" ? "tar" : "zip";
		std::string archive = dir / ("deep." + kind);
		ASSERT_TRUE(samples::MakeToolArchive(kind, dir / "tree", archive));
		TNorpaArchiver* a = Archivers()[image];
		std::vector<TIndividualInfo> infos = List(a, archive);
		const TIndividualInfo* leaf = nullptr;
		for (const TIndividualInfo& info : infos) {
			// strnlen gives the full array size when it meets no zero, so being smaller proves the
			// path is terminated inside mPath.
			EXPECT_LT(strnlen(info.mPath, sizeof(info.mPath)), sizeof(info.mPath));
			std::string p = info.mPath;
			// The leaf is found by its last 9 bytes. The size is tested first because p.size() - 9
			// would wrap round for a shorter path.
			if (p.size() >= 9 && p.compare(p.size() - 9, 9, "/leaf.txt") == 0)
				leaf = &info;
		}
		ASSERT_NE(leaf, nullptr) << image;
		std::string dest = dir / (std::string("melt-") + image);
		// The listed path goes straight back to Melt, so it must still name the entry, and the
		// file must land under the full folder chain.
		ASSERT_EQ(a->Melt({leaf->mPath}, dest.c_str()), B_OK) << ErrorText(a);
		EXPECT_EQ(samples::ReadFile(dest + "/" + rel + "leaf.txt"), "deep\n") << image;
	}
}

// Covers an archive whose links lead out of the destination, and what the same archiver lists
// after a SetTo that failed.
TEST_F(AddOnImages, HostileEntriesFailWithATextAndStaleArchivesAreNotListed)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "outside");
	// As text, "a/../outside" stays inside the destination. On disk a is a link to the destination
	// itself, so a/.. is its parent and b leads to the real outside folder, where b/x would be
	// written. Resolving the target by its text alone misses this.
	samples::TarMember a, b, x;
	a.type = samples::TarMember::Symlink;
	a.name = "a";
	a.link = ".";
	b.type = samples::TarMember::Symlink;
	b.name = "b";
	b.link = "a/../outside";
	x.name = "b/x";
	x.data = "evil";
	samples::MakeTar(dir / "evil.tar", {a, b, x});
	TNorpaArchiver* tar = Archivers()["NorpaTar"];
	entry_ref ref = Ref(dir / "evil.tar");
	tar->SetTo(&ref, B_READ_ONLY);
	EXPECT_NE(tar->MeltAll((dir / "dest").c_str()), B_OK);
	EXPECT_NE(ErrorText(tar), "");
	// A failing status is not enough: the folder next to the destination must also be untouched.
	EXPECT_TRUE(samples::AllPaths(dir / "outside").empty());

	// A failed SetTo leaves nothing to list, not the archive before it.
	EXPECT_EQ(List(tar, dir / "evil.tar").size(), 3u);
	entry_ref missing = Ref(dir / "missing.tar");
	EXPECT_NE(tar->SetTo(&missing, B_READ_ONLY), B_OK);
	std::vector<TIndividualInfo> infos;
	tar->GetAllIndividualInfos(&infos);
	EXPECT_TRUE(infos.empty());
}

TEST_F(AddOnImages, ConversionThroughAMeltFolderKeepsEveryEntry)
{
	// What a save in another format does: MeltAll into a fresh folder, then one Freeze of
	// that folder + "/" + every mPath, with odd names on the way.
	samples::TempDir dir;
	// A line break in a name, a name that is not valid UTF-8, a folder entry and a file inside it:
	// the listed path of each must match what MeltAll creates on disk.
	samples::MakeZip(dir / "odd.zip", {{"ctl\nname.txt", "", "c"},
	                                   {"\x93\xfa\x96\x7b.txt", "", "j"},
	                                   {"dir/", "", ""},
	                                   {"dir/in.txt", "", "in", true}});
	TNorpaArchiver* source = Archivers()["NorpaZip"];
	std::vector<TIndividualInfo> before = List(source, dir / "odd.zip");
	ASSERT_EQ(before.size(), 4u);
	std::string melt = dir / "VintoroArchiverTmp_abcdef";
	// The list below finds each melted file at melt + "/" + mPath, so folders must be kept. The
	// archiver is shared by the suite, so the setting is made here and not taken for granted.
	source->SetJunkPathsInMelting(false);
	ASSERT_EQ(source->MeltAll(melt.c_str()), B_OK) << ErrorText(source);

	TNorpaArchiver* target = Archivers()["NorpaTarGz"];
	entry_ref ref = Ref(dir / "out.tar.gz");
	ASSERT_EQ(target->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE), B_OK);
	// paths owns the text and list only points into it. The pointers are taken after paths is
	// complete, because growing the vector moves the strings.
	std::vector<std::string> paths;
	for (const TIndividualInfo& info : before)
		paths.push_back(melt + "/" + info.mPath);
	std::vector<const char*> list;
	for (const std::string& p : paths)
		list.push_back(p.c_str());
	ASSERT_EQ(target->Freeze(list, melt.c_str()), B_OK) << ErrorText(target);

	std::vector<TIndividualInfo> after = List(target, dir / "out.tar.gz");
	// Multisets ignore the order, which the new archive may change, but still count a path that is
	// listed twice.
	std::multiset<std::string> a, b;
	for (const TIndividualInfo& info : before)
		a.insert(info.mPath);
	for (const TIndividualInfo& info : after)
		b.insert(info.mPath);
	EXPECT_EQ(a, b);
	ASSERT_EQ(target->MeltAll((dir / "check").c_str()), B_OK) << ErrorText(target);
	auto tree = samples::ReadTree(dir / "check");
	EXPECT_EQ(tree["ctl\nname.txt"], "F c");
	EXPECT_EQ(tree["dir/in.txt"], "F in");
}

TEST_F(AddOnImages, ConversionKeepsHardLinks)
{
	// A tar.gz of bsdtar's with a file under two names, saved as tar.zst as the window does.
	samples::TempDir dir;
	samples::MakeDirs(dir / "tree/lib");
	samples::WriteFile(dir / "tree/lib/libz.so.1.3", "library\n");
	// link gives the file a second name with the same inode, which is what makes bsdtar store one
	// of the two as a hard link.
	ASSERT_EQ(link((dir / "tree/lib/libz.so.1.3").c_str(), (dir / "tree/lib/libz.so.1").c_str()),
	          0);
	ASSERT_EQ(samples::Run({"bsdtar", "-czf", dir / "in.tar.gz", "-C", dir / "tree", "lib"}), 0);
	TNorpaArchiver* source = Archivers()["NorpaTarGz"];
	std::vector<TIndividualInfo> before = List(source, dir / "in.tar.gz");
	// The folder lib and the two names.
	ASSERT_EQ(before.size(), 3u);
	std::string melt = dir / "VintoroArchiverTmp_abcdef";
	source->SetJunkPathsInMelting(false);
	ASSERT_EQ(source->MeltAll(melt.c_str()), B_OK) << ErrorText(source);

	TNorpaArchiver* target = Archivers()["NorpaTarZst"];
	entry_ref ref = Ref(dir / "out.tar.zst");
	ASSERT_EQ(target->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE), B_OK);
	std::vector<std::string> paths;
	for (const TIndividualInfo& info : before)
		paths.push_back(melt + "/" + info.mPath);
	std::vector<const char*> list;
	for (const std::string& p : paths)
		list.push_back(p.c_str());
	ASSERT_EQ(target->Freeze(list, melt.c_str()), B_OK) << ErrorText(target);

	std::string out;
	ASSERT_EQ(samples::Run({"bsdtar", "-tvf", dir / "out.tar.zst"}, "", &out), 0);
	// Either name may be stored first, so the text searched for stops where libz.so.1 and
	// libz.so.1.3 are still alike.
	EXPECT_NE(out.find(" link to lib/libz.so."), std::string::npos) << out;
	ASSERT_EQ(target->MeltAll((dir / "check").c_str()), B_OK) << ErrorText(target);
	struct stat a, b;
	ASSERT_EQ(stat((dir / "check/lib/libz.so.1").c_str(), &a), 0);
	ASSERT_EQ(stat((dir / "check/lib/libz.so.1.3").c_str(), &b), 0);
	// Equal inode numbers show one file under two names; two copies with the same bytes would pass
	// the content check below but not this one.
	EXPECT_EQ(a.st_ino, b.st_ino);
	EXPECT_EQ(samples::ReadFile(dir / "check/lib/libz.so.1"), "library\n");
}

TEST_F(AddOnImages, TimesBeyondTheRangeAreHeldAtItsEnds)
{
	samples::TempDir dir;
	samples::TarMember pax, gnu, early;
	pax.name = "pax";
	// A pax record starts with its own full length: 3 bytes for "29 ", 6 for "mtime=", 19 digits
	// and the line break make 29. The record for early has a minus sign more, hence 30.
	pax.pax = "29 mtime=9223372036854775807\n";
	gnu.name = "gnu";
	// Too large for the header's octal time field, so it is stored in base 256. It is about half
	// of INT64_MAX, so a value merely copied would fail the nine-tenths check below.
	gnu.mtime = int64_t(1) << 62;
	gnu.base256Mtime = true;
	early.name = "early";
	early.pax = "30 mtime=-9223372036854775808\n";
	samples::MakeTar(dir / "t.tar", {pax, gnu, early});
	TNorpaArchiver* tar = Archivers()["NorpaTar"];
	std::vector<TIndividualInfo> infos = List(tar, dir / "t.tar");
	ASSERT_EQ(infos.size(), 3u);
	// Not wrapped round: near the largest time and near the smallest, never past them.
	EXPECT_GT(infos[0].mModificationTime, INT64_MAX / 10 * 9) << infos[0].mPath;
	// Dividing before multiplying keeps the bound itself from overflowing.
	EXPECT_GT(infos[1].mModificationTime, INT64_MAX / 10 * 9) << infos[1].mPath;
	EXPECT_LT(infos[2].mModificationTime, INT64_MIN / 10 * 9) << infos[2].mPath;
	// Such times must not make the extraction fail either; all three files have to arrive.
	EXPECT_EQ(tar->MeltAll((dir / "out").c_str()), B_OK) << ErrorText(tar);
	EXPECT_EQ(samples::ReadTree(dir / "out").size(), 3u);
}

// Archives cut short, as a copy that stopped leaves them: every entry before the cut is
// listed, the listing says it is damaged, and extraction writes what it can and fails.
TEST_F(AddOnImages, CutArchivesListWhatCanBeReadAndReportDamage)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "tree");
	// A fixed seed gives the same bytes in each run. They hardly compress, so half of an archive
	// still holds a good share of the 50 files, even where one stream covers them all.
	uint32_t seed = 88172645u;
	for (int i = 0; i < 50; i++) {
		std::string data(4000, '\0');
		for (char& c : data) {
			seed ^= seed << 13;
			seed ^= seed >> 17;
			seed ^= seed << 5;
			c = char(seed);
		}
		samples::WriteFile(dir / ("tree/e" + std::to_string(i) + ".bin"), data);
	}
	struct {
		const char* kind;
		const char* image;
		bool meltsSome; // entries stand alone, unlike a compressed stream that fails its check
	} cases[] = {{"zip", "NorpaZip", true},
	             {"tar", "NorpaTar", true},
	             {"tar.xz", "NorpaTarXz", false},
	             {"tar.gz", "NorpaTarGz", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.kind);
		std::string whole = dir / (std::string("whole.") + c.kind);
		ASSERT_TRUE(samples::MakeToolArchive(c.kind, dir / "tree", whole));
		std::string bytes = samples::ReadFile(whole);
		std::string cut = dir / (std::string("cut.") + c.kind);
		// Half the bytes are gone, and in a zip the central directory sits at the end, so its
		// entries have to be found through their local headers.
		samples::WriteFile(cut, bytes.substr(0, bytes.size() / 2));
		std::string tool;
		samples::Run({"bsdtar", "-tf", cut}, "", &tool);
		std::set<std::string> toolNames;
		// Splits the tool's output at line breaks, dropping the root entry "./" and anything after
		// the last break.
		for (size_t at = 0, end; (end = tool.find('\n', at)) != std::string::npos; at = end + 1)
			if (tool.compare(at, end - at, "./") != 0)
				toolNames.insert(tool.substr(at, end - at));
		// Guards against a cut that leaves next to nothing, where the comparisons below would
		// prove little.
		ASSERT_GT(toolNames.size(), 5u);

		TNorpaArchiver* a = Archivers()[c.image];
		entry_ref ref = Ref(cut);
		a->SetTo(&ref, B_READ_ONLY);
		std::vector<TIndividualInfo> infos;
		// The status reports the damage while infos is still filled; a caller must not drop the
		// entries because of it.
		EXPECT_EQ(a->GetAllIndividualInfos(&infos), NORPA_LISTING_DAMAGED);
		EXPECT_NE(ErrorText(a), "");
		std::set<std::string> listed;
		for (const TIndividualInfo& info : infos)
			listed.insert(info.mPath);
		// bsdtar may print "./e1.bin" where the listing has "e1.bin", so the prefix is taken off
		// before looking it up.
		for (const std::string& name : toolNames)
			EXPECT_EQ(listed.count(name.compare(0, 2, "./") == 0 ? name.substr(2) : name), 1u)
			    << name;
		// Fifty files and at most one root folder: reading past the damage must not invent
		// entries.
		EXPECT_LE(infos.size(), 51u);
		std::string out = dir / (std::string("out-") + c.kind);
		EXPECT_NE(a->MeltAll(out.c_str()), B_OK);
		EXPECT_NE(ErrorText(a), "");
		// What is written is whole, and with entries that stand alone it is all but the cut one.
		size_t written = 0;
		// A file broken off in the middle would differ from its source here, so a partly written
		// entry must not stay behind.
		for (const auto& [path, what] : samples::ReadTree(out)) {
			EXPECT_EQ(what, "F " + samples::ReadFile(dir / ("tree/" + path))) << path;
			written++;
		}
		// With 25 names seen by the tool, at least 24 files must be written; the one left over is
		// the entry the cut runs through.
		if (c.meltsSome)
			EXPECT_GE(written + 1, toolNames.size());
	}
}

// The host's bounds on one listing, set low here through the environment as a user would:
// an archive beyond them is refused whole, with a text that names the bound, and nothing of
// it is kept.
TEST_F(AddOnImages, ListingsBeyondTheHostsBoundsAreRefusedNamingTheBound)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "tree");
	for (int i = 0; i < 12; i++)
		samples::WriteFile(dir / ("tree/entry-with-a-longer-name-" + std::to_string(i) + ".txt"),
		                   "x");
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "tree", dir / "a.zip"));
	ASSERT_TRUE(samples::MakeToolArchive("tar", dir / "tree", dir / "a.tar"));
	// Both bounds lie below what the archives hold: 12 entries against 5, and ten names of 30
	// bytes and two of 31, 362 in all, against 200.
	struct {
		const char* variable;
		const char* value;
	} bounds[] = {{"NORPA_LIST_MAX_ENTRIES", "5"}, {"NORPA_LIST_MAX_NAME_BYTES", "200"}};
	for (const auto& b : bounds) {
		for (auto [image, file] : {std::pair{"NorpaZip", "a.zip"}, {"NorpaTar", "a.tar"}}) {
			SCOPED_TRACE(std::string(b.variable) + " " + file);
			TNorpaArchiver* a = Archivers()[image];
			entry_ref ref = Ref(dir / file);
			// The variable stays set across SetTo and the listing, and is removed before the
			// results are checked so that the second pass runs without it.
			ASSERT_EQ(setenv(b.variable, b.value, 1), 0);
			a->SetTo(&ref, B_READ_ONLY);
			std::vector<TIndividualInfo> infos;
			EXPECT_EQ(a->GetAllIndividualInfos(&infos), NORPA_LISTING_TOO_LARGE);
			unsetenv(b.variable);
			// The first entries were within the bound, yet none may be handed out: a refused
			// listing must not look like a short one.
			EXPECT_TRUE(infos.empty());
			EXPECT_NE(ErrorText(a).find(b.variable), std::string::npos) << ErrorText(a);
			EXPECT_NE(ErrorText(a).find(b.value), std::string::npos) << ErrorText(a);
			// Within the bounds the same archive lists whole.
			a->SetTo(&ref, B_READ_ONLY);
			// Only the variable differs from the first pass, so a full listing here shows that the
			// bound, and not the archive, caused the refusal.
			EXPECT_EQ(a->GetAllIndividualInfos(&infos), B_OK);
			EXPECT_GE(infos.size(), 12u);
		}
	}
}
