// A program on the kits for the end-to-end tests of controls, menus and
// alerts. Every event it sees is one line on standard output.
//   controls_demo [--alert-first | --menu-race]
#include <initializer_list>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <RadioButton.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

namespace
{

// kMsgInfo is answered by ControlsApp, kMsgBusy and kMsgRecent by MenuRaceWindow, and the others
// by ControlsWindow.
enum {
	kMsgMelt = 'mlta',
	kMsgCheck = 'chck',
	kMsgRadio = 'radi',
	kMsgFormat = 'frmt',
	kMsgWarn = 'warn',
	kMsgInfo = 'info',
	kMsgDump = 'dump',
	kMsgEdited = 'edit',
	kMsgBusy = 'busy',
	kMsgRecent = 'recn'
};

// The attribute lets the compiler check the arguments against the format, as it does for printf.
// The newline is added by the function, so formats carry none.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	vprintf(format, args);
	va_end(args);
	putchar('\n');
	// Standard output is fully buffered when it is a pipe; without the flush a reader would wait
	// for a line until the buffer filled or the program ended.
	fflush(stdout);
}

// Tells whether the caller runs in the looper's own thread: find_thread(NULL) gives the calling
// thread, which is compared with the one that runs the looper's message loop.
const char* where(BLooper* looper)
{
	return find_thread(NULL) == looper->Thread() ? "own thread" : "another thread";
}

class ControlsWindow : public BWindow
{
public:
	// Builds the views from the outside in. Each rectangle is in its parent's coordinates, so the
	// check box at 10,20 in a box at 10,45 stands at 20,65 in the panel.
	ControlsWindow()
	    : BWindow(BRect(120, 100, 539, 419), "Controls-demo ヴィントロ", B_DOCUMENT_WINDOW, 0)
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar");
		AddChild(bar);
		BMenu* file = new BMenu("F・ファイル");
		file->AddItem(new BMenuItem("A・警告を表示", new BMessage(kMsgWarn), 'A'));
		file->AddItem(new BMenuItem("I・情報を表示", new BMessage(kMsgInfo), 'I'));
		file->AddItem(new BMenuItem("D・テキストを表示", new BMessage(kMsgDump), 'D'));
		file->AddSeparatorItem();
		file->AddItem(new BMenuItem("Q・終了", new BMessage(B_QUIT_REQUESTED), 'Q'));
		// Item 1 is the information item. It goes to the application, so its alert is run by the
		// application's thread and not by the window's; a new item put before it would shift this
		// index.
		file->ItemAt(1)->SetTarget(be_app);
		bar->AddItem(file);

