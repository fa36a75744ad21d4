/*
 * Builds a document window from a menu bar and the archive view below it, and passes messages
 * between them and the application. Menu commands go straight to the view, the application or the
 * window, as each item's target says. Dropped or chosen files reach the window first and are
 * posted on to the view. Moves, resizes and closing are reported to the application, and the view
 * is asked before the window may close.
 */
#include "TVArchiverWin.h"

#include <Application.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>

#include "AppIdentity.h"
#include "MessageCodes.h"
#include "TVArchiverView.h"

namespace
{

// The item owns its message and the menu owns the item. With a NULL target the item keeps the
// menu's default, the window it is in.
BMenuItem* add_item(BMenu* menu, const char* label, uint32 what, char shortcut, BHandler* target,
                    const char* windowField = NULL, BWindow* window = NULL)
{
	BMessage* message = new BMessage(what);
	if (windowField != NULL)
		message->AddPointer(windowField, window);
	BMenuItem* item = new BMenuItem(label, message, shortcut);
	if (target != NULL)
		item->SetTarget(target);
	menu->AddItem(item);
	return item;
}

} // namespace

TVArchiverWin::TVArchiverWin(BRect frame, const entry_ref& ref, TNorpaArchiver* archiver)
    : TKVLDlgWin(frame, gAppName, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE), MenuBar(NULL),
      ArcView(NULL)
{
	SetDeskBarTitle();
	SetWinTitle();

	MenuBar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	                       B_ITEMS_IN_ROW, true);
	AddChild(MenuBar);

	BRect viewFrame = frame.OffsetToCopy(0, 0);
	BRect bar = MenuBar->Frame();
	// Frames include their last pixel: a bar from 0 to 19 is 20 high, so the view starts at 20.
	// The bar is attached first because it sizes itself from an empty rectangle.
	viewFrame.top += bar.bottom - bar.top + 1;
	ArcView = new TVArchiverView(viewFrame);
	AddMainChild(ArcView);
	ArcView->LayoutCompos();

	// Must follow the creation of ArcView: add_item would take a NULL view as no target, and the
	// commands would go to the window.
	CreateMenu();
	SetSizeLimits(240, 5000, 120, 5000);

	ArcView->OpenArc(ref, ArcView->FindMelter(ref));
}

TVArchiverWin::~TVArchiverWin() {}

void TVArchiverWin::OpenLater(const entry_ref& ref)
{
	if (ref == entry_ref())
		return;
	BMessage open(MSG_OPEN_ARC_LATER);
	open.AddRef(FIELD_REFS, &ref);
	PostMessage(&open, ArcView);
}

void TVArchiverWin::CreateMenu()
{
	BMenu* archive = new BMenu("A・書庫", B_ITEMS_IN_COLUMN);
	add_item(archive, "N・新規作成", MSG_NEW, 'N', be_app);
	add_item(archive, "O・開く ...", MSG_OPEN, 'O', be_app, FIELD_OPEN_REQUEST_WIN, this);
	archive->AddSeparatorItem();
	add_item(archive, "S・圧縮保存", MSG_SAVE, 'S', ArcView);
	add_item(archive, "A・別名で圧縮保存 ...", MSG_SAVE_AS, '2', be_app, FIELD_SAVE_REQUEST_WIN,
	         this);
	archive->AddSeparatorItem();
	add_item(archive, "C・閉じる", B_QUIT_REQUESTED, 'W', NULL);
	add_item(archive, "Q・終了", MSG_QUIT, 'Q', be_app);
	MenuBar->AddItem(archive);

	BMenu* edit = new BMenu("E・編集", B_ITEMS_IN_COLUMN);
	add_item(edit, "E・全て解凍", MSG_MELT_ALL, 'E', ArcView);
	add_item(edit, "S・選択ファイルを解凍", MSG_MELT_SEL, 0, ArcView);
	edit->AddSeparatorItem();
	add_item(edit, "A・全て選択", MSG_SEL_ALL, 'A', ArcView);
	add_item(edit, "D・選択を解除", MSG_DESEL, 0, ArcView);
	MenuBar->AddItem(edit);

	BMenu* help = new BMenu("H・ヘルプ", B_ITEMS_IN_COLUMN);
	add_item(help, "H・ヘルプ", MSG_HELP, 0, NULL);
	help->AddSeparatorItem();
	add_item(help, "J・作者のホームページへ", MSG_AUTHOR_WEB, 0, NULL);
	help->AddSeparatorItem();
	add_item(help, "A・バージョン情報 ...", B_ABOUT_REQUESTED, 0, NULL);
	// Reaches only items already in the menu, so it comes after the last add_item.
	help->SetTargetForItems(be_app);
	MenuBar->AddItem(help);
}

void TVArchiverWin::DestroyMenu()
{
	while (MenuBar->CountItems() > 0) {
		BMenu* menu = MenuBar->SubmenuAt(0);
		MenuBar->RemoveItem(menu);
		delete menu;
	}
}

void TVArchiverWin::SetWinTitle()
{
	SetTitle(gAppName);
}

std::vector<TNorpaArchiver*>* TVArchiverWin::Archivers()
{
	return ArcView->Archivers();
}

void TVArchiverWin::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_SAVE_REQUESTED:
	case B_REFS_RECEIVED:
	case MSG_BROWSE_FOLDER_SELECTED:
		PostMessage(message, ArcView);
		break;
	case B_SIMPLE_DATA:
		if (!SimpleData(message))
			TKVLDlgWin::MessageReceived(message);
		break;
	default:
		TKVLDlgWin::MessageReceived(message);
		break;
	}
}

// Takes only drops from another application that hold a reference; false leaves the message to the
// base class. An accepted drop is posted back as B_REFS_RECEIVED, which MessageReceived then hands
// to the view.
bool TVArchiverWin::SimpleData(BMessage* message)
{
	if (!message->WasDropped())
		return false;
	if (!message->IsSourceRemote())
		return false;
	entry_ref ref;
	if (message->FindRef(FIELD_REFS, &ref) != B_OK)
		return false;
	message->what = B_REFS_RECEIVED;
	PostMessage(message, this);
	return true;
}

void TVArchiverWin::SendWinFrameChanged()
{
	BMessage changed(MSG_WIN_FRAME_CHANGED);
	changed.AddRect(FIELD_FRAME, Frame());
	BMessenger(be_app).SendMessage(&changed, (BHandler*)NULL);
}

void TVArchiverWin::FrameMoved(BPoint where)
{
	SendWinFrameChanged();
}

void TVArchiverWin::FrameResized(float width, float height)
{
	SendWinFrameChanged();
}

bool TVArchiverWin::QuitRequested()
{
	BMessage request(B_QUIT_REQUESTED);
	return ArcView->AskSave(request, this);
}

void TVArchiverWin::Quit()
{
	BMessage closed(MSG_ARC_WIN_CLOSED);
	// The application is told only when the window quits while handling a message.
	if (CurrentMessage() != NULL) {
		closed.AddPointer(FIELD_ARC_WIN, this);
		BMessenger(be_app).SendMessage(&closed, (BHandler*)NULL);
	}
	// Comes last because it destroys the window. The application may read the notice after that,
	// so the pointer in it only identifies the window.
	TKVLDlgWin::Quit();
}
