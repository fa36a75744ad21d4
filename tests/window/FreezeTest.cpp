// Saving through real archive windows: save-as in every writable format,
// conversion and back, saving over itself, and failed saves that keep the
// user's archive exactly as it was. Results are read back with the real tools.
#include <gtest/gtest.h>

#include <dirent.h>

#include <regex>

#include <TextControl.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "SaveSupport.h"
#include "TNorpaInternalRawArchiver.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
// The first line of a failed save's alert. A known reason follows after a line break; without one
// the alert is this text alone.
const char kSaveFailed[] = "圧縮できませんでした。";
const char kNoFormat[] = "圧縮形式が指定されていません。";

// What a failure alert says of a folder that refuses writing: root is stopped by a
// read-only mount, anyone else by the folder's permissions.
std::string ReadOnlyReason(const std::string& folder)
{
	if (geteuid() == 0)
		return "フォルダ「" + folder + "」は読み出し専用の場所にあります。";
	return "フォルダ「" + folder + "」に書き込む権限がありません。";
}

struct Format {
	const char* mime;
	const char* extension;
};
// The order matters to one test: the conversion test takes entries 1 and 6, 7z and tar.zst, by
// position.
const Format kWritable[] = {
    {"application/zip", "zip"},
    {"application/x-7z-compressed", "7z"},
    {"application/x-tar", "tar"},
    {"application/x-compressed-tar", "tar.gz"},
    {"application/x-bzip-compressed-tar", "tar.bz2"},
    {"application/x-xz-compressed-tar", "tar.xz"},
    {"application/x-zstd-compressed-tar", "tar.zst"},
};

// Lists the program's temporary folders directly below root. The whole name has to match, prefix
// and six lowercase letters, so the hidden partial files, whose names begin with a dot, are not
// counted. readdir gives no fixed order, hence the sort. A root that cannot be opened gives an
// empty list.
std::vector<std::string> tmp_folders(const std::string& root)
{
	std::vector<std::string> found;
	DIR* dir = opendir(root.c_str());
	if (dir == nullptr)
		return found;
	while (dirent* entry = readdir(dir)) {
		if (std::regex_match(entry->d_name, std::regex("VintoroArchiverTmp_[a-z]{6}")))
			found.push_back(root + "/" + entry->d_name);
	}
	closedir(dir);
	std::sort(found.begin(), found.end());
	return found;
}

// Hidden partial files a failed save must not leave behind.
bool has_partial_file(const std::string& folder)
{
	// ls -A also lists names that begin with a dot, and grep -c prints the number of matching
	// lines, so "0" and a line break mean that none is left.
	return run("ls -A " + shq(folder) + " | grep -c '^\\.VintoroArchiverTmp_'") != "0\n";
}

class FreezeTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fTemp = fTmp / "temp";
		mkdir(fTemp.c_str(), 0755);
		setenv("TMPDIR", fTemp.c_str(), 1);
		fTmp.Write("src/readme.txt", "read me\n");
		fTmp.Write("src/docs/guide.txt", std::string(20000, 'g'));
		fTmp.Write("src/日本語/ファイル名.txt", "名前のテスト");
	}
	void TearDown() override { unsetenv("TMPDIR"); }

	// Packs the source tree from inside it, so the stored names are relative, and puts the archive
	// outside it, so zip does not meet its own output.
	std::string MakeZip(const std::string& name)
	{
		std::string archive = fTmp / name;
		run("cd " + shq(fTmp / "src") + " && zip -qr " + shq(archive) + " .");
		return archive;
	}

	// What bsdtar extracts from the archive.
	std::string ToolTree(const std::string& archive)
	{
		// The folder is emptied for each call, or files from an earlier archive would show up in
		// the next tree. All calls share it, so they must not run at the same time.
		std::string out = fTmp / "tool-out";
		int status = 0;
		run("rm -rf " + shq(out) + " && mkdir " + shq(out) + " && bsdtar -xf " + shq(archive) +
		        " -C " + shq(out),
		    &status);
		EXPECT_EQ(status, 0) << archive;
		return tree_of(out);
	}

	// The save panel's answer as the application forwards it.
	BMessage SaveRequest(ArcWindow& owner, TNorpaArchiver* archiver, const std::string& folder,
	                     const std::string& name, bool withFormat = true)
	{
		BMessage request(B_SAVE_REQUESTED);
		entry_ref dir = ref_for(folder);
		request.AddRef("directory", &dir);
		request.AddString("name", name.c_str());
		if (archiver != nullptr) {
			request.AddPointer("NorpaArchiver", archiver);
			if (withFormat) {
				// The archiver belongs to the owner's window, so its formats are read there. Only
				// the first format is added, as the raw bytes of one struct.
				owner.Run([&] {
					int32 count = 0;
					const translation_format* formats = archiver->OutputFormats(&count);
					request.AddData("OutFmt", B_RAW_TYPE, formats, sizeof(*formats), true, 1);
				});
			}
		}
		return request;
	}

	void AddPlain(ArcWindow& window, const std::string& path)
	{
		window.Run([&] { window.View()->AddArc(ref_for(path), window.View()->InternalArcver()); });
	}

	TempFolder fTmp;
	std::string fTemp;
};
} // namespace

