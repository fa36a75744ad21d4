// Changing what a window holds: deleting entries and saving without them, dropped folders
// saved as archives, and names read again in another charset. Every archive is made and
// read back by the real tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <sys/fsuid.h>

#include <ColumnListView.h>
#include <TextControl.h>

#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
// Drives a window through deleting, dropping folders, saving and re-reading names, then checks the
// results with zip, unzip, bsdtar and Python rather than with the window's own word. The fixture
// writes a small tree and makes archives from it; tests act on the window's thread with Run or
// send commands with Post, both of which give back the alerts shown meanwhile. What the window
// lists is compared with what the tools find in the saved file. Most groups run once per archive
// format or charset through gtest parameters.
const char kAllDeleted[] =
    "全てのファイルが削除されているため、書庫は保存されませんでした。元の書庫はそのままです。";

// The entries' names as bsdtar lists them, sorted.
std::set<std::string> tool_names(const std::string& archive)
{
	int status = 0;
	// Error output is merged in, so a failing listing shows its reason in the test's message.
	std::string out = run("bsdtar -tf " + shq(archive) + " 2>&1", &status);
	EXPECT_EQ(status, 0) << out;
	std::set<std::string> names;
	size_t at = 0;
	while (at < out.size()) {
		// If the last line has no newline, end is npos and substr simply takes the rest; at then
		// jumps to the size and the loop ends. For "a\nb/\n" the lines are a and b/, and at stops
		// at 5.
		size_t end = out.find('\n', at);
		std::string line = out.substr(at, end - at);
		if (!line.empty())
			names.insert(line);
		at = end == std::string::npos ? out.size() : end + 1;
	}
	return names;
}

class EntriesEditTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		std::string temp = fTmp / "temp";
		mkdir(temp.c_str(), 0755);
		// Temporary files whose place is chosen by TMPDIR then land inside the test's own folder.
		// It must be set before a window is made.
		setenv("TMPDIR", temp.c_str(), 1);
		fTmp.Write("src/readme.txt", "read me\n");
		fTmp.Write("src/docs/guide.txt", std::string(20000, 'g'));
		fTmp.Write("src/docs/notes.txt", "notes\n");
		fTmp.Write("src/日本語/ファイル名.txt", "名前のテスト");
	}
	void TearDown() override { unsetenv("TMPDIR"); }

	std::string MakeArchive(const std::string& extension)
	{
		// The extension picks the tool: zip for "zip", bsdtar with zstd for any other. Both are
		// given whole folders, so the archive has entries such as docs/ and 日本語/ as well as the
		// files.
		std::string archive = fTmp / ("test." + extension);
		std::string src = shq(fTmp / "src");
		if (extension == "zip")
			run("cd " + src + " && zip -qr " + shq(archive) + " readme.txt docs 日本語");
		else
			run("cd " + src + " && bsdtar --zstd -cf " + shq(archive) + " readme.txt docs 日本語");
		return archive;
	}

	// Selects the rows whose names are listed, then deletes them as the context menu does.
	void DeleteRows(ArcWindow& window, const std::set<std::string>& names)
	{
		window.Run([&] {
			ColumnListView* list = window.View()->ListView();
			// Rows selected earlier would be deleted too, so the selection starts empty. A name
			// that matches no row is passed over without an error.
			list->DeselectAll();
			const std::vector<TItemInfo>& infos = window.View()->ItemInfos();
			// Archive order: the rows are the records.
			for (int32 row = 0; row < list->CountItems(); row++)
				if (names.count(infos[row].mInfo.mPath) != 0)
					list->Select(row, true);
		});
		window.Post(BMessage(MSG_DELETE_ENTRIES));
	}

	static std::set<std::string> Without(std::set<std::string> all,
	                                     const std::set<std::string>& gone)
	{
		// all is a copy, so the caller's set stays whole and can be used again for the next
		// comparison.
		for (const std::string& name : gone)
			all.erase(name);
		return all;
	}

	static std::set<std::string> Set(const std::vector<std::string>& names)
	{
		// Order is lost and equal names fall together; tests that care about either compare the
		// vector or its size instead.
		return std::set<std::string>(names.begin(), names.end());
	}

	TempFolder fTmp;
};

