// Opening entries with the desktop's application through real archive windows:
// the entry is extracted into the window's private folder (0700, gone when the
// window closes) and handed to a test application that a private desktop
// registers for its type; a written copy makes the window ask, and a yes saves
// the archive with the new bytes, read back with the real tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <QLineEdit>

#include <ColumnListView.h>
#include <TextControl.h>

#include "../app/PrivateDesktop.h"
#include "ArcWindowTestUtil.h"
#include "MessageCodes.h"
#include "TOpenedEntries.h"
#include "TPasswordDialog.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
const char kQuestion[] = "「{name}」が変更されました。書庫を更新しますか？";

// Swaps the 6 characters of "{name}" for the file's own name, without its folders:
// docs/more/deep.txt is asked about as 「deep.txt」.
std::string question_for(const std::string& name)
{
	std::string text = kQuestion;
	text.replace(text.find("{name}"), 6, name);
	return text;
}

// A file that does not exist yet gives an empty list, so the log can be polled before the
// application has first run.
std::vector<std::string> lines_of(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// Joins the dialog's lines for a failure message; they are read with the dialog locked because its
// own thread may change them.
std::string lines_of_dialog(TPasswordDialogWindow* dialog)
{
	std::string all;
	locked(dialog, [&] {
		for (const std::string& line : dialog->Lines())
			all += line + "\n";
	});
	return all;
}

class OpenEntryTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fTemp = fTmp / "temp";
		mkdir(fTemp.c_str(), 0755);
		// Has to be set before a window extracts anything, since the tests expect the private
		// folder directly below fTemp.
		setenv("TMPDIR", fTemp.c_str(), 1);
		fDesktop.reset(new PrivateDesktop(fTmp / "desktop"));
		// The test's application: it writes the path it was given to the log.
		fLog = fTmp / "opened.log";
		std::string opener = fTmp / "va-opener";
		// The script appends one line per launch, so the log adds up over a test. The temporary
		// stream closes at the end of this statement, which leaves the script complete before it
		// is run.
		std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$VA_OPENED_LOG\"\n";
		chmod(opener.c_str(), 0700);
		setenv("VA_OPENED_LOG", fLog.c_str(), 1);
		// %f hands over a single file, so several opened entries mean several launches and a log
		// line for each.
		fDesktop->AddApplication("va-opener.desktop", opener + " %f",
		                         "MimeType=text/plain;inode/directory;\n");
		// The generic octet-stream type is included so that a file not recognised as text still
		// reaches the test application.
		for (const char* type : {"text/plain", "inode/directory", "application/octet-stream"})
			fDesktop->SetDefault(type, "va-opener.desktop");

		fTmp.Write("src/readme.txt", "read me\n");
		fTmp.Write("src/docs/guide.txt", "the guide\n");
		fTmp.Write("src/docs/more/deep.txt", "deep down\n");
	}
	void TearDown() override
	{
		// The environment belongs to the whole process; what SetUp put there would otherwise carry
		// over into the next test.
		fDesktop.reset();
		unsetenv("VA_OPENED_LOG");
		unsetenv("TMPDIR");
	}

	std::string MakeZip(const std::string& name, const std::string& options = "")
	{
		std::string archive = fTmp / name;
		// Zipping "." from inside src stores names such as docs/guide.txt. The options go to the
		// shell unquoted, so one string can hold several words.
		run("cd " + shq(fTmp / "src") + " && zip -qr " + options + " " + shq(archive) + " .");
		return archive;
	}
	std::string MakeTar(const std::string& name, const std::string& options)
	{
		std::string archive = fTmp / name;
		// Unlike zip, bsdtar keeps the leading "./", so the same entry is stored here as
		// ./docs/guide.txt.
		run("cd " + shq(fTmp / "src") + " && bsdtar -cf " + shq(archive) + " " + options + " .");
		return archive;
	}

	// The entry's bytes as the real tool reads them.
	std::string ToolRead(const std::string& archive, const std::string& entry)
	{
		int status = 0;
		// The entry must be spelled as the archive stores it, with "./" for a tar. The status is
		// checked so that a missing entry does not pass as an empty one.
		std::string out = run("bsdtar -xOf " + shq(archive) + " " + shq(entry), &status);
		EXPECT_EQ(status, 0) << archive << " " << entry;
		return out;
	}

	// Selects the rows of these entries and opens them on the window's thread.
	std::vector<std::string> Open(ArcWindow& window, const std::vector<std::string>& entries)
	{
		// Run gives back the texts of the alerts the job raised; an empty result means the opening
		// met no complaint.
		return window.Run([&] {
			TVArchiverView* view = window.View();
			ColumnListView* list = view->ListView();
			// Rows left selected by an earlier call would be opened again along with the new ones.
			list->DeselectAll();
			for (int32 i = 0; i < list->CountItems(); i++) {
				// An archive entry is known by its path in the archive, a plain file row by its
				// path on disk. The list and ItemInfos share the same row index.
				std::string path = view->ItemInfos()[i].mIsArcEntry
				                       ? view->ItemInfos()[i].mInfo.mPath
				                       : std::string(view->ItemInfos()[i].mFilePath);
				for (const std::string& entry : entries) {
					// The second form lets callers write docs/guide.txt for a tar as well. Each
					// match extends the selection instead of replacing it.
					if (path == entry || path == "./" + entry)
						list->Select(i, true);
				}
			}
			view->OpenSelectedEntries();
		});
	}

	// The paths the test application got, once it got count of them.
	std::vector<std::string> Opened(size_t count)
	{
		// Count covers all openings since the test began: a second one waits for 2. A timeout is
		// not reported here, so callers assert the size themselves.
		wait_for([&] { return lines_of(fLog).size() >= count; }, 30000000);
		return lines_of(fLog);
	}

	// Empty as long as the window has extracted nothing for opening. Read on the window's thread,
	// which owns the view.
	std::string PrivateFolder(ArcWindow& window)
	{
		std::string folder;
		window.Run([&] {
			if (window.View()->OpenedEntries() != nullptr)
				folder = window.View()->OpenedEntries()->Folder();
		});
		return folder;
	}

	// The update question, read and answered with key.
	std::string Answer(Qt::Key key)
	{
		// Without an alert the result is "", which no expected question equals, so the caller's
		// comparison fails.
		BAlert* alert = nullptr;
		wait_for([&] { return (alert = shown_alert()) != nullptr; }, 30000000);
		if (alert == nullptr)
			return "";
		std::string text = alert_body(alert);
		pump(30000);
		press_key(alert, key);
		// Only the pointer is compared, because the alert may be gone once answered; its text was
		// read before the key for the same reason.
		wait_for([&] { return shown_alert() != alert; });
		return text;
	}

	// Writes as an editor saves: a new file renamed over the old one.
	void Edit(const std::string& path, const std::string& content)
	{
		// The new file lies in the same folder so that rename can replace the old one in a single
		// step. The path then names a different file, so a watcher holding on to the old one would
		// miss the change.
		std::string next = path + ".new";
		std::ofstream(next, std::ios::binary) << content;
		ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);
	}

	// Declared first and so destroyed last, since the desktop, the log and the temp folder all lie
	// below it.
	TempFolder fTmp;
	std::string fTemp;
	std::string fLog;
	std::unique_ptr<PrivateDesktop> fDesktop;
};
} // namespace