		BRect rect = Bounds();
		// The bar starts with an empty rectangle and gets its real size when it is added, so its
		// frame is read only after AddChild(). Edges are inclusive: a bar ending at row 18 puts
		// the panel at row 19.
		rect.top = bar->Frame().bottom + 1;
		BView* panel = new BView(rect, "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		AddChild(panel);

		BButton* melt = new BButton(BRect(10, 10, 90, 34), "ButtonMeltAll", "M・全て解凍",
		                            new BMessage(kMsgMelt));
		panel->AddChild(melt);
		// The panel is already in the window here, so the button has a window whose default button
		// it can become.
		melt->MakeDefault(true);
		fText =
		    new BTextControl(BRect(100, 12, 409, 31), "TxtCtrlDest", "D・解凍先：",
		                     "/boot/home/日本語フォルダ", NULL, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
		fText->SetDivider(61);
		fText->SetModificationMessage(new BMessage(kMsgEdited));
		panel->AddChild(fText);

		BBox* box = new BBox(BRect(10, 45, 200, 160), "BoxOptions");
		box->SetLabel("G・グループ");
		panel->AddChild(box);
		box->AddChild(
		    new BCheckBox(BRect(10, 20, 180, 39), "CheckPure", "J・純粋", new BMessage(kMsgCheck)));
		BRadioButton* zip =
		    new BRadioButton(BRect(10, 45, 180, 64), "RadioZip", "Z・ZIP", new BMessage(kMsgRadio));
		box->AddChild(zip);
		box->AddChild(new BRadioButton(BRect(10, 70, 180, 89), "RadioTar", "T・TAR",
		                               new BMessage(kMsgRadio)));
		// Turning one radio button on turns off its siblings in the same parent. SetValue() sends
		// no message, so this start value prints no line.
		zip->SetValue(B_CONTROL_ON);

		BPopUpMenu* formats = new BPopUpMenu("(None)");
		for (const char* label : {"Zip (zip)", "Tar (tar)", "7-Zip (7z)"})
			formats->AddItem(new BMenuItem(label, new BMessage(kMsgFormat)));
		formats->ItemAt(0)->SetMarked(true);
		BMenuField* field =
		    new BMenuField(BRect(210, 50, 409, 55), "MFieldTgtArc", "形式：", formats);
		// The width is rounded up to whole pixels and given 2 more, so the label is not cut: a
		// width of 35.4 gives a divider at 38.
		field->SetDivider(ceilf(field->StringWidth("形式：")) + 2);
		panel->AddChild(field);

		BStringView* name =
		    new BStringView(BRect(210, 100, 409, 120), "StrViewAppName", "ヴィントロアーカイバ");
		name->SetAlignment(B_ALIGN_CENTER);
		panel->AddChild(name);
		// Edges are inclusive, so rows 170 to 171 make a box two pixels high, which shows as a
		// separating line.
		panel->AddChild(new BBox(BRect(0, 170, 419, 171), "BoxSep1"));

		fText->MakeFocus(true);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgMelt:
			say("button clicked on %s", where(this));
			break;
		case kMsgCheck:
		case kMsgRadio: {
			BControl* control = NULL;
			// The kit adds the sending control to the message as "source" and its new value as
			// "be:value". The pointer stays NULL if the field is missing, which prints "?", and a
			// missing value prints -1.
			message->FindPointer("source", (void**)&control);
			say("%s value=%d", control != NULL ? control->Name() : "?",
			    (int)message->GetInt32("be:value", -1));
			break;
		}
		case kMsgFormat: {
			BMenuItem* item = NULL;
			message->FindPointer("source", (void**)&item);
			say("format %s marked=%d", item != NULL ? item->Label() : "?",
			    item != NULL && item->IsMarked() ? 1 : 0);
			break;
		}
		// Each edit of the text sends this message; it is taken here so that typing prints nothing
		// and does not reach BWindow.
		case kMsgEdited:
			break;
		case kMsgDump:
			say("text=%s", fText->Text());
			break;
		case kMsgWarn: {
			BAlert* alert =
			    new BAlert("Vintoro-alert", "ヴィントロアーカイバ\n\n解凍できませんでした。",
			               "C・取消", "R・了解", NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			alert->SetShortcut(0, 'c');
			alert->SetShortcut(1, 'r');
			say("alert shown");
			// Go() without an invoker waits for the answer and returns the index of the pressed
			// button, here 0 or 1. The alert deletes itself, so the pointer must not be used
			// afterwards.
			int32 which = alert->Go();
			say("alert answered %d on %s", (int)which, where(this));
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}

	bool QuitRequested() override
	{
		// Closing the window ends the program. The request is posted, not called, because the
		// application handles it in its own thread.
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	BTextControl* fText;
};

// A menu the window changes while the user chooses from it: "B" keeps the
// window busy, then removes the first file; a choice made meanwhile must
// still be the file the user saw.
class MenuRaceWindow : public BWindow
{
public:
	// The busy item has index 0 and the files follow from 1; MessageReceived() relies on this
	// order when it removes a file by index.
	MenuRaceWindow() : BWindow(BRect(120, 100, 419, 299), "Menu-race", B_TITLED_WINDOW, 0)
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar");
		AddChild(bar);
		fRecent = new BMenu("R・最近");
		fRecent->AddItem(new BMenuItem("B・忙しく", new BMessage(kMsgBusy), 'B'));
		for (const char* file : {"file-a", "file-b", "file-c"})
			fRecent->AddItem(new BMenuItem(file, new BMessage(kMsgRecent)));
		bar->AddItem(fRecent);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgBusy:
			say("busy");
			// Microseconds: the window's thread sleeps 2.5 seconds, and messages sent to the
			// window meanwhile wait in its queue until the menu has changed.
			snooze(2500000);
			// RemoveItem() hands the item back to the caller, which has to delete it. The cast
			// picks the overload that takes an index. The first time this removes file-a; file-b
			// then moves to index 1 and is next.
			delete fRecent->RemoveItem(int32(1));
			say("menu changed");
			break;
		case kMsgRecent: {
			BMenuItem* item = NULL;
			message->FindPointer("source", (void**)&item);
			say("recent %s", item != NULL ? item->Label() : "?");
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}

	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	BMenu* fRecent;
};

class ControlsApp : public BApplication
{
public:
	ControlsApp(bool menuRace)
	    : BApplication("application/x-vnd.vintoro-controls-demo"), fMenuRace(menuRace)
	{
	}

	void ReadyToRun() override
	{
		BWindow* window = fMenuRace ? (BWindow*)new MenuRaceWindow : new ControlsWindow;
		window->Show();
		// Where the tests click: view centres in the window's client area.
		if (window->Lock()) {
			// Show() has started the window's own thread, so the frame and views are read from
			// this thread only while the window is locked.
			BRect frame = window->Frame();
			for (const char* name :
			     {"ButtonMeltAll", "_input_", "CheckPure", "RadioTar", "MFieldTgtArc", "MenuBar"}) {
				// A name the window lacks is skipped, so MenuRaceWindow prints only the position
				// of its "MenuBar".
				BView* view = window->FindView(name);
				if (view == NULL)
					continue;
				BRect bounds = view->ConvertToScreen(view->Bounds());
				// The centre is not always a useful point to click. A menu field is hit 20 pixels
				// from its right end, a check box or radio button 8 from its left, and the menu
				// bar 25 from its left. "CheckPure" has its left edge at 10 + 10 = 20 in the
				// window, so its x is 28.
				float x = name[0] == 'M' && name[1] == 'F'   ? bounds.right - 20
				          : name[0] == 'C' || name[0] == 'R' ? bounds.left + 8
				          : name[0] == 'M' && name[1] == 'e' ? bounds.left + 25
				                                             : (bounds.left + bounds.right) / 2;
				say("at %s %.0f %.0f", name, x - frame.left,
				    (bounds.top + bounds.bottom) / 2 - frame.top);
			}
			window->Unlock();
		}
		// Printed after the positions, so a reader that has seen this line has them all.
		say("shown");
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgInfo) {
			BApplication::MessageReceived(message);
			return;
		}
		BAlert* alert = new BAlert("Vintoro-info", "ノルパアーカイバ 1.0", "O・OK", NULL, NULL,
		                           B_WIDTH_AS_USUAL, B_OFFSET_SPACING, B_INFO_ALERT);
		alert->SetShortcut(0, B_ESCAPE);
		say("info shown");
		// This blocks the application's thread until the answer, while the window's thread goes on
		// with its own messages.
		int32 which = alert->Go();
		say("info answered %d on %s", (int)which, where(this));
	}

private:
	bool fMenuRace;
};

} // namespace

int main(int argc, char** argv)
{
	// Both options are looked for in the first argument only, so they cannot be combined. The
	// application object has to exist before any window or alert is made.
	ControlsApp app(argc > 1 && strcmp(argv[1], "--menu-race") == 0);
	if (argc > 1 && strcmp(argv[1], "--alert-first") == 0) {
		// Before Run() the main thread runs the display for the alert.
		BAlert* alert = new BAlert("Vintoro-first", "最初の警告です。", "S・スキップ", "K・続ける",
		                           "X", B_WIDTH_FROM_WIDEST, B_STOP_ALERT);
		alert->SetShortcut(0, 's');
		alert->SetShortcut(1, 'k');
		alert->SetShortcut(2, B_ESCAPE);
		say("first alert shown");
		// The line is printed only after Go() has returned, with 0, 1 or 2 for the buttons from
		// left to right.
		say("first alert answered %d", (int)alert->Go());
	}
	app.Run();
	say("run returned");
	return 0;
}
