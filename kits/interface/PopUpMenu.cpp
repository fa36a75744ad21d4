/*
 * Shows a menu by itself over a window and handles the answers that the display sends back later.
 * Go makes the menu a handler of the calling thread's window, sends the items and returns at once.
 * A choice then arrives as one message and the closing as another. fShownIn is set from Go until
 * Closed and tells whether the menu is up.
 */
#include <PopUpMenu.h>

#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "FontPrivate.h"
#include "MenuPrivate.h"
#include "ServerMenu.h"
#include "ServerProtocol.h"
#include "WindowPrivate.h"

using namespace BPrivate;

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout)
{
	SetRadioMode(radioMode);
	SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu()
{
	// A menu deleted while showing must close on the display and leave the window's handler list.
	if (fShownIn != nullptr) {
		server::ClosePopUpMenu(fPopUpId);
		fShownIn->RemoveHandler(this);
	}
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool, bool async)
{
	// The window comes from the calling thread, so a call from a thread that runs no window shows
	// nothing.
	BWindow* window = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(NULL)));
	if (!async || window == nullptr || CountItems() == 0)
		return NULL;
	if (fShownIn != nullptr && fShownIn != window)
		return NULL;
	if (fShownIn == nullptr) {
		// The messenger passed below targets this menu within the window, so the menu must be its
		// handler first. A second Go in the same window skips this.
		window->AddHandler(this);
		fShownIn = window;
	}
	if (fPopUpId == 0)
		fPopUpId = server::NewId();
	fDeliversMessage = deliversMessage;
	std::vector<server::MenuItemState> items;
	MenuPrivate::BuildItems(this, &items);
	BFont font;
	GetFont(&font);
	server::ShowPopUpMenu(fPopUpId, BWindow::Private(window).ServerId(), screenWhere, items,
	                      font_spec(font), BMessenger(this, window));
	return NULL;
}

void BPopUpMenu::SetAsyncAutoDestruct(bool on)
{
	fAutoDestruct = on;
}

bool BPopUpMenu::AsyncAutoDestruct() const
{
	return fAutoDestruct;
}

bool BPopUpMenu::IsShowing() const
{
	return fShownIn != nullptr;
}

void BPopUpMenu::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case server::kMsgMenuChosen:
		// Without deliversMessage a choice is dropped: the item is neither marked nor invoked.
		if (fShownIn == nullptr || !fDeliversMessage)
			break;
		MenuPrivate::Choose(MenuPrivate::ChosenItem(this, message));
		break;
	case server::kMsgPopUpClosed:
		Closed();
		break;
	default:
		BMenu::MessageReceived(message);
		break;
	}
}

void BPopUpMenu::Closed()
{
	if (fShownIn == nullptr)
		return;
	fShownIn->RemoveHandler(this);
	fShownIn = nullptr;
	// Deletion comes last, and with fShownIn already null the destructor does not close or remove
	// again.
	if (fAutoDestruct)
		delete this;
}
