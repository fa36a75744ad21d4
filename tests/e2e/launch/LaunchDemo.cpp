// A single-launch program for the end-to-end tests: its resources ask for
// single launch. Each instance prints what it receives, one line each, with
// the monotonic clock so a caller can time a hand-over; its window lists the
// documents it holds.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <Roster.h>
#include <StringView.h>
#include <View.h>
#include <Window.h>

namespace
{

// Prints the steps of an application's life on standard output: start, arguments, documents,
// readiness, relaunch and the end of its loop. Documents arrive at the application object, which
// logs them and passes the message to the window, where they fill the text lines. Those that come
// before the window exists wait in a list until ReadyToRun makes it. Closing the window asks the
// application to quit, so Run returns and main ends.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	vprintf(format, args);
	va_end(args);
	putchar('\n');
	// Output to a pipe or file is buffered in blocks, so without the flush a waiting caller would
	// see the line late.
	fflush(stdout);
}

long long monotonic_ns()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// One number of nanoseconds: 2 s and 5 ns give 2000000005.
	return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

class DocumentsWindow : public BWindow
{
public:
	DocumentsWindow() : BWindow(BRect(40, 40, 520, 260), "Vintoro launch", B_TITLED_WINDOW, 0)
	{
		BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL_SIDES, 0);
		background->SetViewColor(235, 235, 235);
		AddChild(background);
		for (int i = 0; i < 6; i++) {
			fLines[i] = new BStringView(BRect(10, 10 + i * 28, 470, 34 + i * 28), "line", "");
			background->AddChild(fLines[i]);
		}
		fLines[0]->SetText("no documents");
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_REFS_RECEIVED) {
			BWindow::MessageReceived(message);
			return;
		}
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			fCount++;
			// The six lines are reused in turn: document 6 goes to index 5, document 7 to (7 - 1)
			// % 6 = 0.
			fLines[(fCount - 1) % 6]->SetText(
			    (std::to_string(fCount) + ": " + (path.Path() ? path.Path() : "?")).c_str());
		}
	}

	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	BStringView* fLines[6];
	int fCount = 0;
};

class LaunchApp : public BApplication
{
public:
	LaunchApp() : BApplication("application/x-vnd.vintoro-launch-demo") {}

	void RefsReceived(BMessage* message) override
	{
		// Read once before the loop, so the refs of one message share an arrival time that leaves
		// out the printing.
		long long now = monotonic_ns();
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			say("refs %s t=%lld%s", path.Path(), now, IsLaunching() ? " launching" : "");
		}
		// fWindow is NULL until ReadyToRun; a message from before that is copied, as the looper
		// deletes its own after this call.
		if (fWindow != NULL)
			BMessenger(fWindow).SendMessage(message);
		else
			fEarly.push_back(*message);
	}

	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string line = "argv";
		for (int32 i = 1; i < argc; i++)
			line += std::string(" ") + argv[i];
		say("%s", line.c_str());
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_SILENT_RELAUNCH)
			say("relaunched");
		BApplication::MessageReceived(message);
	}

	void ReadyToRun() override
	{
		app_info info;
		if (GetAppInfo(&info) == B_OK)
			say("ready %s flags=%u pid=%d", info.signature, unsigned(info.flags), int(getpid()));
		fWindow = new DocumentsWindow;
		for (BMessage& message : fEarly)
			BMessenger(fWindow).SendMessage(&message);
		fEarly.clear();
		fWindow->Show();
		say("shown");
	}

private:
	BWindow* fWindow = NULL;
	std::vector<BMessage> fEarly;
};

} // namespace

int main()
{
	say("started pid=%d", int(getpid()));
	LaunchApp app;
	app.Run();
	say("run returned");
	return 0;
}
