// A program on the kits for the end-to-end tests of the file panels. It
// shows one panel on a folder and prints every answer as one line, and
// where the tests click.
//   panel_demo open|save|folder FOLDER
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <ColumnListView.h>
#include <FilePanel.h>
#include <Message.h>
#include <Path.h>
#include <TextControl.h>
#include <Window.h>

namespace
{

// Runs a BApplication around one BFilePanel and reports to standard output. ReadyToRun builds the
// panel for the chosen mode, shows it, prints the click positions and then "shown", so whoever
// waits for that line already has the positions. After that the panel's answers arrive as messages
// to the application, and MessageReceived turns them into "refs", "folder", "save" or "cancel"
// lines.
const uint32 kMsgFolderChosen = 'brfs';

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	vprintf(format, args);
	va_end(args);
	putchar('\n');
	// Output to a pipe is buffered in blocks, so without the flush a waiting reader would not see
	// the line yet.
	fflush(stdout);
}

std::string path_of(const entry_ref& ref)
{
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : std::string("?");
}

std::string code_text(uint32 code)
{
	// The highest byte comes first, so 'brfs' prints as "brfs". A code of 0 gives an empty text,
	// as its first byte already ends the string.
	char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
	return text;
}

class PanelApp : public BApplication
{
public:
	PanelApp(const char* mode, const char* folder)
	    : BApplication("application/x-vnd.vintoro-panel-demo"), fMode(mode), fFolder(folder)
	{
	}

	// fPanel is still null if ReadyToRun never ran, and deleting null does nothing.
	~PanelApp() { delete fPanel; }

	void ReadyToRun() override
	{
		// Any mode other than "save" and "folder" gets the plain open panel.
		if (fMode == "save")
			fPanel = new BFilePanel(B_SAVE_PANEL);
		else if (fMode == "folder") {
			fPanel = new BFilePanel(B_OPEN_PANEL, NULL, NULL, B_DIRECTORY_NODE, false);
			// A code of its own lets MessageReceived tell a chosen folder from opened files,
			// though both carry their entries in "refs".
			BMessage chosen(kMsgFolderChosen);
			fPanel->SetMessage(&chosen);
		} else
			fPanel = new BFilePanel(B_OPEN_PANEL);
		fPanel->SetPanelDirectory(fFolder.c_str());
		fPanel->Show();
		_SayPlaces();
		say("shown");
	}

	// The application hands B_REFS_RECEIVED here, not to MessageReceived.
	void RefsReceived(BMessage* message) override { MessageReceived(message); }

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case B_REFS_RECEIVED:
		case kMsgFolderChosen: {
			std::string line = message->what == B_REFS_RECEIVED ? "refs" : "folder";
			entry_ref ref;
			// The first index without a ref ends the loop, so one line holds all the chosen
			// entries.
			for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
				line += " " + path_of(ref);
			say("%s", line.c_str());
			break;
		}
		case B_SAVE_REQUESTED: {
			entry_ref folder;
			// The folder and the typed name come separately, since the file to save may not exist
			// yet. If the folder is absent the ref stays unset and path_of prints "?".
			message->FindRef("directory", &folder);
			say("save %s %s", path_of(folder).c_str(), message->GetString("name", "?"));
			break;
		}
		case B_CANCEL: {
			int32 oldWhat = message->GetInt32("old_what", 0);
			// Comparing pointers shows whether the cancel came from this very panel.
			bool ours = message->GetPointer("source", nullptr) == fPanel;
			say("cancel %s %s", code_text(uint32(oldWhat)).c_str(), ours ? "panel" : "?");
			break;
		}
		default:
			BApplication::MessageReceived(message);
			break;
		}
	}

private:
	// Places in the panel window's client area: buttons, boxes, the first
	// row's centre and the row height.
	void _SayPlaces()
	{
		BWindow* window = fPanel->Window();
		// The window runs on its own thread, so its views may only be read under its lock. If
		// locking fails, no positions are printed.
		if (!window->Lock())
			return;
		BRect frame = window->Frame();
		for (const char* name : {"default button", "cancel button", "text view", "up button"}) {
			BView* view = window->FindView(name);
			if (view == NULL)
				continue;
			BRect bounds = view->ConvertToScreen(view->Bounds());
			std::string label = name;
			label = label.substr(0, label.find(' '));
			// The centre on the screen minus the frame's corner gives a place inside the window:
			// edges at 140 and 220 with the frame at 100 give 80. The label is the name's first
			// word, such as "default".
			say("at %s %.0f %.0f", label.c_str(), (bounds.left + bounds.right) / 2 - frame.left,
			    (bounds.top + bounds.bottom) / 2 - frame.top);
		}
		auto* list = dynamic_cast<ColumnListView*>(window->FindView("PoseView"));
		if (list != NULL && list->CountItems() > 0) {
			BRect row = list->ConvertToScreen(list->ItemFrame(0));
			// The x lies 60 to the right of the row's left edge, while the y is its middle. BRect
			// edges are inclusive, so a row from 0 to 19 has Height() 19 but covers 20 pixels.
			say("rows %.0f %.0f %.0f", row.left + 60 - frame.left,
			    (row.top + row.bottom) / 2 - frame.top, row.Height() + 1);
		}
		window->Unlock();
	}

	std::string fMode;
	std::string fFolder;
	BFilePanel* fPanel = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: panel_demo open|save|folder FOLDER\n");
		return 2;
	}
	PanelApp app(argv[1], argv[2]);
	app.Run();
	return 0;
}
