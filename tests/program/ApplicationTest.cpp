// The application object with real archive windows on the display
// (offscreen): cascading, routing of panel answers and of launch files, and
// requests with missing fields. The application's loop does not run; its
// handlers are called off the main thread, as its own thread would.
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <string>

#include <QWidget>

#include <Alert.h>
#include <AlertUtils.h>
#include <Button.h>
#include <Entry.h>
#include <File.h>
#include <FilePanel.h>
#include <Message.h>
#include <OS.h>
#include <Resources.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <Window.h>

#include "Globals.h"
#include "MessageCodes.h"
#include "Server.h"
#include "ServerPrivate.h"
#include "TVArchiverApp.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"
#include "WindowPrivate.h"

#include "../framework/TempFolder.h"

namespace
{

// The one application object of the process, made at the first call and kept for every test. The
// runtime folder and the program's path must be set before the constructor runs.
TVArchiverApp* the_app()
{
	static TempFolder sRuntime;
	static TVArchiverApp* sApp = [] {
		// Single launch must meet no running program of the user's.
		setenv("XDG_RUNTIME_DIR", sRuntime.Path().c_str(), 1);
		gAppPrivacy.AnaExePath(VA_PROGRAM_FOLDER "/varchiver");
		return new TVArchiverApp();
	}();
	return sApp;
}

// Runs the display on the calling thread until done() holds or the timeout in microseconds, 20
// seconds by default, has passed. done() is called over and over and once more at the end, so it
// must bear repeating.
bool wait_for(const std::function<bool()>& done, bigtime_t timeout = 20000000)
{
	bigtime_t end = system_time() + timeout;
	BPrivate::server::RunUntil([&] { return done() || system_time() > end; });
	return done();
}

// Runs fn on a thread of its own while the display runs.
template <class F> void on_app_thread(F fn)
{
	// A handler may need the display to open or query a window. Simply blocking here would leave
	// both sides waiting, so the display is kept running until fn has finished.
	auto done = std::async(std::launch::async, fn);
	wait_for([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
	// Returns after fn has ended even if the wait above timed out, so what fn captured by
	// reference stays valid. An exception thrown in fn comes out here.
	done.get();
}

// Gives -1 when the thread is not known.
int32 priority_of(thread_id thread)
{
	thread_info info;
	return get_thread_info(thread, &info) == B_OK ? info.priority : -1;
}

// The rows belong to the window's thread and are read under its lock. A window that cannot be
// locked also counts as 0.
size_t rows_of(TVArchiverWin* window)
{
	size_t rows = 0;
	if (window->Lock()) {
		rows = window->View()->ItemInfos().size();
		window->Unlock();
	}
	return rows;
}

// The application outlives each test, so SetUp() puts back the stored frame and the requester, and
// TearDown() closes the windows still listed. What neither resets, such as the panels, carries
// over to the next test.
class ApplicationTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fApp = the_app();
		fApp->ArcWinFrame = BRect(5, 24, 300, 200);
		fApp->OpenRequester = nullptr;
	}

	void TearDown() override
	{
		// Through the application's own bookkeeping, as a closing window
		// reports itself.
		on_app_thread([&] {
			// ArcWinClosed() takes the window off the list, and that is what ends the loop. After
			// Quit() the pointer is just a key to find the entry by.
			while (!fApp->ArcWins.empty()) {
				TVArchiverWin* window = fApp->ArcWins.front();
				BMessenger messenger(window);
				if (messenger.LockTarget())
					window->Quit();
				BMessage closed(MSG_ARC_WIN_CLOSED);
				closed.AddPointer(FIELD_ARC_WIN, window);
				fApp->ArcWinClosed(&closed);
			}
		});
	}

	// New windows go to the back of ArcWins, so the one just opened is found there. With slide the
	// stored frame is moved on first; without it the window opens at the frame as stored.
	TVArchiverWin* Open(bool slide = true)
	{
		on_app_thread([&] { fApp->OpenArcWin(entry_ref(), nullptr, slide); });
		return fApp->ArcWins.back();
	}

	BMessage RefsOf(const std::string& path)
	{
		BMessage refs(B_REFS_RECEIVED);
		entry_ref ref;
		// EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
		// stand in a function that returns one.
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
		refs.AddRef("refs", &ref);
		return refs;
	}

	TVArchiverApp* fApp = nullptr;
	TempFolder fTemp;
};

} // namespace