// The parameter is the file extension that MakeArchive takes.
class DeleteAndSave : public EntriesEditTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(DeleteAndSave, TheSavedArchiveLacksExactlyTheDeletedEntries)
{
	std::string archive = MakeArchive(GetParam());
	// Two starting points are kept, the tool's listing and the window's, so that each later
	// listing is compared with one from the same source.
	std::set<std::string> before = tool_names(archive);
	ArcWindow window(archive);
	std::set<std::string> listed = Set(window.Names());
	ASSERT_EQ(listed.count("docs/guide.txt"), 1u);

	// A file, and a file whose folder stays.
	DeleteRows(window, {"readme.txt", "docs/guide.txt"});
	EXPECT_TRUE(window.View()->IsChanged());
	EXPECT_EQ(Set(window.Names()), Without(listed, {"readme.txt", "docs/guide.txt"}));

	std::vector<std::string> alerts = window.Post(BMessage(MSG_SAVE));
	EXPECT_TRUE(alerts.empty()) << alerts[0];
	EXPECT_FALSE(window.View()->IsChanged());
	EXPECT_EQ(tool_names(archive), Without(before, {"readme.txt", "docs/guide.txt"}));
	// Names alone would not show a damaged entry, so the content of a file that stays is read back
	// as well.
	EXPECT_EQ(run("bsdtar -xOf " + shq(archive) + " docs/notes.txt"), "notes\n");
}

TEST_P(DeleteAndSave, AFolderGoesWithWhatIsBelowIt)
{
	std::string archive = MakeArchive(GetParam());
	ArcWindow window(archive);
	std::set<std::string> listed = Set(window.Names());
	ASSERT_EQ(listed.count("日本語/"), 1u);
	// Only the folder's own row is selected; the file below it has to go without being named.
	DeleteRows(window, {"日本語/"});
	EXPECT_EQ(Set(window.Names()), Without(listed, {"日本語/", "日本語/ファイル名.txt"}));
	EXPECT_TRUE(window.Post(BMessage(MSG_SAVE)).empty());
	// Looks for the folder's name anywhere in the path, so a file left behind below it is found
	// too, not just the folder's entry.
	for (const std::string& name : tool_names(archive))
		EXPECT_EQ(name.find("日本語"), std::string::npos) << name;
	EXPECT_EQ(tool_names(archive).count("docs/guide.txt"), 1u);
}

TEST_P(DeleteAndSave, DeletingEverythingSavesNothingAndSaysSo)
{
	std::string archive = MakeArchive(GetParam());
	// A hash of the whole file, to show that the refused save did not rewrite the archive even
	// with equal contents.
	std::string before = sha_of(archive);
	ArcWindow window(archive);
	window.Post(BMessage(MSG_SEL_ALL));
	window.Post(BMessage(MSG_DELETE_ENTRIES));
	EXPECT_TRUE(window.Names().empty());
	EXPECT_TRUE(window.View()->IsChanged());
	std::vector<std::string> alerts = window.Post(BMessage(MSG_SAVE));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], kAllDeleted);
	EXPECT_EQ(sha_of(archive), before);
	// Still unsaved: closing the window is what leaves the archive as it is.
	EXPECT_TRUE(window.View()->IsChanged());
}

INSTANTIATE_TEST_SUITE_P(Formats, DeleteAndSave, ::testing::Values("zip", "tar.zst"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
	                         // gtest allows only letters, digits and underscores in these names,
	                         // so the dot of tar.zst is replaced.
	                         return std::string(info.param) == "zip" ? "zip" : "tar_zst";
                         });