TEST_F(FreezeTest, DroppedFilesSaveAsEveryWritableFormatAndReopen)
{
	std::string a = fTmp.Write("home/docs/a.txt", "alpha");
	std::string b = fTmp.Write("home/b.txt", std::string(3000, 'b'));
	for (const Format& format : kWritable) {
		SCOPED_TRACE(format.extension);
		ArcWindow window;
		AddPlain(window, a);
		AddPlain(window, b);
		TNorpaArchiver* writer = window.Writer(format.mime);
		ASSERT_NE(writer, nullptr);
		std::string name = std::string("out.") + format.extension;
		EXPECT_TRUE(window.Post(SaveRequest(window, writer, fTmp.Path(), name)).empty());
		std::string target = fTmp / name;
		// Stored as their folder name and their name.
		EXPECT_EQ(ToolTree(target),
		          "./docs/\n./docs/a.txt " + sha_of(a) + "./home/\n./home/b.txt " + sha_of(b));
		std::vector<std::string> listed = window.Names();
		EXPECT_EQ(listed, (std::vector<std::string>{"docs/a.txt", "home/b.txt"}));
		// Starts as true, so a save that does not clear the mark, or a value that is not read,
		// fails the check.
		bool changed = true;
		entry_ref current;
		window.Run([&] {
			changed = window.View()->IsChanged();
			current = window.View()->CurArc();
		});
		EXPECT_FALSE(changed);
		EXPECT_EQ(current, ref_for(target));
		ArcWindow reopened(target);
		EXPECT_EQ(reopened.Names(), listed);
		EXPECT_TRUE(tmp_folders(fTemp).empty()) << "the melt folder is removed";
	}
}

TEST_F(FreezeTest, AZipWithJapaneseNamesConvertsTo7zAndTarZstAndBack)
{
	std::string zip = MakeZip("日本語.zip");
	std::string expected = ToolTree(zip);
	ASSERT_NE(expected.find("ファイル名.txt"), std::string::npos);
	for (const Format& format : {kWritable[1], kWritable[6]}) {
		SCOPED_TRACE(format.extension);
		ArcWindow window(zip);
		std::string converted = std::string("変換.") + format.extension;
		EXPECT_TRUE(
		    window.Post(SaveRequest(window, window.Writer(format.mime), fTmp.Path(), converted))
		        .empty());
		EXPECT_EQ(ToolTree(fTmp / converted), expected);
		// After a save the window stands on the new file, so the way back reads the converted
		// archive and not the first zip. The tree must survive both steps unchanged.
		std::string back = std::string("戻し-") + format.extension + ".zip";
		EXPECT_TRUE(
		    window.Post(SaveRequest(window, window.Writer("application/zip"), fTmp.Path(), back))
		        .empty());
		EXPECT_EQ(ToolTree(fTmp / back), expected);
		int status = 0;
		run("unzip -tq " + shq(fTmp / back), &status);
		EXPECT_EQ(status, 0);
	}
	EXPECT_TRUE(tmp_folders(fTemp).empty());
}

TEST_F(FreezeTest, SavingOverItselfKeepsTheOldFileInTheShelter)
{
	std::string zip = MakeZip("self.zip");
	std::string oldSha = sha_of(zip);
	std::string expected = ToolTree(zip);
	ArcWindow window(zip);
	AddPlain(window, fTmp.Write("extra/new.txt", "added"));
	EXPECT_TRUE(window.Post(BMessage(MSG_SAVE)).empty());
	std::vector<std::string> shelters = tmp_folders(fTemp);
	// A save uses a folder for the unpacked entries and, when it replaces a file, one for the old
	// file. One folder left means that the first was removed.
	ASSERT_EQ(shelters.size(), 1u) << "only the shelter stays";
	EXPECT_EQ(sha_of(shelters[0] + "/self.zip"), oldSha);
	std::string tree = ToolTree(zip);
	EXPECT_NE(tree.find("./extra/new.txt"), std::string::npos) << tree;
	EXPECT_NE(tree.find("ファイル名.txt"), std::string::npos) << tree;
	bool changed = true;
	window.Run([&] { changed = window.View()->IsChanged(); });
	EXPECT_FALSE(changed);
	EXPECT_FALSE(has_partial_file(fTmp.Path()));
}