TEST_F(OpenEntryTest, ADoubleClickExtractsIntoAPrivateFolderAndTheApplicationGetsTheFile)
{
	std::string zip = MakeZip("docs.zip");
	auto window = std::make_unique<ArcWindow>(zip);
	int32 row = -1;
	BRect frame;
	ColumnListView* list = nullptr;
	window->Run([&] {
		list = window->View()->ListView();
		for (int32 i = 0; i < list->CountItems(); i++) {
			if (std::string(window->View()->ItemInfos()[i].mInfo.mPath) == "docs/guide.txt")
				row = i;
		}
		if (row >= 0)
			frame = list->ItemFrame(row);
	});
	ASSERT_GE(row, 0);
	QWidget* widget = view_widget(list);
	ASSERT_NE(widget, nullptr);
	QPoint at(int(frame.left + 40), int((frame.top + frame.bottom) / 2));
	// Two plain clicks at one point rather than a ready-made double-click event, so the pair
	// itself has to be taken as a double click.
	QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
	QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);

	std::vector<std::string> opened = Opened(1);
	ASSERT_EQ(opened.size(), 1u);
	std::string folder = PrivateFolder(*window);
	ASSERT_FALSE(folder.empty());
	EXPECT_TRUE(std::regex_match(folder, std::regex(fTemp + "/VintoroArchiverTmp_[a-z]{6}")))
	    << folder;
	struct stat st;
	ASSERT_EQ(stat(folder.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(opened[0].rfind(folder + "/", 0), 0u) << opened[0];
	// "/docs/guide.txt" is 15 characters; the entry keeps its folders below the private one.
	EXPECT_EQ(opened[0].substr(opened[0].size() - 15), "/docs/guide.txt");
	EXPECT_EQ(TempFolder::Read(opened[0]), ToolRead(zip, "docs/guide.txt"));

	// Opened again: the same copy, which may hold the user's edits.
	std::ofstream(opened[0], std::ios::app) << "edited\n";
	// The append sets off the update question; declining it leaves the edit in the copy only and
	// clears the alert before the next opening.
	Answer(Qt::Key_Escape);
	EXPECT_TRUE(Open(*window, {"docs/guide.txt"}).empty());
	opened = Opened(2);
	ASSERT_EQ(opened.size(), 2u);
	EXPECT_EQ(opened[1], opened[0]);
	EXPECT_EQ(TempFolder::Read(opened[1]), "the guide\nedited\n");

	// The window is held by pointer so that it can be closed here, while the test can still look
	// for the folder.
	window.reset();
	EXPECT_NE(access(folder.c_str(), F_OK), 0) << "the private folder outlived the window";
}

TEST_F(OpenEntryTest, AFolderRowOpensTheFolderWithEverythingBelowIt)
{
	std::string zip = MakeZip("folders.zip");
	ArcWindow window(zip);
	EXPECT_TRUE(Open(window, {"docs/"}).empty());
	std::vector<std::string> opened = Opened(1);
	ASSERT_EQ(opened.size(), 1u);
	// The row's path ends in a slash, "docs/", but the application gets the folder without it.
	EXPECT_EQ(opened[0].substr(opened[0].size() - 5), "/docs");
	EXPECT_EQ(tree_of(opened[0]), tree_of(fTmp / "src/docs"));

	// A file below it edited there asks as well, and yes saves it.
	Edit(opened[0] + "/more/deep.txt", "deeper now\n");
	EXPECT_EQ(Answer(Qt::Key_U), question_for("deep.txt"));
	// The empty job waits behind the save on the window's thread, and its empty result shows the
	// save raised no alert.
	EXPECT_TRUE(window.Run([] {}).empty());
	EXPECT_EQ(ToolRead(zip, "docs/more/deep.txt"), "deeper now\n");
	EXPECT_EQ(ToolRead(zip, "docs/guide.txt"), "the guide\n");
}

TEST_F(OpenEntryTest, APlainFileRowOpensTheFileItself)
{
	std::string plain = fTmp.Write("dropped/note.txt", "a note\n");
	ArcWindow window;
	// The window has no archive; the file becomes a row of its own, whose path is the one on disk.
	window.Run([&] { window.View()->AddArc(ref_for(plain), window.View()->InternalArcver()); });
	EXPECT_TRUE(Open(window, {plain}).empty());
	std::vector<std::string> opened = Opened(1);
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(opened[0], plain);
	EXPECT_TRUE(PrivateFolder(window).empty()) << "nothing was extracted";
}

TEST_F(OpenEntryTest, SeveralRowsOpenEachAndMoreThanTenAreRefused)
{
	// Eleven is the smallest number over the limit of ten.
	for (int i = 0; i < 11; i++)
		fTmp.Write("src/many/file" + std::to_string(i) + ".txt", std::to_string(i));
	std::string zip = MakeZip("many.zip");
	ArcWindow window(zip);
	std::vector<std::string> eleven;
	for (int i = 0; i < 11; i++)
		eleven.push_back("many/file" + std::to_string(i) + ".txt");
	std::vector<std::string> alerts = Open(window, eleven);
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], "一度に開けるのは 10 個までです。");
	// The script creates the log at its first launch, so a missing log means not even the first
	// ten were opened.
	EXPECT_NE(access(fLog.c_str(), F_OK), 0) << "nothing is opened";

	EXPECT_TRUE(Open(window, {"readme.txt", "docs/guide.txt", "many/file3.txt"}).empty());
	std::vector<std::string> opened = Opened(3);
	ASSERT_EQ(opened.size(), 3u);
	// Each file is opened by a separate process, so the order of the log lines is not fixed.
	std::sort(opened.begin(), opened.end());
	std::vector<std::string> contents;
	for (const std::string& path : opened)
		contents.push_back(TempFolder::Read(path));
	std::sort(contents.begin(), contents.end());
	EXPECT_EQ(contents, (std::vector<std::string>{"3", "read me\n", "the guide\n"}));
}