TEST_F(EntriesEditTest, TheDeleteKeyInTheListDeletesTheSelectedRows)
{
	std::string archive = MakeArchive("zip");
	ArcWindow window(archive);
	window.Run([&] {
		ColumnListView* list = window.View()->ListView();
		// The key goes to whatever has the focus, and here the list itself must get it.
		list->MakeFocus(true);
		list->Select(0);
	});
	// Read before the key is pressed, while row 0 is still the row that was selected.
	std::string first = window.Names()[0];
	size_t count = window.Names().size();
	press_key(window.Window(), Qt::Key_Delete);
	// The key is handled on another thread, so the row may disappear a little later. The checks
	// below fail if it never does.
	wait_for([&] { return window.Names().size() == count - 1; });
	EXPECT_EQ(window.Names().size(), count - 1);
	EXPECT_EQ(Set(window.Names()).count(first), 0u);
	EXPECT_TRUE(window.View()->IsChanged());
}

TEST_F(EntriesEditTest, DeletingADroppedFileLeavesItOutOfTheNewArchive)
{
	ArcWindow window;
	BMessage drop(B_REFS_RECEIVED);
	entry_ref a = ref_for(fTmp / "src/readme.txt"), b = ref_for(fTmp / "src/docs/notes.txt");
	drop.AddRef("refs", &a);
	drop.AddRef("refs", &b);
	window.Post(drop);
	ASSERT_EQ(window.Names().size(), 2u);
	// A dropped file is listed with the folder it lies in, so src/docs/notes.txt appears as
	// docs/notes.txt and src/readme.txt keeps src/.
	DeleteRows(window, {"src/readme.txt"});
	EXPECT_EQ(window.Names(), std::vector<std::string>{"docs/notes.txt"});
	EXPECT_TRUE(window.View()->IsChanged());

	TNorpaArchiver* zip = window.Writer("application/zip");
	ASSERT_NE(zip, nullptr);
	std::string target = fTmp / "out.zip";
	// The first reference is empty because this window was not opened from an archive; the second
	// is the file to write.
	window.Run([&] { window.View()->SaveArc(entry_ref(), ref_for(target), zip); });
	EXPECT_EQ(tool_names(target), std::set<std::string>{"docs/notes.txt"});
}

// A dropped tree with a folder that is empty, a Japanese name, a link inside the tree and
// one that leads out of it.
class DroppedFolder : public EntriesEditTest, public ::testing::WithParamInterface<const char*>
{
protected:
	std::string MakeTree()
	{
		fTmp.Write("drop/photos/2024/a.jpg", "jpeg bytes");
		fTmp.Write("drop/photos/日本語の名前.txt", "日本");
		mkdir((fTmp / "drop/photos/empty").c_str(), 0755);
		symlink("2024/a.jpg", (fTmp / "drop/photos/link").c_str());
		// The target exists outside the tree, so following the link would bring in foreign files.
		// Only the link itself may be stored.
		symlink("/etc", (fTmp / "drop/photos/outside").c_str());
		return fTmp / "drop/photos";
	}
};

TEST_P(DroppedFolder, IsSavedWithTheFolderNameOnTop)
{
	std::string folder = MakeTree();
	ArcWindow window;
	BMessage drop(B_REFS_RECEIVED);
	entry_ref ref = ref_for(folder);
	drop.AddRef("refs", &ref);
	EXPECT_TRUE(window.Post(drop).empty());
	// Only the empty folder has an entry of its own. photos and 2024 show up just as parts of the
	// paths below them, and each link is one entry, never the thing it points to.
	std::set<std::string> expected = {"photos/2024/a.jpg", "photos/empty/", "photos/link",
	                                  "photos/outside", "photos/日本語の名前.txt"};
	EXPECT_EQ(Set(window.Names()), expected);
	EXPECT_TRUE(window.View()->IsChanged());
	// Extracted as dropped files are, the empty folder among them.
	std::string out = fTmp / "melted";
	mkdir(out.c_str(), 0755);
	window.Run([&] { window.View()->DestField()->SetText(out.c_str()); });
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
	struct stat st;
	// The folder is expected directly under the destination, without photos/ in front, unlike its
	// name in the list.
	EXPECT_TRUE(stat((out + "/empty").c_str(), &st) == 0 && S_ISDIR(st.st_mode));

	std::string mime =
	    std::string(GetParam()) == "zip" ? "application/zip" : "application/x-zstd-compressed-tar";
	TNorpaArchiver* writer = window.Writer(mime);
	ASSERT_NE(writer, nullptr);
	std::string target = fTmp / (std::string("out.") + GetParam());
	// Starts as a failure, so B_OK can only have come from SaveArc.
	status_t saved = B_ERROR;
	window.Run([&] { saved = window.View()->SaveArc(entry_ref(), ref_for(target), writer); });
	ASSERT_EQ(saved, B_OK);
	EXPECT_EQ(tool_names(target), expected);
	// The long listing prints a link as name -> target, which shows that both links were stored as
	// links with their target text unchanged.
	std::string verbose = run("bsdtar -tvf " + shq(target));
	EXPECT_NE(verbose.find("photos/link -> 2024/a.jpg"), std::string::npos) << verbose;
	EXPECT_NE(verbose.find("photos/outside -> /etc"), std::string::npos) << verbose;
	EXPECT_EQ(run("bsdtar -xOf " + shq(target) + " photos/2024/a.jpg"), "jpeg bytes");
	// A second tool reads the zip too, as the empty folder and the Japanese name must hold up
	// outside bsdtar.
	if (std::string(GetParam()) == "zip") {
		std::string listing = run("unzip -l " + shq(target));
		EXPECT_NE(listing.find("photos/empty/"), std::string::npos) << listing;
		EXPECT_NE(listing.find("photos/日本語の名前.txt"), std::string::npos) << listing;
	}
}

