// The framework's windows under a real X server: a dialog window with
// shortcut labels and a press-sorting canvas, and the About box. It prints
// what it sees, one line per event, for the scenario script.
//   va_framework_demo [about-en]
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <AppDefs.h>
#include <Button.h>
#include <CheckBox.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <RadioButton.h>
#include <TextControl.h>

#include "TKVLAboutView.h"
#include "TKVLAboutWin.h"
#include "TKVLApp.h"
#include "TKVLDlgView.h"
#include "TKVLDlgWin.h"

using namespace korvel;

namespace
{

// kMsgShowAbout is used twice: the button sends it to DemoWin, which posts it on to DemoApp.
enum : uint32 {
	kMsgMeltAll = 'mlta',
	kMsgBrowse = 'brws',
	kMsgJunk = 'junk',
	kMsgSelect = 'slct',
	kMsgMenuMelt = 'mnml',
	kMsgShowAbout = 'abot'
};

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	vprintf(format, args);
	va_end(args);
	printf("\n");
	// Lets the scenario script see each line at once, even when the output is a pipe.
	fflush(stdout);
}

// Gives -1 when the thread cannot be looked up, for example because it has already ended.
int32 priority_of(thread_id thread)
{
	thread_info info;
	return get_thread_info(thread, &info) == B_OK ? info.priority : -1;
}

// Each mouse hook only logs its own name and point; sorting the presses into these hooks is left
// to the base class.
class HookCanvas : public TKVLView
{
public:
	HookCanvas(BRect frame) : TKVLView(frame, "canvas", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}

	void Draw(BRect) override
	{
		SetHighColor(120, 120, 120);
		StrokeRect(Bounds());
		DrawString("canvas", BPoint(8, 16));
	}

	void MouseClickLeftDouble(BPoint p) override { Hook("ClickLeftDouble", p); }
	void MouseClickLeftSingle(BPoint p) override { Hook("ClickLeftSingle", p); }
	void MouseClickRightDouble(BPoint p) override { Hook("ClickRightDouble", p); }
	void MouseClickRightSingle(BPoint p) override { Hook("ClickRightSingle", p); }
	void MouseDownLeft(BPoint p) override { Hook("DownLeft", p); }
	void MouseDownRight(BPoint p) override { Hook("DownRight", p); }
	void MouseDragLeft(BPoint p) override { Hook("DragLeft", p); }
	void MouseDragRight(BPoint p) override { Hook("DragRight", p); }

private:
	void Hook(const char* name, BPoint where)
	{
		// The point is cut to whole pixels, so 12.7 prints as 12. system_time() counts
		// microseconds and is printed in milliseconds; "button M" uses the same clock, so the
		// times of both kinds of line can be compared.
		say("hook %s %d,%d at %lld", name, int(where.x), int(where.y),
		    (long long)(system_time() / 1000));
	}
};

// The controls have no target set, so once attached they send their messages to the window, where
// DemoWin::MessageReceived() prints them.
class DemoView : public TKVLDlgView
{
public:
	DemoView(BRect frame) : TKVLDlgView(frame, "VArchiverView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		const uint32 follow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
		const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
		AddChild(new BButton(BRect(0, 0, 80, 24), "ButtonMeltAll", "M・全て解凍",
		                     new BMessage(kMsgMeltAll), follow, flags));
		field = new BTextControl(BRect(0, 24, 200, 43), "TxtCtrlDest", "D・解凍先：", "", NULL,
		                         follow, flags);
		field->SetDivider(61);
		AddChild(field);
		browse = new BButton(BRect(203, 0, 283, 24), "ButtonBrowseDest", "B・参照 ...",
		                     new BMessage(kMsgBrowse), follow, flags);
		AddChild(browse);
		check = new BCheckBox(BRect(210, 24, 380, 43), "CBoxJunk", "J・パスを無視",
		                      new BMessage(kMsgJunk));
		AddChild(check);
		radio = new BRadioButton(BRect(290, 0, 390, 22), "RadioSelect", "S・選択",
		                         new BMessage(kMsgSelect));
		AddChild(radio);
		AddChild(new BButton(BRect(0, 48, 110, 72), "ButtonAbout", "V・バージョン情報",
		                     new BMessage(kMsgShowAbout), follow, flags));
		AddChild(new HookCanvas(BRect(0, 80, 399, 259)));
	}

	void AttachedToWindow() override
	{
		TKVLDlgView::AttachedToWindow();
		// Done here and not in the constructor, because only now does the button have a window
		// whose default it can become.
		browse->MakeDefault(true);
	}

	void ShortCutDown(long rawChar, long key) override
	{
		// One line comes before the base class acts on the shortcut and one after, so the second
		// shows what the shortcut changed: the check box, the radio button or the focus.
		say("shortcut %ld", rawChar);
		TKVLDlgView::ShortCutDown(rawChar, key);
		// There may be no focused view, or one without a name; both print as "none".
		BView* focus = Window()->CurrentFocus();
		say("state check=%d radio=%d focus=%s", int(check->Value()), int(radio->Value()),
		    focus != NULL && focus->Name() != NULL ? focus->Name() : "none");
	}