TEST_F(FreezeTest, ASaveAsOntoAnExistingArchiveReplacesIt)
{
	std::string zip = MakeZip("source.zip");
	std::string target = fTmp / "existing.zip";
	std::string other = fTmp.Write("other/only-in-old.txt", "old");
	// The old archive holds a name that the source lacks, so equal trees show that it was replaced
	// and not merged into.
	run("cd " + shq(fTmp / "other") + " && zip -q " + shq(target) + " only-in-old.txt");
	ArcWindow window(zip);
	EXPECT_TRUE(window
	                .Post(SaveRequest(window, window.Writer("application/zip"), fTmp.Path(),
	                                  "existing.zip"))
	                .empty());
	EXPECT_EQ(ToolTree(target), ToolTree(zip));
}

TEST_F(FreezeTest, AFailedSaveInAReadOnlyFolderKeepsEverything)
{
	std::string keptSha;
	// The callback fills the folder while it can still be written; the archive could not be made
	// there afterwards.
	ReadOnlyFolder locked(fTmp / "locked", [&](const std::string& folder) {
		run("cd " + shq(fTmp / "src") + " && zip -qr " + shq(folder + "/kept.zip") + " .");
	});
	if (!locked.Ready())
		GTEST_SKIP() << "no read-only folder can be made here";
	std::string kept = fTmp / "locked/kept.zip";
	keptSha = sha_of(kept);
	ArcWindow window(kept);
	std::vector<std::string> before = window.Names();
	AddPlain(window, fTmp.Write("extra/new.txt", "added"));
	// Over itself, and as another format beside it; the reason names the folder.
	std::string reason = ReadOnlyReason(fTmp / "locked");
	std::vector<std::string> alerts = window.Post(BMessage(MSG_SAVE));
	ASSERT_EQ(alerts.size(), 1u);
	// The inner brackets join the line break to the string first; kSaveFailed + "\n" would be an
	// addition of two plain character arrays, which C++ does not allow.
	EXPECT_EQ(alerts[0], kSaveFailed + ("\n" + reason));
	alerts = window.Post(SaveRequest(window, window.Writer("application/x-7z-compressed"),
	                                 fTmp / "locked", "new.7z"));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kSaveFailed + ("\n" + reason));
	EXPECT_EQ(sha_of(kept), keptSha);
	EXPECT_NE(access((fTmp / "locked/new.7z").c_str(), F_OK), 0);
	// The window still shows what it had, dropped file included, still changed.
	std::vector<std::string> after = window.Names();
	// The dropped file adds one entry to those read before it, and two failed saves must neither
	// lose nor double it.
	EXPECT_EQ(after.size(), before.size() + 1);
	bool changed = false;
	window.Run([&] { changed = window.View()->IsChanged(); });
	EXPECT_TRUE(changed);
	std::vector<std::string> left = tmp_folders(fTemp);
	EXPECT_LE(left.size(), 1u) << "at most the shelter of the first attempt";
}

TEST_F(FreezeTest, AFailedSaveGivesItsRealReason)
{
	ReadOnlyFolder locked(fTmp / "locked", [](const std::string&) {});
	if (!locked.Ready())
		GTEST_SKIP() << "no read-only folder can be made here";
	// Root is stopped by a read-only mount, anyone else by the folder's permissions.
	status_t expected = geteuid() == 0 ? status_t(B_READ_ONLY_DEVICE) : status_t(B_PERMISSION_DENIED);
	ArcWindow window;
	AddPlain(window, fTmp.Write("a.txt", "a"));
	TNorpaArchiver* zip = window.Writer("application/zip");
	status_t status = B_OK;
	// Called directly to get the status itself, which the alert below only shows as text. The
	// source is an empty entry_ref because the window was filled by dropping and has no archive.
	window.Run([&] { status = window.View()->SaveArc(entry_ref(), ref_for(fTmp / "locked/x.zip"), zip); });
	EXPECT_EQ(status, expected);
	std::vector<std::string> alerts = window.Post(SaveRequest(window, zip, fTmp / "locked", "x.zip"));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kSaveFailed + ("\n" + ReadOnlyReason(fTmp / "locked")));
	EXPECT_EQ(window.Names().size(), 1u);
}

