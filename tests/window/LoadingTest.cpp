// Loading the archivers of a window from its folders, checking them, and
// choosing one for a file.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <FindDirectory.h>
#include <Path.h>

#include "MessageCodes.h"
#include "Samples.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"
#include "WindowTestUtil.h"

namespace
{

// Points the program's add-on folder at a prepared directory, opens real windows and checks which
// archivers they hold, in what order, and which one they pick for a file. An archiver is
// recognised by the shared image its class lives in, so image_of and images_of turn object
// pointers into file names that the tests can compare. The folder has to be set before a window is
// constructed, because the window's archivers are what the test then looks at. Archiver and item
// lists are read inside locked().
const std::string kChoice = CHOICE_ADDON_DIR;
// The second line of the text is the leaf name of the rejected add-on, so it has to match the file
// in the mixed folder.
const char* const kIncompatibleText =
    "サポートしていないバージョンのノルパアーカイバです。\nNorpaVersionTwo.so\n\n"
    "ヴィントロアーカイバ、ノルパアーカイバ、共に最新のものをお使い下さい。";
const char* const kNoAddOnText =
    "ノルパアーカイバが１つもインストールされていないので、書庫の作成・解凍ができません。\n"
    "楓堂ワールドで「ノルパアーカイバ基本パック」をダウンロードしてインストールして下さい。";

// The image an archiver object's class comes from, by its file's leaf name.
std::string image_of(TNorpaArchiver* archiver)
{
	Dl_info info;
	// The first word of a polymorphic object is its vtable pointer, and the vtable sits in the
	// image that defines the class. dladdr on that address therefore names the add-on, or the test
	// program for a class linked into it. The object must still be alive.
	if (dladdr(*reinterpret_cast<void**>(archiver), &info) == 0 || info.dli_fname == nullptr)
		return "";
	std::string path = info.dli_fname;
	// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
	return path.substr(path.rfind('/') + 1);
}

std::vector<std::string> images_of(TestWindow& w)
{
	std::vector<std::string> images;
	locked(w.Get(), [&] {
		for (TNorpaArchiver* archiver : *w->Archivers())
			images.push_back(image_of(archiver));
	});
	return images;
}

TNorpaArchiver* melter_for(TestWindow& w, const std::string& path)
{
	TNorpaArchiver* chosen = nullptr;
	locked(w.Get(), [&] { chosen = w.View()->FindMelter(ref_for(path)); });
	return chosen;
}

// Reads an int counter exported by an add-on. The result is -1 when the image is not loaded or has
// no such symbol, which a real count of 0 cannot be confused with.
int deletions_in(const std::string& image, const char* counter)
{
	// RTLD_NOLOAD finds the image only if it is already in the process. A plain dlopen could load
	// a fresh copy whose counter says nothing about what the window did.
	void* handle = dlopen(image.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (handle == nullptr)
		return -1;
	int* count = static_cast<int*>(dlsym(handle, counter));
	int value = count != nullptr ? *count : -1;
	// Gives back the reference dlopen took; the value was copied first because the image may go
	// away here.
	dlclose(handle);
	return value;
}

class Loading : public ::testing::Test
{
protected:
	void SetUp() override
	{
		use_test_language();
		fFile = fTemp / "some.file";
		samples::WriteFile(fFile, "anything at all\n");
	}

	samples::TempDir fTemp;
	std::string fFile;
};

} // namespace

TEST_F(Loading, TheBasicPackLoadsFromTheProgramsFolderAndTheRawArchiverComesLast)
{
	use_program_folder(NORPA_ADDON_DIR);
	TestWindow w;
	std::vector<std::string> images = images_of(w);
	ASSERT_EQ(images.size(), 11u);
	// Ten add-ons plus the raw archiver make 11. The last one is left out and the rest sorted, so
	// the test fixes the set of add-ons but not their order among themselves.
	std::vector<std::string> addOns(images.begin(), images.end() - 1);
	std::sort(addOns.begin(), addOns.end());
	EXPECT_EQ(addOns, (std::vector<std::string>{"NorpaReader.so", "NorpaSevenZip.so",
	                                            "NorpaSevenZipAes.so", "NorpaTar.so",
	                                            "NorpaTarBz2.so", "NorpaTarGz.so", "NorpaTarXz.so",
	                                            "NorpaTarZst.so", "NorpaZip.so",
	                                            "NorpaZipAes.so"}));
	locked(w.Get(), [&] {
		TNorpaArchiver* last = w->Archivers()->back();
		EXPECT_EQ(last, w.View()->InternalArcver());
		EXPECT_NE(dynamic_cast<TNorpaInternalRawArchiver*>(last), nullptr);
	});
}

TEST_F(Loading, TheHighestCapabilityWinsAndTheEarlierOnATie)
{
	use_program_folder(kChoice + "/tie");
	TestWindow w;
	std::vector<std::string> images = images_of(w);
	ASSERT_EQ(images.size(), 4u);
	// Which of the two equal archivers is earlier depends on the load order, so it is taken from
	// the window's own list and not assumed from the names.
	std::string firstOfTie;
	for (const std::string& image : images) {
		if (image == "NorpaTieFirst.so" || image == "NorpaTieSecond.so") {
			firstOfTie = image;
			break;
		}
	}
	TNorpaArchiver* chosen = melter_for(w, fFile);
	ASSERT_NE(chosen, nullptr);
	EXPECT_EQ(image_of(chosen), firstOfTie);

	// The window lists the file with the archiver it chose.
	TestWindow opened(fFile);
	locked(opened.Get(), [&] {
		// A failed ASSERT leaves only this lambda, which is enough to keep element 0 of an empty
		// list from being read.
		ASSERT_EQ(opened.View()->ItemInfos().size(), 1u);
		// Cuts the three characters of ".so": NorpaTieFirst.so is expected to list
		// NorpaTieFirst.txt.
		EXPECT_EQ(std::string(opened.View()->ItemInfos()[0].mInfo.mPath),
		          firstOfTie.substr(0, firstOfTie.size() - 3) + ".txt");
		EXPECT_TRUE(opened.View()->ItemInfos()[0].mIsArcEntry);
	});
}

TEST_F(Loading, ANegativeCapabilityLosesToTheRawArchiver)
{
	use_program_folder(kChoice + "/negative");
	TestWindow w(fFile);
	locked(w.Get(), [&] {
		EXPECT_EQ(w.View()->FindMelter(ref_for(fFile)), w.View()->InternalArcver());
		ASSERT_EQ(w.View()->ItemInfos().size(), 1u);
		EXPECT_FALSE(w.View()->ItemInfos()[0].mIsArcEntry);
	});
}

TEST_F(Loading, ANaNCapabilityNeverReplacesAndIsNeverReplaced)
{
	use_program_folder(kChoice + "/nan");
	TestWindow w;
	TNorpaArchiver* first = nullptr;
	locked(w.Get(), [&] { first = w->Archivers()->front(); });
	// Comparisons with NaN are false, so a NaN at the front is not beaten by a later number, and a
	// later NaN does not beat the front. The first archiver is expected in either case.
	EXPECT_EQ(melter_for(w, fFile), first);
}

TEST_F(Loading, AnIncompatibleArchiverIsNamedInAnAlertAndReleasedOthersAreSkippedSilently)
{
	use_program_folder(kChoice + "/mixed");
	std::vector<AlertSeen> alerts;
	TestWindow w("", BRect(100, 100, 739, 499), [&] {
		alerts.push_back(answer_alert());
		// Nothing else may ask: the other odd entries are skipped without a word.
		BAlert* another = wait_alert(1000000);
		EXPECT_EQ(another, nullptr);
	});
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0].text, std::string("★ ヴィントロアーカイバ ★\n\n") + kIncompatibleText);
	EXPECT_EQ(alerts[0].type, B_INFO_ALERT);
	EXPECT_EQ(alerts[0].labels, std::vector<std::string>{"R・了解"});

	// The raw archiver is compiled into the test program, so its image is window_tests.
	EXPECT_EQ(images_of(w), (std::vector<std::string>{"norpaMixedCase.so", "window_tests"}));
	// Since deletions_in gives -1 for an unloaded image, these checks also need both images to
	// stay loaded after their archivers are deleted. The counter belongs to the image, not to one
	// window, hence at least 1.
	EXPECT_GE(deletions_in(kChoice + "/mixed/NorpaVersionTwo.so", "gChoiceAddOnDeletions"), 1);
	EXPECT_GE(deletions_in(kChoice + "/mixed/NorpaPlainTranslator.so", "gTestAddOnDeletions"), 1);
}