struct Writable {
	const char* name;
	const char* options; // bsdtar's, or "zip"
};

// Lets the test framework print a parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Writable& format)
{
	return out << format.name;
}

class OpenEntryUpdateTest : public OpenEntryTest, public ::testing::WithParamInterface<Writable>
{
protected:
	std::string MakeArchive()
	{
		std::string name = std::string("update.") + GetParam().name;
		// "zip" is a marker that selects the other tool, not an option passed to bsdtar.
		if (std::string(GetParam().options) == "zip")
			return MakeZip(name);
		return MakeTar(name, GetParam().options);
	}
};

TEST_P(OpenEntryUpdateTest, AChangedFileAsksAndYesSavesTheNewBytes)
{
	std::string archive = MakeArchive();
	ArcWindow window(archive);
	EXPECT_TRUE(Open(window, {"docs/guide.txt"}).empty());
	std::vector<std::string> opened = Opened(1);
	ASSERT_EQ(opened.size(), 1u);

	Edit(opened[0], "a new guide, longer than the old one\n");
	EXPECT_EQ(Answer(Qt::Key_U), question_for("guide.txt"));
	// The save ran on the window's thread before this job.
	EXPECT_TRUE(window.Run([] {}).empty());
	std::string entry =
	    std::string(GetParam().options) == "zip" ? "docs/guide.txt" : "./docs/guide.txt";
	EXPECT_EQ(ToolRead(archive, entry), "a new guide, longer than the old one\n");
	// Cutting the 14 characters of docs/guide.txt leaves "" or "./", giving readme.txt or
	// ./readme.txt; the neighbouring entry must survive the rewrite.
	EXPECT_EQ(ToolRead(archive, entry.substr(0, entry.size() - 14) + "readme.txt"), "read me\n");
	// Starts as true so that the check fails if the job never sets it.
	bool changed = true;
	window.Run([&] { changed = window.View()->IsChanged(); });
	EXPECT_FALSE(changed);

	// A second change asks again; no leaves the archive as it is.
	std::string saved = sha_of(archive);
	Edit(opened[0], "not wanted\n");
	EXPECT_EQ(Answer(Qt::Key_Escape), question_for("guide.txt"));
	// Lets the window finish handling the answer before the archive is hashed.
	EXPECT_TRUE(window.Run([] {}).empty());
	EXPECT_EQ(sha_of(archive), saved);
	EXPECT_EQ(TempFolder::Read(opened[0]), "not wanted\n") << "the user's copy stays";
}

