// A small program on the kits for the end-to-end tests: a menu bar, buttons,
// a text field and a canvas with Japanese text. Every event it sees is one
// line on standard output, which the tests read.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Entry.h>
#include <Font.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Path.h>
#include <Roster.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

namespace
{

enum { kMsgButton = 'btn1', kMsgMenuShortcut = 'mnuk', kMsgDumpText = 'dump', kMsgAlert = 'alrt' };

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

void say(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	vprintf(format, args);
	va_end(args);
	putchar('\n');
	// Sends the line out at once; output to a pipe would otherwise stay in the buffer and the
	// tests would wait for it.
	fflush(stdout);
}

class Canvas : public BView
{
public:
	// B_FRAME_EVENTS is needed for FrameResized() to be called, and B_NAVIGABLE lets the keyboard
	// reach the view.
	Canvas(BRect frame)
	    : BView(frame, "canvas", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
	{
		SetViewColor(255, 255, 255);
	}

	void Draw(BRect) override
	{
		SetHighColor(40, 90, 200);
		FillRect(BRect(10, 10, 60, 40));
		// The plain font is shared by the whole program and constant, so the size is changed on a
		// copy.
		BFont font(be_plain_font);
		font.SetSize(22);
		SetFont(&font);
		SetHighColor(0, 0, 0);
		DrawString("日本語のテキスト", BPoint(70, 35));
		SetHighColor(200, 0, 0);
		// The end follows the view's width: at the first size the right edge is 379, so the line
		// runs from 10 to 369.
		StrokeLine(BPoint(10, 50), BPoint(Bounds().right - 10, 50));
	}

	void MouseDown(BPoint where) override
	{
		// The press itself brings only the point; buttons, clicks and modifiers are read from the
		// window's current message. They start at 0 because FindInt32() reports a missing field by
		// its status.
		int32 clicks = 0, buttons = 0;
		Window()->CurrentMessage()->FindInt32("clicks", &clicks);
		Window()->CurrentMessage()->FindInt32("buttons", &buttons);
		say("mouse down %.0f %.0f buttons=%d clicks=%d", where.x, where.y, (int)buttons,
		    (int)clicks);
		// Without the focus the canvas would get no KeyDown() after a click.
		MakeFocus(true);
		int32 modifiers = 0;
		Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
		if (modifiers & B_SHIFT_KEY) {
			// Shift-press drags the program itself, to drop it back here.
			BMessage drag(B_SIMPLE_DATA);
			app_info info;
			be_app->GetAppInfo(&info);
			drag.AddRef("refs", &info.ref);
			// The rectangle is the outline dragged with the pointer. It is 16 by 16 pixels, as
			// both edges count, with its top left corner at the press.
			DragMessage(&drag, BRect(where.x, where.y, where.x + 15, where.y + 15));
			say("drag started");
		}
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// The bytes are one character in UTF-8, for example three for a kana, and the precision
		// keeps the print within numBytes. The key is not passed on to BView.
		say("canvas key %.*s", (int)numBytes, bytes);
	}

	void FrameResized(float width, float height) override
	{
		say("canvas resized %.0f %.0f", width, height);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_SIMPLE_DATA) {
			BView::MessageReceived(message);
			return;
		}
		entry_ref ref;
		// "refs" may hold several files. FindRef() fails at the first index past the end, which
		// stops the loop; a message without any prints nothing.
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			// "dropped" tells a drop from a message that was merely sent, and "remote" is 0 when
			// the drag began in this same program.
			say("drop %s dropped=%d remote=%d", path.Path(), message->WasDropped() ? 1 : 0,
			    message->IsSourceRemote() ? 1 : 0);
		}
	}
};

// Logs Control combinations before the focus view sees them.
class ControlFilter : public BMessageFilter
{
public:
	ControlFilter() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 modifiers = 0, rawChar = 0;
		message->FindInt32("modifiers", &modifiers);
		message->FindInt32("raw_char", &rawChar);
		// Both modifier bits have to be set; a press with only one of them is not logged. raw_char
		// is the key's character without the modifiers applied.
		if ((modifiers & B_CONTROL_KEY) && (modifiers & B_COMMAND_KEY))
			say("filter ctrl+%c", (char)rawChar);
		// The filter only watches: the event goes on to its usual handler, logged or not.
		return B_DISPATCH_MESSAGE;
	}
};