TEST_F(Loading, WithoutAnyAddOnTheWindowWarnsAndStillOpensFilesAsPlainFiles)
{
	use_program_folder(kChoice + "/none");
	std::vector<AlertSeen> alerts;
	TestWindow w(fFile, BRect(100, 100, 739, 499), [&] { alerts.push_back(answer_alert()); });
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0].text, std::string("★ ヴィントロアーカイバ ★\n\n") + kNoAddOnText);
	EXPECT_EQ(alerts[0].type, B_WARNING_ALERT);
	EXPECT_EQ(alerts[0].labels, std::vector<std::string>{"R・了解"});
	EXPECT_EQ(images_of(w), std::vector<std::string>{"window_tests"});
	locked(w.Get(), [&] {
		ASSERT_EQ(w.View()->ItemInfos().size(), 1u);
		EXPECT_FALSE(w.View()->ItemInfos()[0].mIsArcEntry);
	});
}

TEST_F(Loading, EveryWindowHasArchiverObjectsOfItsOwn)
{
	use_program_folder(NORPA_ADDON_DIR);
	TestWindow a;
	TestWindow b;
	std::vector<TNorpaArchiver*> ofA, ofB;
	// Copies of the pointer lists, taken one window at a time, let b's archivers be used below
	// while only a is locked.
	locked(a.Get(), [&] { ofA = *a->Archivers(); });
	locked(b.Get(), [&] { ofB = *b->Archivers(); });
	ASSERT_EQ(ofA.size(), ofB.size());
	for (TNorpaArchiver* archiver : ofA)
		EXPECT_EQ(std::find(ofB.begin(), ofB.end(), archiver), ofB.end());
	// Another window's archiver stands for the same kind of this window's own.
	locked(a.Get(), [&] {
		for (size_t i = 0; i < ofB.size(); i++) {
			TNorpaArchiver* own = a.View()->OwnArchiverFor(ofB[i]);
			ASSERT_NE(own, nullptr);
			EXPECT_NE(std::find(ofA.begin(), ofA.end(), own), ofA.end());
			EXPECT_EQ(image_of(own), image_of(ofB[i]));
		}
		// An archiver of this window maps to itself, and null stays null.
		EXPECT_EQ(a.View()->OwnArchiverFor(ofA[0]), ofA[0]);
		EXPECT_EQ(a.View()->OwnArchiverFor(nullptr), nullptr);
	});
}