INSTANTIATE_TEST_SUITE_P(Formats, DroppedFolder, ::testing::Values("zip", "tar.zst"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
	                         return std::string(info.param) == "zip" ? "zip" : "tar_zst";
                         });

// Dropped as a user who may not read it: the window thread's file system user is nobody's
// (which also drops root's right to read anything) while the drop is handled.
std::vector<std::string> drop_as_nobody(ArcWindow& window, const std::string& path)
{
	BMessage drop(B_REFS_RECEIVED);
	entry_ref ref = ref_for(path);
	drop.AddRef("refs", &ref);
	// Remembered so that the same file system user can be put back before the window's thread goes
	// on to other work.
	uid_t was = geteuid();
	return window.Run([&] {
		setfsuid(65534);
		// Called directly instead of posted, so that the whole reading of the folder happens
		// between the two setfsuid calls. On Linux setfsuid changes just the calling thread, so
		// the test's own thread keeps its rights.
		window.View()->RefsReceived(&drop);
		setfsuid(was);
	});
}

TEST_F(EntriesEditTest, AnUnreadableDroppedFolderIsSaidSo)
{
	// The folder above must be open to everybody, or nobody would already fail there and the alert
	// would not be about locked itself.
	chmod(fTmp.Path().c_str(), 0755);
	fTmp.Write("locked/secret.txt", "x");
	chmod((fTmp / "locked").c_str(), 0);
	ArcWindow window;
	std::vector<std::string> alerts = drop_as_nobody(window, fTmp / "locked");
	// Opened again before the assertions, because a failing ASSERT leaves the test at once and the
	// folder would stay shut.
	chmod((fTmp / "locked").c_str(), 0755);
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], "フォルダ「locked」を読めませんでした。");
	EXPECT_TRUE(window.Names().empty());
	EXPECT_FALSE(window.View()->IsChanged());
}

TEST_F(EntriesEditTest, AFolderPartlyUnreadableAddsTheRestAndSaysWhatNot)
{
	chmod(fTmp.Path().c_str(), 0755);
	fTmp.Write("part/open.txt", "open");
	fTmp.Write("part/shut/secret.txt", "x");
	// Everything on the way is readable except shut, so exactly one folder fails: the alert must
	// count 1 and name its path, and open.txt must still be added.
	chmod((fTmp / "part").c_str(), 0755);
	chmod((fTmp / "part/open.txt").c_str(), 0644);
	chmod((fTmp / "part/shut").c_str(), 0);
	ArcWindow window;
	std::vector<std::string> alerts = drop_as_nobody(window, fTmp / "part");
	chmod((fTmp / "part/shut").c_str(), 0755);
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], "「part」の中の 1 個のフォルダを読めませんでした。"
	                     "その中のファイルは追加されていません。\n最初のもの：" +
	                         fTmp / "part/shut");
	EXPECT_EQ(window.Names(), std::vector<std::string>{"part/open.txt"});
}