TEST_F(ApplicationTest, EachNewWindowCascadesAndWrapsAtTheScreensEdges)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// A step is 20 right and 20 down, and each direction wraps by itself. In the second case the
	// right edge would be screen.right + 10, so left goes to 5 and the width of 290 gives 295,
	// while top still moves from 50 to 70. In the third the bottom would be 15 too low, so top
	// goes to 25 and the height of 95 gives 120.
	struct Case {
		BRect start;
		BRect expected;
	} cases[] = {
	    {BRect(5, 24, 300, 200), BRect(25, 44, 320, 220)},
	    // Past the right edge: back to 5, the width kept.
	    {BRect(screen.right - 300, 50, screen.right - 10, 150), BRect(5, 70, 295, 170)},
	    // Past the bottom: back to 25.
	    {BRect(50, screen.bottom - 100, 250, screen.bottom - 5), BRect(70, 25, 270, 120)},
	    // Exactly at the edge is still inside.
	    {BRect(100, 100, screen.right - 20, 200), BRect(120, 120, screen.right, 220)},
	};
	for (const Case& c : cases) {
		fApp->ArcWinFrame = c.start;
		fApp->SlideArcWinFrame();
		EXPECT_EQ(fApp->ArcWinFrame, c.expected)
		    << c.start.left << "," << c.start.top << " -> " << fApp->ArcWinFrame.left << ","
		    << fApp->ArcWinFrame.top;
	}
}

TEST_F(ApplicationTest, FirstWindowAtTheStoredFrameThenCascaded)
{
	TVArchiverWin* first = Open(false);
	TVArchiverWin* second = Open(true);
	ASSERT_EQ(fApp->ArcWins.size(), 2u);
	EXPECT_EQ(fApp->ArcWins.front(), first);
	BRect a, b;
	// The frame is read under the window's lock, as its own thread may change it.
	if (first->Lock()) {
		a = first->Frame();
		first->Unlock();
	}
	if (second->Lock()) {
		b = second->Frame();
		second->Unlock();
	}
	EXPECT_EQ(a.LeftTop(), BPoint(5, 24));
	EXPECT_EQ(b.LeftTop(), BPoint(25, 44));
}

TEST_F(ApplicationTest, FilesGoToTheRequesterAndToTheNewestWhenItHasClosed)
{
	std::string plain = fTemp.Write("plain.txt", "text\n");
	TVArchiverWin* a = Open();
	TVArchiverWin* b = Open();
	// The older window is made the requester, so files that merely went to the newest one would
	// turn up in the wrong place.
	fApp->OpenRequester = a;
	BMessage refs = RefsOf(plain);
	on_app_thread([&] { fApp->RefsReceived(&refs); });
	ASSERT_TRUE(wait_for([&] { return rows_of(a) == 1; }));
	EXPECT_EQ(rows_of(b), 0u);

	// A reports that it closed; it is still there, so a stray answer to it
	// would be seen.
	BMessage closed(MSG_ARC_WIN_CLOSED);
	closed.AddPointer(FIELD_ARC_WIN, a);
	on_app_thread([&] { fApp->ArcWinClosed(&closed); });
	ASSERT_EQ(fApp->ArcWins.size(), 1u);
	// OpenRequester was a until it reported its close; the same files must now go to b, the newest
	// window left.
	on_app_thread([&] { fApp->RefsReceived(&refs); });
	ASSERT_TRUE(wait_for([&] { return rows_of(b) == 1; }));
	EXPECT_EQ(rows_of(a), 1u);
	// The window is off the application's list, so TearDown() will not find it and it has to be
	// quit here.
	BMessenger aMessenger(a);
	if (aMessenger.LockTarget())
		a->Quit();
}

TEST_F(ApplicationTest, LaunchFilesWithoutAWindowOpenTheFirstOneAtTheStoredFrame)
{
	std::string plain = fTemp.Write("plain.txt", "text\n");
	BMessage refs = RefsOf(plain);
	on_app_thread([&] { fApp->RefsReceived(&refs); });
	ASSERT_EQ(fApp->ArcWins.size(), 1u);
	// The window that RefsReceived() opened used the stored frame without a cascade step.
	EXPECT_EQ(fApp->ArcWinFrame, BRect(5, 24, 300, 200));
	EXPECT_TRUE(wait_for([&] { return rows_of(fApp->ArcWins.back()) == 1; }));
	// At a launch with files the window is already there when the application becomes ready, and
	// no second, empty one may join it.
	on_app_thread([&] { fApp->ReadyToRun(); });
	EXPECT_EQ(fApp->ArcWins.size(), 1u);
}