class DemoWindow : public BWindow
{
public:
	DemoWindow() : BWindow(BRect(100, 100, 499, 379), "デモ Vintoro", B_DOCUMENT_WINDOW, 0)
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, Bounds().right, 20), "menu");
		BMenu* file = new BMenu("F・ファイル");
		file->AddItem(new BMenuItem("K・ショートカット", new BMessage(kMsgMenuShortcut), 'K'));
		file->AddItem(new BMenuItem("D・テキストを表示", new BMessage(kMsgDumpText), 'D'));
		file->AddItem(new BMenuItem("A・アラート", new BMessage(kMsgAlert), 'A'));
		file->AddSeparatorItem();
		file->AddItem(new BMenuItem("Q・終了", new BMessage(B_QUIT_REQUESTED), 'Q'));
		bar->AddItem(file);
		AddChild(bar);

		// The bar takes rows 0 to 20, so the panel begins at 21. Its children count from its own
		// corner, not the window's.
		BView* panel = new BView(BRect(0, 21, Bounds().right, Bounds().bottom), "panel",
		                         B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		AddChild(panel);

		fText = new BTextControl(BRect(10, 10, 300, 30), "text", "T・テキスト：", "", NULL,
		                         B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
		fText->SetDivider(90);
		panel->AddChild(fText);

		BButton* button = new BButton(BRect(310, 8, 389, 32), "button", "B・ボタン",
		                              new BMessage(kMsgButton), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
		panel->AddChild(button);
		// Done after the button is in the window, so that Enter can press it.
		SetDefaultButton(button);

		// The window's bottom is 279 and the panel's own is 279 - 21 = 258. Taking off 31 ends the
		// canvas at 248, which leaves the same margin of 10 as at the sides.
		fCanvas = new Canvas(BRect(10, 45, Bounds().right - 10, Bounds().bottom - 31));
		panel->AddChild(fCanvas);
		// A common filter sees the key presses for every handler in the window, whichever has the
		// focus. The window takes ownership of it.
		AddCommonFilter(new ControlFilter);
		fText->MakeFocus(true);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgButton:
			say("button clicked");
			break;
		case kMsgMenuShortcut:
			say("menu shortcut");
			break;
		case kMsgAlert: {
			// Go() blocks this window's thread only, until answered.
			BAlert* alert = new BAlert("アラート", "書庫を解凍しますか？", "C・取消", "O・了解",
			                           NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			alert->SetShortcut(0, B_ESCAPE);
			alert->SetShortcut(1, 'o');
			say("alert shown");
			// The answer is the index of the button: 0 for the left one, also reached by Escape,
			// and 1 for the right one, also reached by "o". The alert has deleted itself by then.
			int32 answer = alert->Go();
			say("alert answered %d", (int)answer);
			break;
		}
		case kMsgDumpText:
			say("text=%s", fText->Text());
			break;
		default:
			BWindow::MessageReceived(message);
			break;
		}
	}

	void FrameMoved(BPoint where) override { say("moved %.0f %.0f", where.x, where.y); }

	void FrameResized(float width, float height) override
	{
		// Width and height are differences of coordinates, one less than the number of pixels: the
		// first size of 400 by 280 pixels would read 399 and 279.
		say("resized %.0f %.0f", width, height);
	}

	bool QuitRequested() override
	{
		say("close requested");
		// The window's closing takes the application with it. The menu's quit item has no target
		// of its own, so it arrives here too.
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	BTextControl* fText;
	Canvas* fCanvas;
};

class DemoApp : public BApplication
{
public:
	DemoApp() : BApplication("application/x-vnd.vintoro-demo") {}

	// Handles files handed to the program to open, as opposed to drops on the canvas, which
	// Canvas::MessageReceived() logs as "drop".
	void RefsReceived(BMessage* message) override
	{
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			say("refs %s", path.Path());
		}
	}

	void ReadyToRun() override
	{
		app_info info;
		if (GetAppInfo(&info) == B_OK)
			say("ready %s %s", info.signature, info.ref.name);
		DemoWindow* window = new DemoWindow;
		window->Show();
		say("shown");
	}

	void AboutRequested() override { say("about requested"); }

	bool QuitRequested() override
	{
		// Printed before the base class decides, so it records the request only. The line "run
		// returned" in main() shows that the loop really ended.
		say("quit requested");
		return BApplication::QuitRequested();
	}
};

} // namespace

int main()
{
	DemoApp app;
	app.Run();
	say("run returned");
	return 0;
}