TEST_F(FreezeTest, AFullDiskAtTheTargetKeepsTheOldArchive)
{
	// The target lies on a 600k file system while TMPDIR stays outside it, so the 2000000 random
	// bytes run out of room at the target and not while the save is being prepared. The old
	// archive is small, because 20000 equal letters compress well.
	SmallDisk disk(fTmp / "disk", "600k");
	if (!disk.Ready())
		GTEST_SKIP() << "a small file system needs root and tmpfs; not available here";
	std::string target = fTmp / "disk/full.zip";
	run("cd " + shq(fTmp / "src") + " && zip -qr " + shq(target) + " .");
	std::string oldSha = sha_of(target);
	// Random bytes do not compress: the new archive cannot fit.
	run("head -c 2000000 /dev/urandom > " + shq(fTmp / "big.bin"));
	ArcWindow window(target);
	AddPlain(window, fTmp / "big.bin");
	std::vector<std::string> alerts = window.Post(BMessage(MSG_SAVE));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], std::string(kSaveFailed) + "\nディスクがいっぱいです。");
	EXPECT_EQ(sha_of(target), oldSha);
	EXPECT_FALSE(has_partial_file(fTmp / "disk"));
}

TEST_F(FreezeTest, AFullTemporaryFolderFailsAndLeavesTheSourceUntouched)
{
	SmallDisk disk(fTmp / "smalltmp", "64k");
	if (!disk.Ready())
		GTEST_SKIP() << "a small file system needs root and tmpfs; not available here";
	// Replaces the folder chosen in SetUp; TearDown clears the variable in either case. Only the
	// temporary files are put on the small disk here, while the target folder stays outside it.
	setenv("TMPDIR", (fTmp / "smalltmp").c_str(), 1);
	// Written into src before MakeZip packs it. Unpacking 400000 bytes needs far more than the 64k
	// of the temporary folder, so the conversion to tar cannot finish.
	run("head -c 400000 /dev/urandom > " + shq(fTmp / "src/noise.bin"));
	std::string zip = MakeZip("source.zip");
	std::string sourceSha = sha_of(zip);
	ArcWindow window(zip);
	std::vector<std::string> alerts = window.Post(
	    SaveRequest(window, window.Writer("application/x-tar"), fTmp.Path(), "out.tar"));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], std::string(kSaveFailed) + "\nディスクがいっぱいです。");
	EXPECT_EQ(sha_of(zip), sourceSha);
	EXPECT_NE(access((fTmp / "out.tar").c_str(), F_OK), 0);
	EXPECT_TRUE(tmp_folders(fTmp / "smalltmp").empty());
}

TEST_F(FreezeTest, TheRawArchiverNeverWritesAndThePlainFileStays)
{
	std::string plain = fTmp.Write("just.txt", "plain contents");
	ArcWindow window(plain);
	TNorpaArchiver* current = nullptr;
	window.Run([&] { current = window.View()->CurArcver(); });
	ASSERT_NE(dynamic_cast<TNorpaInternalRawArchiver*>(current), nullptr);
	std::vector<std::string> alerts = window.Post(BMessage(MSG_SAVE));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kSaveFailed);
	EXPECT_EQ(run("cat " + shq(plain)), "plain contents");
	EXPECT_TRUE(tmp_folders(fTemp).empty()) << "refused before anything was made";
}

TEST_F(FreezeTest, RequestsWithoutAFormatOrWithoutEntries)
{
	ArcWindow empty;
	TNorpaArchiver* zip = empty.Writer("application/zip");
	// No entries: nothing to save, and no folder made for it.
	status_t status = B_OK;
	// The direct call shows the special status; the same case sent as a message shows what the
	// user sees, an alert without a reason.
	empty.Run([&] { status = empty.View()->SaveArc(entry_ref(), ref_for(fTmp / "x.zip"), zip); });
	EXPECT_EQ(status, NORPA_NOTHING_TO_SAVE);
	std::vector<std::string> alerts = empty.Post(SaveRequest(empty, zip, fTmp.Path(), "empty.zip"));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kSaveFailed);
	EXPECT_TRUE(tmp_folders(fTemp).empty());
	EXPECT_NE(access((fTmp / "empty.zip").c_str(), F_OK), 0);

	// An entry is added first, so the next alert can only be about the format and not about an
	// empty window. With a null archiver the request carries neither the archiver nor a format.
	AddPlain(empty, fTmp.Write("a.txt", "a"));
	alerts = empty.Post(SaveRequest(empty, nullptr, fTmp.Path(), "none.zip"));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kNoFormat);
}