// Run with libkits copied beside an add-ons folder (see CMakeLists.txt).
TEST(TwoFolders, TheCommonTranslatorsFolderIsLoadedAfterTheProgramsFolder)
{
	const char* layout = getenv("WINDOW_TEST_LAYOUT");
	if (layout == nullptr)
		GTEST_SKIP() << "needs the copied libkits layout";
	BPath common;
	// The false means the folder is not created. The path is checked first, since otherwise the
	// test would load add-ons from some other common folder.
	ASSERT_EQ(find_directory(B_COMMON_ADDONS_DIRECTORY, &common, false), B_OK);
	ASSERT_EQ(std::string(common.Path()), std::string(layout) + "/add-ons");

	use_test_language();
	samples::TempDir temp;
	// The program's folder holds the zip add-on too: the same file in both folders.
	samples::MakeDirs(temp / "program");
	ASSERT_EQ(samples::Run({"cp", NORPA_ZIP_IMAGE, temp / "program/NorpaZip.so"}), 0);
	// With the reader process every image starts from its own folder.
	std::string image = NORPA_ZIP_IMAGE;
	ASSERT_EQ(samples::Run({"cp", image.substr(0, image.rfind('/')) + "/norpa-worker",
	                        temp / "program/norpa-worker"}),
	          0);
	use_program_folder(temp / "program");
	samples::MakeSampleTree(temp / "tree", false);
	ASSERT_TRUE(samples::MakeToolArchive("zip", temp / "tree", temp / "t.zip"));

	TestWindow w(temp / "t.zip");
	locked(w.Get(), [&] {
		std::vector<TNorpaArchiver*>& all = *w->Archivers();
		// The program folder's zip add-on, the common folder's copy and the raw archiver.
		ASSERT_EQ(all.size(), 3u);
		Dl_info first, second;
		// Full paths are needed here: both copies have the leaf name NorpaZip.so, so image_of
		// could not tell them apart.
		ASSERT_NE(dladdr(*reinterpret_cast<void**>(all[0]), &first), 0);
		ASSERT_NE(dladdr(*reinterpret_cast<void**>(all[1]), &second), 0);
		EXPECT_EQ(std::string(first.dli_fname), temp / "program/NorpaZip.so");
		EXPECT_EQ(std::string(second.dli_fname),
		          std::string(layout) + "/add-ons/Translators/NorpaZip.so");
		// Equal capabilities: the copy of the program's folder opened the zip.
		EXPECT_EQ(w.View()->CurArcver(), all[0]);
		// More rows than the single one a plain file gets, so the zip was really listed.
		EXPECT_GT(w.View()->ItemInfos().size(), 5u);
	});
}

TEST_F(Loading, AFileThatCannotBeReadIsStillTakenByTheRawArchiver)
{
	use_program_folder(NORPA_ADDON_DIR);
	TestWindow w;
	samples::MakeDirs(fTemp / "a folder");
	// missing.zip is never created, so its name alone must not win it a zip archiver; the folder
	// does exist but is no file.
	for (const std::string& path : {fTemp / "missing.zip", fTemp / "a folder"}) {
		TNorpaArchiver* chosen = melter_for(w, path);
		locked(w.Get(), [&] { EXPECT_EQ(chosen, w.View()->InternalArcver()) << path; });
	}
}

// An archiver without "test archive" (these test add-ons know nothing of it): the window says
// that this format cannot be tested.
TEST_F(Loading, AnArchiverThatCannotTestSaysSo)
{
	use_program_folder(kChoice + "/tie");
	TestWindow opened(fFile);
	locked(opened.Get(), [&] {
		// Makes sure an add-on opened the file; with the raw archiver the alert below would not be
		// about an add-on's format.
		ASSERT_NE(opened.View()->CurArcver(), opened.View()->InternalArcver());
	});
	BMessage message(MSG_TEST_ARCHIVE); // as the list's context menu sends it
	// Posted, not called directly, so the handler runs on the window's thread and can wait in its
	// alert while this thread answers it.
	opened->PostMessage(&message, opened.View());
	AlertSeen seen = answer_alert();
	EXPECT_EQ(seen.text, "★ ヴィントロアーカイバ ★\n\nこの形式の書庫はテストできません。");
	EXPECT_EQ(seen.labels, std::vector<std::string>{"R・了解"});
}