// A zip whose names are stored in a legacy charset, with no UTF-8 flag, written by a DOS host.
std::string legacy_zip(const std::string& path, const char* charset,
                       const std::vector<std::string>& names)
{
	// The overridden method returns the name's bytes in the given charset and leaves the flags
	// alone, so nothing marks the name as UTF-8. Each file's content is its own name in UTF-8,
	// which lets a test tell later which entry it has extracted.
	std::string script = "import zipfile,sys\n"
	                     "class Raw(zipfile.ZipInfo):\n"
	                     "    def _encodeFilenameFlags(self):\n"
	                     "        return self.filename.encode(sys.argv[2]), self.flag_bits\n"
	                     "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
	                     "for n in sys.argv[3:]:\n"
	                     "    i = Raw(n)\n"
	                     "    i.create_system = 0\n"
	                     "    z.writestr(i, n.encode('utf-8'))\n"
	                     "z.close()\n";
	// With -c the script's first real argument is sys.argv[1]: the path, then the charset, then
	// the names.
	std::string command = "python3 -c " + shq(script) + " " + shq(path) + " " + charset;
	for (const std::string& name : names)
		command += " " + shq(name);
	int status = 0;
	run(command, &status);
	EXPECT_EQ(status, 0);
	return path;
}

// A tar whose names are stored in a legacy charset (GNU format, no pax UTF-8 names).
std::string legacy_tar(const std::string& path, const char* charset,
                       const std::vector<std::string>& names)
{
	// The size has to be set by hand, since addfile copies just that many bytes from the stream.
	// It counts bytes, not characters: Größe.txt has 9 characters but 11 bytes in UTF-8. As in
	// legacy_zip, the content is the name.
	std::string script = "import tarfile,sys,io\n"
	                     "t = tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT,"
	                     " encoding=sys.argv[2])\n"
	                     "for n in sys.argv[3:]:\n"
	                     "    data = n.encode('utf-8')\n"
	                     "    i = tarfile.TarInfo(n)\n"
	                     "    i.size = len(data)\n"
	                     "    t.addfile(i, io.BytesIO(data))\n"
	                     "t.close()\n";
	std::string command = "python3 -c " + shq(script) + " " + shq(path) + " " + charset;
	for (const std::string& name : names)
		command += " " + shq(name);
	int status = 0;
	run(command, &status);
	EXPECT_EQ(status, 0);
	return path;
}

// One archive to make and two ways to read it. The label is also the test's name, so it may hold
// only letters, digits and underscores. The charset in other must be one the window offers, and it
// must turn the names into different text without making two of them equal.
struct LegacyCase {
	const char* label;
	bool tar;
	const char* charset;
	std::vector<std::string> names;
	const char* other; // a wrong reading the user might pick
};

// gtest finds this by its name and the argument's type, and then prints the label in place of the
// raw bytes of the struct.
void PrintTo(const LegacyCase& c, std::ostream* os)
{
	*os << c.label;
}

class NamesCharset : public EntriesEditTest, public ::testing::WithParamInterface<LegacyCase>
{
};