TEST_F(ApplicationTest, RequestsWithoutTheirFieldsAreIgnored)
{
	Open();
	// Names a file to open but not the archiver to open it with.
	BMessage noArchiver(MSG_OPEN_ARC_WIN_RQTD);
	entry_ref ref;
	get_ref_for_path(fTemp.Path().c_str(), &ref);
	noArchiver.AddRef(FIELD_ARC_FNAME, &ref);
	BMessage noFrame(MSG_WIN_FRAME_CHANGED);
	BMessage noWindow(MSG_ARC_WIN_CLOSED);
	BMessage noRequester(MSG_OPEN);
	BMessage cancelFromElsewhere(B_CANCEL);
	// Its address stands for a panel the application does not know. An int sits behind it, so the
	// application may compare the pointer but not follow it.
	int foreign = 0;
	cancelFromElsewhere.AddPointer("source", &foreign);
	BRect before = fApp->ArcWinFrame;
	on_app_thread([&] {
		fApp->MessageReceived(&noArchiver);
		fApp->MessageReceived(&noFrame);
		fApp->MessageReceived(&noWindow);
		fApp->MessageReceived(&noRequester);
		fApp->MessageReceived(&cancelFromElsewhere);
	});
	EXPECT_EQ(fApp->ArcWins.size(), 1u);
	EXPECT_EQ(fApp->ArcWinFrame, before);
	// SetUp() does not clear OpenPanel, so this relies on running before the test that opens the
	// panel.
	EXPECT_EQ(fApp->OpenPanel, nullptr);
	EXPECT_FALSE(fApp->SetFilePanelPriority(nullptr, 5));
	EXPECT_FALSE(fApp->SetFilePanelPriority(reinterpret_cast<BFilePanel*>(&foreign), 5));

	// The same kind of message with its field in place does take effect, so the frame above stayed
	// because of the missing field.
	BMessage frame(MSG_WIN_FRAME_CHANGED);
	frame.AddRect(FIELD_FRAME, BRect(40, 50, 400, 300));
	on_app_thread([&] { fApp->MessageReceived(&frame); });
	EXPECT_EQ(fApp->ArcWinFrame, BRect(40, 50, 400, 300));
}

TEST_F(ApplicationTest, OneOpenPanelShownAgainForEachRequester)
{
	TVArchiverWin* a = Open();
	TVArchiverWin* b = Open();
	BMessage fromA(MSG_OPEN), fromB(MSG_OPEN);
	fromA.AddPointer(FIELD_OPEN_REQUEST_WIN, a);
	fromB.AddPointer(FIELD_OPEN_REQUEST_WIN, b);
	on_app_thread([&] { fApp->MessageReceived(&fromA); });
	BFilePanel* panel = fApp->OpenPanel;
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(fApp->OpenRequester, a);
	// The second request reuses the panel and changes just who gets the answer.
	on_app_thread([&] { fApp->MessageReceived(&fromB); });
	EXPECT_EQ(fApp->OpenPanel, panel);
	EXPECT_EQ(fApp->OpenRequester, b);
	// The panel's thread runs at display priority while shown and drops to low once a cancel names
	// the panel as its source.
	EXPECT_EQ(priority_of(panel->Window()->Thread()), B_DISPLAY_PRIORITY);
	BMessage cancel(B_CANCEL);
	cancel.AddPointer("source", panel);
	on_app_thread([&] { fApp->MessageReceived(&cancel); });
	EXPECT_EQ(priority_of(panel->Window()->Thread()), B_LOW_PRIORITY);
	// The cancel was only a message to the application, and the panel stays with it after the
	// test, so it is hidden by hand.
	panel->Hide();
}

TEST_F(ApplicationTest, QuitRequestedAgreesWithoutWindows)
{
	EXPECT_TRUE(fApp->QuitRequested());
}

