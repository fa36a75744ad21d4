// The application's life: documents, ReadyToRun, About, windows that quit
// from their own thread and from another, and Quit ending Run(). The test
// is started with a document path on its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>
#include <Resources.h>
#include <Roster.h>
#include <TypeConstants.h>
#include <Window.h>

#include "Server.h"

namespace
{

std::mutex sLock;
std::vector<std::string> sEvents;

void record(const std::string& event)
{
	std::lock_guard<std::mutex> guard(sLock);
	sEvents.push_back(event);
}

std::atomic<int> sWindowsGone{0};

class RecordingWindow : public BWindow
{
public:
	RecordingWindow(const char* title)
	    : BWindow(BRect(50, 50, 249, 149), title, B_TITLED_WINDOW, B_NOT_ZOOMABLE)
	{
	}
	~RecordingWindow() override { sWindowsGone++; }
	bool QuitRequested() override
	{
		record(std::string("window quit requested ") + Title());
		return true;
	}
};

class TestApplication : public BApplication
{
public:
	TestApplication() : BApplication("application/x-vnd.vintoro-app-test") {}

	void RefsReceived(BMessage* message) override
	{
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
			record(std::string("refs ") + ref.name);
	}

	void ReadyToRun() override
	{
		record(BPrivate::server::IsMainThread() ? "ready on main thread" : "ready");
		app_info info;
		if (GetAppInfo(&info) == B_OK)
			record(std::string("info ") + info.signature + " " + info.ref.name);
		// The executable's own resources.
		BResources* resources = AppResources();
		size_t size = 0;
		const void* greeting =
		    resources != NULL ? resources->LoadResource(B_STRING_TYPE, 1, &size) : NULL;
		if (greeting != NULL && size > 0)
			record(std::string("resource ") + static_cast<const char*>(greeting));
		app_info fromRoster;
		if (be_roster->GetAppInfo("application/x-vnd.vintoro-app-test", &fromRoster) == B_OK &&
		    fromRoster.ref == info.ref)
			record("roster agrees");

		// Closed through its close box message, quitting on its own thread.
		BWindow* first = new RecordingWindow("first");
		first->Show();
		first->PostMessage(B_QUIT_REQUESTED);
		// Quit from this thread, with the window locked.
		BWindow* second = new RecordingWindow("second");
		second->Show();
		if (second->Lock())
			second->Quit();
		record("second gone " + std::to_string(sWindowsGone.load() >= 1));
		PostMessage(B_ABOUT_REQUESTED);
	}

	void AboutRequested() override
	{
		record("about");
		// A window left open is asked by the application's QuitRequested.
		BWindow* third = new RecordingWindow("third");
		third->Show();
		PostMessage(B_QUIT_REQUESTED);
	}
};

} // namespace

TEST(ApplicationTest, RunDeliversDocumentsThenReadyToRunAndQuits)
{
	ASSERT_GE(testing::internal::GetArgvs().size(), 2u) << "needs a document argument";
	std::string document = testing::internal::GetArgvs()[1];
	BPath path(document.c_str());
	ASSERT_EQ(path.InitCheck(), B_OK);

	TestApplication* app = new TestApplication;
	ASSERT_EQ(app->InitCheck(), B_OK);
	EXPECT_EQ(be_app, app);
	app->Run();
	delete app;
	EXPECT_EQ(be_app, (BApplication*)NULL);

	std::vector<std::string> expected = {
	    std::string("refs ") + path.Leaf(),
	    "ready",
	    "info application/x-vnd.vintoro-app-test application_tests",
	    "resource こんにちは",
	    "roster agrees",
	    "second gone 1",
	    "window quit requested first",
	    "about",
	    "window quit requested third",
	};
	std::vector<std::string> events;
	{
		std::lock_guard<std::mutex> guard(sLock);
		events = sEvents;
	}
	// The first window's quit runs on its own thread, so it may come earlier.
	auto first = std::find(events.begin(), events.end(), "window quit requested first");
	ASSERT_NE(first, events.end());
	events.erase(first);
	expected.erase(std::find(expected.begin(), expected.end(), "window quit requested first"));
	EXPECT_EQ(events, expected);
	EXPECT_EQ(sWindowsGone.load(), 3);
}