INSTANTIATE_TEST_SUITE_P(Formats, OpenEntryUpdateTest,
                         ::testing::Values(Writable{"zip", "zip"},
                                           Writable{"tar.gz", "--format=pax -z"}),
                         [](const auto& info) {
	                         // Test names may hold only letters, digits and underscores, so the
	                         // dot of tar.gz has to go.
	                         return std::string(info.param.name) == "zip" ? "zip" : "tar_gz";
                         });

TEST_F(OpenEntryTest, AnEntryOfAFormatWithoutAWriterNeverAsks)
{
	std::string cpio = MakeTar("readonly.cpio", "--format=cpio");
	std::string sha = sha_of(cpio);
	ArcWindow window(cpio);
	bool writable = true;
	window.Run([&] { writable = window.View()->CanUpdateArchive(); });
	EXPECT_FALSE(writable);
	EXPECT_TRUE(Open(window, {"docs/guide.txt"}).empty());
	std::vector<std::string> opened = Opened(1);
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(TempFolder::Read(opened[0]), "the guide\n");
	Edit(opened[0], "changed\n");
	// As the watcher would tell it, had it been asked to watch.
	std::vector<std::string> alerts = window.Run([&] {
		// Sent by hand to show that the view itself ignores the change; the count below shows that
		// no watcher posted one.
		BMessage changed(MSG_OPENED_FILE_CHANGED);
		changed.AddString("path", opened[0].c_str());
		window.View()->MessageReceived(&changed);
		EXPECT_EQ(window.View()->OpenedEntries()->ChangesPosted(), 0);
	});
	EXPECT_TRUE(alerts.empty());
	EXPECT_EQ(sha_of(cpio), sha);
}