// A window can be gone while it is still listed: its 'awcl' waits behind a
// quit request or a panel's answer in the application's queue.
TEST_F(ApplicationTest, AWindowGoneBeforeItsCloseArrivedIsNeverTouched)
{
	std::string plain = fTemp.Write("plain.txt", "text\n");
	TVArchiverWin* a = Open();
	TVArchiverWin* b = Open();
	// Made while the window still exists, so that it can be asked afterwards whether the window is
	// gone.
	BMessenger aMessenger(a);
	if (a->Lock())
		a->Quit();
	ASSERT_TRUE(wait_for([&] { return !aMessenger.IsValid(); }));
	// The window is deleted but its entry remains: the state the rest of the test depends on.
	ASSERT_EQ(fApp->ArcWins.front(), a);

	// The requester is the deleted window, so the files have to fall through to b.
	fApp->OpenRequester = a;
	BMessage refs = RefsOf(plain);
	on_app_thread([&] { fApp->RefsReceived(&refs); });
	EXPECT_TRUE(wait_for([&] { return rows_of(b) == 1; }));

	bool agreed = false;
	// Asking every listed window whether it may close must pass over the one that is gone.
	on_app_thread([&] { agreed = fApp->QuitRequested(); });
	EXPECT_TRUE(agreed);

	// The oldest listed window is gone; the save panel takes the next one's
	// archivers.
	BMessage saveAs(MSG_SAVE_AS);
	saveAs.AddPointer(FIELD_SAVE_REQUEST_WIN, b);
	on_app_thread([&] { fApp->MessageReceived(&saveAs); });
	ASSERT_NE(fApp->SavePanel, nullptr);
	EXPECT_EQ(fApp->SaveRequester, b);
	fApp->SavePanel->Hide();

	// Its 'awcl' arrives at last.
	BMessage closed(MSG_ARC_WIN_CLOSED);
	closed.AddPointer(FIELD_ARC_WIN, a);
	// The entry is removed by comparing pointers; the window behind it no longer exists.
	on_app_thread([&] { fApp->ArcWinClosed(&closed); });
	EXPECT_EQ(fApp->ArcWins.size(), 1u);
}

// The one save panel serves every window: each time it starts from the asking window's own
// archive, never from a name typed for another window.
TEST_F(ApplicationTest, TheSavePanelStartsFromTheAskingWindowsOwnArchive)
{
	entry_ref first, second;
	ASSERT_EQ(get_ref_for_path(fTemp.Write("first.txt", "1").c_str(), &first), B_OK);
	ASSERT_EQ(get_ref_for_path(fTemp.Write("second.txt", "2").c_str(), &second), B_OK);
	on_app_thread([&] { fApp->OpenArcWin(first, nullptr, true); });
	TVArchiverWin* a = fApp->ArcWins.back();
	on_app_thread([&] { fApp->OpenArcWin(second, nullptr, true); });
	TVArchiverWin* b = fApp->ArcWins.back();
	TVArchiverWin* empty = Open();
	// Sends a save request for the window and reads the name the panel then offers. "?" means that
	// the panel or its text box was not found, which keeps that apart from the empty name of a
	// window without an archive.
	auto ask = [&](TVArchiverWin* window) {
		BMessage saveAs(MSG_SAVE_AS);
		saveAs.AddPointer(FIELD_SAVE_REQUEST_WIN, window);
		on_app_thread([&] { fApp->MessageReceived(&saveAs); });
		std::string name = "?";
		BWindow* panel = fApp->SavePanel != nullptr ? fApp->SavePanel->Window() : nullptr;
		if (panel != nullptr && panel->Lock()) {
			BTextControl* box =
			    dynamic_cast<BTextControl*>(panel->ChildAt(0)->FindView("text view"));
			if (box != nullptr)
				name = box->Text();
			panel->Unlock();
		}
		return name;
	};
	// A plain file's name has no archive suffix to take off; a marked format adds its own.
	EXPECT_EQ(ask(a).rfind("first.txt", 0), 0u);
	// Left over in the shared panel on purpose: the next request must replace it with b's own
	// name. rfind(name, 0) == 0 means that the text starts with name.
	fApp->SavePanel->SetSaveText("typed for the first window");
	EXPECT_EQ(ask(b).rfind("second.txt", 0), 0u);
	EXPECT_EQ(ask(empty), "");
	fApp->SavePanel->Hide();
}

// Shown windows report the frame they opened at as a move; when that report
// comes after newer windows have opened, the cascade must go on regardless.
TEST_F(ApplicationTest, ALateReportOfAnOpeningFrameKeepsTheCascade)
{
	Open(false);
	Open();
	Open();
	// Two steps on from (5, 24): 25, 44 for the second window and 45, 64 for the third.
	ASSERT_EQ(fApp->ArcWinFrame, BRect(45, 64, 340, 240));
	BMessage late(MSG_WIN_FRAME_CHANGED);
	// This is the second window's opening frame. Taken for a move it would set the cascade back,
	// and the next window would open on top of the third.
	late.AddRect(FIELD_FRAME, BRect(25, 44, 320, 220));
	on_app_thread([&] { fApp->WinFrameChanged(&late); });
	EXPECT_EQ(fApp->ArcWinFrame, BRect(45, 64, 340, 240));
	// A real move still counts.
	BMessage moved(MSG_WIN_FRAME_CHANGED);
	// One pixel to the right of an opening frame is enough to count as a move.
	moved.AddRect(FIELD_FRAME, BRect(26, 44, 321, 220));
	on_app_thread([&] { fApp->WinFrameChanged(&moved); });
	EXPECT_EQ(fApp->ArcWinFrame, BRect(26, 44, 321, 220));
}