// Goes through wrong, right and wrong again on one window, so that each reading has to replace the
// one before it, in the list as well as in what is extracted or saved.
TEST_P(NamesCharset, ReadAgainInTheChosenCharsetAndExtractedSo)
{
	const LegacyCase& c = GetParam();
	std::string archive = c.tar ? legacy_tar(fTmp / "legacy.tar", c.charset, c.names)
	                            : legacy_zip(fTmp / "legacy.zip", c.charset, c.names);
	std::set<std::string> right(c.names.begin(), c.names.end());
	ArcWindow window(archive);
	ASSERT_EQ(window.Names().size(), c.names.size());

	std::vector<std::string> charsets;
	std::string detected;
	bool offered = false;
	window.Run([&] { offered = window.View()->NameCharsets(&charsets, &detected); });
	ASSERT_TRUE(offered);
	EXPECT_NE(std::find(charsets.begin(), charsets.end(), c.charset), charsets.end());
	EXPECT_NE(std::find(charsets.begin(), charsets.end(), c.other), charsets.end());
	// Only asks that the detected charset is among those offered. It may be a wrong guess, which
	// is why the test goes on to choose one itself.
	EXPECT_NE(std::find(charsets.begin(), charsets.end(), detected), charsets.end());

	// Read wrongly on purpose: the rows, and what extraction writes, follow the choice.
	BMessage wrong(MSG_NAME_CHARSET);
	wrong.AddString(FIELD_CHARSET, c.other);
	window.Post(wrong);
	std::set<std::string> misread = Set(window.Names());
	// Misread names must still be as many as the entries, or the comparison with the extracted
	// files would miss one.
	EXPECT_EQ(misread.size(), c.names.size());
	EXPECT_NE(misread, right);
	window.Run([&] { offered = window.View()->NameCharsets(&charsets, &detected); });
	// After a choice the same call reports the chosen charset in place of the guess.
	EXPECT_EQ(detected, c.other);
	// Reading the names another way is not an edit, so there is nothing to save yet.
	EXPECT_FALSE(window.View()->IsChanged());

	std::string out = fTmp / "out";
	mkdir(out.c_str(), 0755);
	window.Run([&] { window.View()->DestField()->SetText(out.c_str()); });
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
	std::set<std::string> extracted;
	// Collects the misread names that exist on disk; being equal to the whole set means that none
	// is missing.
	for (const std::string& name : misread)
		if (access((out + "/" + name).c_str(), F_OK) == 0)
			extracted.insert(name);
	EXPECT_EQ(extracted, misread);

	BMessage rightly(MSG_NAME_CHARSET);
	rightly.AddString(FIELD_CHARSET, c.charset);
	window.Post(rightly);
	EXPECT_EQ(Set(window.Names()), right);
	// Emptied first, so that nothing written under the wrong names is still there for the second
	// extraction.
	run("rm -rf " + shq(out) + " && mkdir " + shq(out));
	EXPECT_TRUE(window.Post(BMessage(MSG_MELT_ALL)).empty());
	// Each file contains its own name, so this shows both that the name is right and that it
	// belongs to the right content.
	for (const std::string& name : c.names)
		EXPECT_EQ(run("cat " + shq(out + "/" + name)), name) << name;

	// Saved over itself, the archive keeps the names as they were read.
	window.Post(wrong);
	// The wrong reading was chosen again just before, so the saved archive must hold the misread
	// names, and the tool must now see the same text as the window did.
	EXPECT_TRUE(window.Post(BMessage(MSG_SAVE)).empty());
	EXPECT_EQ(tool_names(archive), misread);
}

// The cp866 and cp437 cases are each other's wrong reading. The last case is the only tar and
// takes the other path through the helpers.
INSTANTIATE_TEST_SUITE_P(
    Archives, NamesCharset,
    ::testing::Values(
        LegacyCase{
            "cp932", false, "CP932", {"日本語のファイル.txt", "写真/旅行の記録.txt"}, "CP866"},
        LegacyCase{"cp866", false, "CP866", {"Привет мир.txt", "Документы/отчёт.txt"}, "CP437"},
        LegacyCase{"cp437", false, "CP437", {"Größe.txt", "Übersicht/Café.txt"}, "CP866"},
        LegacyCase{
            "tar_cp1251", true, "CP1251", {"Привет мир.txt", "Документы/отчёт.txt"}, "CP866"}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) { return info.param.label; });

TEST_F(EntriesEditTest, NamesDeclaredUtf8OfferNoOtherCharset)
{
	// zip marks the Japanese names in this archive as UTF-8, so there is no doubt about how to
	// read them.
	std::string archive = MakeArchive("zip");
	ArcWindow window(archive);
	std::vector<std::string> charsets;
	std::string detected;
	// Starts as true, so the false expected below must come from the call.
	bool offered = true;
	window.Run([&] { offered = window.View()->NameCharsets(&charsets, &detected); });
	EXPECT_FALSE(offered);
}

} // namespace