TEST_F(OpenEntryTest, AnEncryptedEntryAsksForThePasswordFirst)
{
	const char password[] = "open-Pw-7";
	std::string zip = MakeZip("secret.zip", std::string("-P ") + password);
	ArcWindow window(zip);
	// Start returns while the job is still blocked on the password, leaving this thread free to
	// answer. It takes a pointer, so the job must live until Done.
	std::function<void()> job = [&] {
		ColumnListView* list = window.View()->ListView();
		for (int32 i = 0; i < list->CountItems(); i++) {
			if (std::string(window.View()->ItemInfos()[i].mInfo.mPath) == "docs/guide.txt")
				list->Select(i);
		}
		window.View()->OpenSelectedEntries();
	};
	window.Start(&job);
	TPasswordDialogWindow* dialog = nullptr;
	ASSERT_TRUE(wait_for(
	    [&] { return (dialog = shown_window<TPasswordDialogWindow>()) != nullptr; }, 30000000));
	BTextView* field = nullptr;
	locked(dialog, [&] { field = dialog->Field(0)->TextView(); });
	QLineEdit* line = nullptr;
	// Keys typed before the field has the focus would be lost, so wait for both the widget and the
	// focus.
	ASSERT_TRUE(wait_for([&] {
		line = dynamic_cast<QLineEdit*>(view_widget(field));
		return line != nullptr && window_widget(dialog)->focusWidget() == line;
	}));
	EXPECT_NE(access(fLog.c_str(), F_OK), 0) << "opened before the password";
	QTest::keyClicks(line, QString::fromUtf8(password));
	std::string typed;
	// Return must wait until the dialog's own field holds the whole password, or a shorter one
	// could be answered.
	ASSERT_TRUE(wait_for([&] {
		locked(dialog, [&] { typed = dialog->Field(0)->Text(); });
		return typed == password;
	}));
	press_key(dialog, Qt::Key_Return);
	// Done, or asked again (a new dialog) when the typed password did not fit.
	auto asked_again = [&] {
		TPasswordDialogWindow* shown = shown_window<TPasswordDialogWindow>();
		// The answered dialog may still be showing for a moment; only a different one counts as
		// asking again.
		return shown != nullptr && shown != dialog;
	};
	ASSERT_TRUE(wait_for([&] { return window.Done() || asked_again(); }, 30000000));
	if (TPasswordDialogWindow* again = shown_window<TPasswordDialogWindow>()) {
		ADD_FAILURE() << "asked again: " << lines_of_dialog(again);
		// Cancels the second dialog so that the job can end and the test fails with a message
		// instead of waiting out the time.
		press_key(again, Qt::Key_Escape);
	}
	ASSERT_TRUE(wait_for([&] { return window.Done(); }, 30000000));
	std::vector<std::string> opened = Opened(1);
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_EQ(TempFolder::Read(opened[0]), "the guide\n");
}