TEST_F(ApplicationTest, AlertsAreTitledWithTheApplicationsName)
{
	// The window manager shows an alert's title.
	auto result = std::async(std::launch::async, [] { return korvel::show_msg("T", "X"); });
	BAlert* alert = nullptr;
	// show_msg() returns once the alert is answered, so it runs on another thread while this one
	// looks for the alert among all open windows. WindowAt() ends the search with null.
	ASSERT_TRUE(wait_for([&] {
		for (int32 i = 0; BWindow* window = BWindow::Private::WindowAt(i); i++) {
			if ((alert = dynamic_cast<BAlert*>(window)) != nullptr)
				return true;
		}
		return false;
	}));
	std::string shown;
	// The window object exists before its widget is shown, so the title is taken once the widget
	// is visible.
	ASSERT_TRUE(wait_for([&] {
		QWidget* widget = BPrivate::server::WidgetFor(BWindow::Private(alert).ServerId());
		shown = widget != nullptr && widget->isVisible() ? widget->windowTitle().toStdString() : "";
		return !shown.empty();
	}));
	EXPECT_EQ(shown, "ヴィントロアーカイバ");
	if (alert->Lock()) {
		EXPECT_STREQ(alert->Title(), gLLM.Msg(LLM_APP_NAME));
		// Presses the first button, which ends the alert and makes show_msg() return that button's
		// index, 0.
		alert->ButtonAt(0)->Invoke();
		alert->Unlock();
	}
	EXPECT_TRUE(wait_for(
	    [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
	EXPECT_EQ(result.get(), 0);
}

TEST_F(ApplicationTest, OneVersionInTheAboutBoxTheResourceTheManPageTheMetainfoAndThePackage)
{
	on_app_thread([&] { fApp->AboutRequested(); });
	ASSERT_NE(fApp->AboutWin, nullptr);
	std::string about;
	// The text is copied under the window's lock; the box is then hidden, since the application
	// keeps it.
	if (fApp->AboutWin->Lock()) {
		BStringView* view = dynamic_cast<BStringView*>(fApp->AboutWin->FindView("StrViewAppVer"));
		if (view != nullptr)
			about = view->Text();
		fApp->AboutWin->Hide();
		fApp->AboutWin->Unlock();
	}
	std::smatch match;
	// The whole text has to match, so "Ver 1.2" gives "1.2" while anything behind the number
	// fails.
	ASSERT_TRUE(std::regex_match(about, match, std::regex("Ver ([0-9][0-9.]*)"))) << about;
	std::string version = match[1];

	// The first group of each pattern is the version. The changelog's "-1" stays outside it, so
	// "(1.2-1)" also gives "1.2".
	struct Place {
		const char* what;
		std::string file;
		const char* pattern;
	} places[] = {
	    {"man page", VA_BUILD_FOLDER "/man/varchiver.1",
	     "\\.TH VARCHIVER 1 \"[^\"]*\" \"Vintoro Archiver ([^\"]*)\""},
	    {"metainfo", VA_BUILD_FOLDER "/share/metainfo/vintoro-archiver.metainfo.xml",
	     "<release version=\"([^\"]*)\""},
	    {"package", VA_BUILD_FOLDER "/CPackConfig.cmake",
	     "set\\(CPACK_PACKAGE_VERSION \"([^\"]*)\"\\)"},
	    {"package changelog", VA_BUILD_FOLDER "/deb-doc/changelog.Debian",
	     "^vintoro-archiver \\(([^)]*)-1\\)"},
	};
	for (const Place& place : places) {
		SCOPED_TRACE(std::string(place.what) + " " + place.file);
		std::string text = TempFolder::Read(place.file);
		ASSERT_FALSE(text.empty());
		std::smatch found;
		ASSERT_TRUE(std::regex_search(text, found, std::regex(place.pattern)));
		EXPECT_EQ(found[1].str(), version);
	}

	// The program's version resource: its long text names the version.
	BFile program(VA_PROGRAM_FOLDER "/varchiver", B_READ_ONLY);
	BResources resources;
	ASSERT_EQ(resources.SetTo(&program), B_OK);
	size_t size = 0;
	const char* data =
	    static_cast<const char*>(resources.LoadResource('APPV', "BEOS:APP_VERSION", &size));
	ASSERT_NE(data, nullptr);
	// The resource holds more than text, so all its bytes are searched by size rather than up to
	// the first zero. The two spaces after the version keep "1.2" from matching "1.20".
	EXPECT_NE(std::string(data, size).find("Vintoro Archiver Ver " + version + "  "),
	          std::string::npos);
}