	// Public because DemoWin reads the text through it. The views belong to the view tree, which
	// deletes them, so these are plain pointers.
	BTextControl* field;
	BButton* browse;
	BCheckBox* check;
	BRadioButton* radio;
};

class DemoWin : public TKVLDlgWin
{
public:
	DemoWin() : TKVLDlgWin(BRect(60, 60, 459, 339), "Framework-demo", B_TITLED_WINDOW, 0)
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, 399, 19), "bar");
		BMenu* menu = new BMenu("A・書庫");
		menu->AddItem(new BMenuItem("M・全て解凍", new BMessage(kMsgMenuMelt), 'M'));
		bar->AddItem(menu);
		AddChild(bar);
		// The bar takes rows 0 to 19 and this view rows 20 to 279, the window's last. That makes
		// it 260 rows high, and the canvas inside it ends at row 259.
		view = new DemoView(BRect(0, 20, 399, 279));
		AddMainChild(view);
	}

	void Show() override
	{
		// The base class goes first, so the priority printed is the one the window's thread has
		// once shown; Hide() does the same for the hidden state.
		TKVLDlgWin::Show();
		say("priority %d shown", int(priority_of(Thread())));
	}

	void Hide() override
	{
		TKVLDlgWin::Hide();
		say("priority %d hidden", int(priority_of(Thread())));
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgMeltAll:
			say("button M at %lld", (long long)(system_time() / 1000));
			break;
		case kMsgBrowse:
			say("button B");
			break;
		case kMsgJunk:
			say("message junk");
			break;
		case kMsgSelect:
			say("message select");
			break;
		case kMsgMenuMelt:
			say("menu M");
			break;
		case kMsgShowAbout:
			// The application keeps the About window, so the request is passed to it and this
			// thread does not wait.
			be_app->PostMessage(kMsgShowAbout);
			break;
		// None of the buttons or menu items built here carries this code. It prints the text
		// field's present content.
		case 'text':
			say("text=%s", view->field->Text());
			break;
		default:
			TKVLDlgWin::MessageReceived(message);
			break;
		}
	}

	bool QuitRequested() override
	{
		// The base class is asked first, so the line shows both its decision and whether the
		// window is hidden after it. The decision is returned unchanged.
		bool quit = TKVLDlgWin::QuitRequested();
		say("close quit=%d hidden=%d", int(quit), int(IsHidden()));
		return quit;
	}

	DemoView* view;
};

class DemoAboutView : public TKVLAboutView
{
public:
	DemoAboutView(TLang lang) : TKVLAboutView(BRect(0, 0, 319, 214), lang) {}
	void ButtonOKClicked() override
	{
		// Logged before the base class acts on the click, so this line comes ahead of anything
		// that action prints.
		say("about ok");
		TKVLAboutView::ButtonOKClicked();
	}
};

class DemoAboutWin : public TKVLAboutWin
{
public:
	// The window and its view get rectangles of the same size, 320 by 215 pixels with both edges
	// counted, and the same language.
	DemoAboutWin(TLang lang) : TKVLAboutWin(BRect(0, 0, 319, 214), lang, new DemoAboutView(lang)) {}
	void Show() override
	{
		TKVLAboutWin::Show();
		say("about shown title=%s priority=%d", Title(), int(priority_of(Thread())));
	}
	void Hide() override
	{
		TKVLAboutWin::Hide();
		say("about hidden priority=%d", int(priority_of(Thread())));
	}
};

class DemoApp : public TKVLApp
{
public:
	DemoApp(TLang lang) : TKVLApp("application/x-vnd.vintoro-framework-demo"), fLang(lang) {}

	void ReadyToRun() override
	{
		fWindow = new DemoWin;
		fWindow->SetPos(true, BPoint(60, 60));
		fWindow->Show();
		say("shown");
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case kMsgShowAbout:
			// The window is made at the first request and used again for later ones; its place and
			// texts are set just once. fAbout is not reset anywhere, so the window must stay alive
			// after it is closed.
			if (fAbout == NULL) {
				fAbout = new DemoAboutWin(fLang);
				fAbout->SetPos(true, BPoint(500, 80));
				fAbout->SetAppInfo("Vintoro Archiver", "1.0", "Copyright (C) 2024 KORVEL");
			}
			fAbout->Appear();
			break;
		default:
			TKVLApp::MessageReceived(message);
			break;
		}
	}

private:
	TLang fLang;
	DemoWin* fWindow = NULL;
	DemoAboutWin* fAbout = NULL;
};

} // namespace

int main(int argc, char** argv)
{
	// Without an argument, or with one other than "about-en", the About box is in Japanese.
	TLang lang = argc > 1 && strcmp(argv[1], "about-en") == 0 ? LANG_ENGLISH : LANG_JAPANESE;
	DemoApp app(lang);
	app.Run();
	return 0;
}
