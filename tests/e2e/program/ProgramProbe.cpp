// The whole program with a probe for the end-to-end tests: main.cpp and the
// application are the program's own; a probe thread answers "dump PATH"
// lines written to the FIFO named by VA_PROBE_FIFO with what every window
// holds: title, frame, destination text, columns, and each row's column
// texts, whole and as drawn in the column's width; and every alert's text and frame.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <Alert.h>
#include <CLVColumn.h>
#include <ColumnListView.h>
#include <FilePanel.h>
#include <Message.h>
#include <Path.h>
#include <String.h>
#include <TextControl.h>
#include <TextView.h>
#include <WindowPrivate.h>

#include <TArchiverItem.h>
#include <TVArchiverApp.h>
#include <TVArchiverView.h>
#include <TVArchiverWin.h>

int varchiver_main(int argc, char** argv);

namespace
{

const bigtime_t kLockTimeout = 2000000;

std::string folder_of(BFilePanel* panel)
{
	if (panel == nullptr)
		return "-";
	entry_ref ref;
	panel->GetPanelDirectory(&ref);
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : "?";
}

void dump_window(std::ostream& out, TVArchiverWin* window)
{
	if (window->LockWithTimeout(kLockTimeout) != B_OK) {
		out << "locked-out\n";
		return;
	}
	BRect frame = window->Frame();
	TVArchiverView* view = window->View();
	out << "window\t" << window->Title() << "\t" << frame.left << " " << frame.top << " "
	    << frame.right << " " << frame.bottom << "\t"
	    << (view && view->DestField() ? view->DestField()->Text() : "") << "\n";
	ColumnListView* list = view ? view->ListView() : nullptr;
	if (list != nullptr) {
		for (int32 i = 0; i < list->CountColumns(); i++) {
			CLVColumn* column = list->ColumnAt(i);
			out << "column\t" << i << "\t" << column->Label() << "\t" << column->Width() << "\t"
			    << column->IsShown() << "\n";
		}
		BFont font;
		font_height height;
		TArchiverItem::GetFont(&font, &height);
		for (int32 row = 0; row < list->CountItems(); row++) {
			TArchiverItem* item = dynamic_cast<TArchiverItem*>(list->ItemAt(row));
			const TItemInfo* info = item ? item->ItemInfo() : nullptr;
			if (info == nullptr) {
				out << "row?\n";
				continue;
			}
			std::string whole = "row", shown = "shown";
			for (int32 c = 1; c < list->CountColumns() - 1; c++) {
				char text[512];
				bool right = false;
				if (!TArchiverItem::ColumnText(info->mInfo, c, view->CurArcver(), text,
				                               sizeof(text), &right))
					text[0] = '\0';
				BString cut(text);
				font.TruncateString(&cut, B_TRUNCATE_END, list->ColumnAt(c)->Width() - 6);
				whole += std::string("\t") + text;
				shown += std::string("\t") + cut.String();
			}
			out << whole << "\n" << shown << "\n";
		}
	}
	window->Unlock();
}

// "alert", the text with its line breaks as \n, the frame. Without the application's lock:
// an alert shown on its thread holds it. Each alert is locked through its messenger, as it
// may delete itself at any moment.
void dump_alerts(std::ostream& out)
{
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		if (messenger.LockTargetWithTimeout(kLockTimeout) != B_OK)
			continue;
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		BAlert* alert = dynamic_cast<BAlert*>(looper);
		if (alert != nullptr) {
			std::string text = alert->TextView() ? alert->TextView()->Text() : "";
			for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
				text.replace(at, 1, "\\n");
			BRect frame = alert->Frame();
			out << "alert\t" << text << "\t" << frame.left << " " << frame.top << " " << frame.right
			    << " " << frame.bottom << "\n";
		}
		looper->Unlock();
	}
}

void dump(const std::string& path)
{
	std::ostringstream out;
	TVArchiverApp* app = static_cast<TVArchiverApp*>(be_app);
	if (app == nullptr || app->LockWithTimeout(kLockTimeout) != B_OK) {
		out << "no-app\n";
	} else {
		out << "app\tframe " << app->ArcWinFrame.left << " " << app->ArcWinFrame.top << " "
		    << app->ArcWinFrame.right << " " << app->ArcWinFrame.bottom << "\topen "
		    << folder_of(app->OpenPanel) << "\tbrowse " << folder_of(app->BrowsePanel) << "\tabout "
		    << (app->AboutWin == nullptr ? "none" : "made") << "\n";
		for (TVArchiverWin* window : app->ArcWins)
			dump_window(out, window);
		app->Unlock();
	}
	dump_alerts(out);
	out << "end\n";
	std::string temporary = path + ".tmp";
	std::ofstream(temporary) << out.str();
	rename(temporary.c_str(), path.c_str());
}

// "post CODE TITLE": the message CODE (four characters) to the view of the window titled
// TITLE, as a menu of the list would send it.
void post(const std::string& what)
{
	if (what.size() < 6 || what[4] != ' ')
		return;
	uint32 code = uint32(uint8(what[0])) << 24 | uint32(uint8(what[1])) << 16 |
	              uint32(uint8(what[2])) << 8 | uint32(uint8(what[3]));
	std::string title = what.substr(5);
	TVArchiverApp* app = static_cast<TVArchiverApp*>(be_app);
	if (app == nullptr || app->LockWithTimeout(kLockTimeout) != B_OK)
		return;
	for (TVArchiverWin* window : app->ArcWins) {
		if (window->LockWithTimeout(kLockTimeout) != B_OK)
			continue;
		bool named = title == window->Title();
		window->Unlock();
		if (named) {
			BMessage message(code);
			window->PostMessage(&message, window->View());
		}
	}
	app->Unlock();
}

void probe(std::string fifo)
{
	for (;;) {
		std::ifstream in(fifo);
		std::string line;
		while (std::getline(in, line)) {
			if (line.rfind("dump ", 0) == 0)
				dump(line.substr(5));
			else if (line.rfind("post ", 0) == 0)
				post(line.substr(5));
		}
	}
}

} // namespace

int main(int argc, char** argv)
{
	const char* fifo = getenv("VA_PROBE_FIFO");
	if (fifo != nullptr && fifo[0] != '\0') {
		mkfifo(fifo, 0600);
		std::thread(probe, std::string(fifo)).detach();
	}
	return varchiver_main(argc, argv);
}