TEST_F(FreezeTest, SaveInAWindowOfDroppedFilesAsksTheApplicationForThePanel)
{
	ArcWindow window;
	AddPlain(window, fTmp.Write("a.txt", "a"));
	// The application's answer is not looked at here: the view only asks.
	EXPECT_TRUE(window.Post(BMessage(MSG_SAVE)).empty());
	// No zip appeared in the test's folder, so the save did not choose a name there by itself.
	EXPECT_TRUE(run("ls -A " + shq(fTmp.Path())).find(".zip") == std::string::npos);
}

TEST_F(FreezeTest, AnotherWindowsArchiverIsServedByThisViewsOwnOfTheSameFormat)
{
	std::string zip = MakeZip("first.zip");
	ArcWindow first(zip);
	ArcWindow second;
	AddPlain(second, fTmp.Write("drop/c.txt", "c"));
	for (const Format& format : kWritable) {
		SCOPED_TRACE(format.extension);
		TNorpaArchiver* foreign = first.Writer(format.mime);
		ASSERT_NE(foreign, nullptr);
		std::string name = std::string("second.") + format.extension;
		// The request is built through the first window, which owns the archiver, but goes to the
		// second. The pointer therefore tells only which format is wanted.
		EXPECT_TRUE(second.Post(SaveRequest(first, foreign, fTmp.Path(), name)).empty());
		// Written in the chosen format by the second window's own archiver.
		EXPECT_EQ(ToolTree(fTmp / name), "./drop/\n./drop/c.txt " + sha_of(fTmp / "drop/c.txt"));
		TNorpaArchiver* used = nullptr;
		second.Run([&] { used = second.View()->CurArcver(); });
		EXPECT_NE(used, foreign);
		EXPECT_EQ(used, second.Writer(format.mime));
	}
	// The first window's archivers still stand on its own archive.
	std::string dest = fTmp / "first-out";
	// Extracting from the first window after the seven saves shows that none of them turned its
	// archivers to another file.
	first.Run([&] { first.View()->DestField()->SetText(dest.c_str()); });
	EXPECT_TRUE(first.Post(BMessage(MSG_MELT_ALL)).empty());
	EXPECT_EQ(tree_of(dest), ToolTree(zip));
}

// Each window saves on its own thread with its own archivers; two at once
// must not meet in any archiver or temporary folder.
TEST_F(FreezeTest, TwoWindowsSaveAtTheSameTime)
{
	std::string zip = MakeZip("both.zip");
	std::string expected = ToolTree(zip);
	ArcWindow first(zip);
	ArcWindow second(zip);
	TNorpaArchiver* sevenZip = first.Writer("application/x-7z-compressed");
	// From the second round on, each window reads its own 7z from the round before: the first
	// window saves a0.7z as a1.7z, the second b0.7z as b1.7z.
	for (int round = 0; round < 3; round++) {
		std::vector<std::unique_ptr<BMessage>> requests;
		// The first window's archiver named in both requests, as the shared
		// panel does.
		requests.emplace_back(new BMessage(
		    SaveRequest(first, sevenZip, fTmp.Path(), "a" + std::to_string(round) + ".7z")));
		requests.emplace_back(new BMessage(
		    SaveRequest(first, sevenZip, fTmp.Path(), "b" + std::to_string(round) + ".7z")));
		// MessageReceived is called straight from each window's job, so the two saves can overlap.
		// The jobs and requests are passed by address and must stay alive until both windows are
		// done, which is what the wait below is for.
		std::function<void()> jobA = [&] { first.View()->MessageReceived(requests[0].get()); };
		std::function<void()> jobB = [&] { second.View()->MessageReceived(requests[1].get()); };
		first.Start(&jobA);
		second.Start(&jobB);
		ASSERT_TRUE(wait_for([&] { return first.Done() && second.Done(); }, 60000000));
		EXPECT_EQ(ToolTree(fTmp / ("a" + std::to_string(round) + ".7z")), expected);
		EXPECT_EQ(ToolTree(fTmp / ("b" + std::to_string(round) + ".7z")), expected);
	}
	EXPECT_TRUE(tmp_folders(fTemp).empty());
}
