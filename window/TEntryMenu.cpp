// The entry list's context menu: built anew each time from the view's state,
// shown without waiting, and its items send their messages to the view.
#include "TVArchiverView.h"

#include <ColumnListView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>

#include "Globals.h"
#include "MessageCodes.h"
#include "TVArchiverViewSupport.h"

namespace
{

// One row of the sort submenu: the key its message carries, the name its text is looked up by, and
// the fallback handed along.
struct SortChoice {
	int32 key;
	const char* name;
	const char* fallback;
};

const SortChoice kSortKeys[] = {
    {SORT_ARCHIVE_ORDER, LLM_SORT_ARCHIVE_ORDER, "書庫の順"},
    {SORT_BY_NAME, LLM_SORT_NAME, "ファイル名"},
    {SORT_BY_SIZE, LLM_SORT_SIZE, "サイズ"},
    {SORT_BY_DATE, LLM_SORT_DATE, "更新日時"},
    {SORT_BY_METHOD, LLM_SORT_METHOD, "圧縮形式"},
    {SORT_BY_PATH, LLM_SORT_PATH, "パス"},
};

BMenuItem* item(const char* name, const char* fallback, BMessage* message, bool enabled = true)
{
	BMenuItem* result = new BMenuItem(gLLM.Text(name, fallback), message);
	result->SetEnabled(enabled);
	return result;
}

// A sort message is complete in itself: key and direction travel together, so an item that changes
// one repeats the current other.
BMessage* sort_message(int32 key, bool descending)
{
	BMessage* message = new BMessage(MSG_SORT);
	message->AddInt32(FIELD_SORT_KEY, key);
	message->AddBool(FIELD_DESCENDING, descending);
	return message;
}

// Goes down through the submenus: an item that opens one gets no target itself, its items do. The
// walk ends at the first NULL from ItemAt.
void target_all(BMenu* menu, BHandler* target)
{
	for (int32 i = 0; BMenuItem* entry = menu->ItemAt(i); i++) {
		if (BMenu* submenu = entry->Submenu())
			target_all(submenu, target);
		else
			entry->SetTarget(target);
	}
}

} // namespace

// The caller owns the returned menu. Items that cannot act now are greyed, not left out.
BPopUpMenu* TVArchiverView::BuildEntryMenu()
{
	bool hasArchive = !view_support::is_empty_ref(CurArcRef);
	bool hasRows = CLView->CountItems() > 0;
	bool hasSelection = CLView->CurrentSelection(0) >= 0;

	BPopUpMenu* menu = new BPopUpMenu("EntryMenu", false, false);
	menu->AddItem(item(LLM_MENU_OPEN, "開く", new BMessage(MSG_ENTRY_OPEN), hasSelection));
	menu->AddSeparatorItem();
	menu->AddItem(item(LLM_MENU_TEST, "書庫をテスト", new BMessage(MSG_TEST_ARCHIVE), hasArchive));
	menu->AddSeparatorItem();
	menu->AddItem(item(LLM_MENU_SELECT_PATTERN, "パターンで選択 ...",
	                   new BMessage(MSG_SELECT_PATTERN), hasRows));

	BMenu* sort = new BMenu(gLLM.Text(LLM_MENU_SORT, "並べ替え"));
	// Two marks stand here at once, one on the key and one on the direction; radio mode would
	// allow a single one.
	sort->SetRadioMode(false);
	for (const SortChoice& choice : kSortKeys) {
		BMenuItem* key =
		    item(choice.name, choice.fallback, sort_message(choice.key, SortDescending));
		key->SetMarked(choice.key == SortKey);
		sort->AddItem(key);
	}
	sort->AddSeparatorItem();
	BMenuItem* ascending = item(LLM_SORT_ASCENDING, "昇順", sort_message(SortKey, false));
	ascending->SetMarked(!SortDescending);
	sort->AddItem(ascending);
	BMenuItem* descending = item(LLM_SORT_DESCENDING, "降順", sort_message(SortKey, true));
	descending->SetMarked(SortDescending);
	sort->AddItem(descending);
	menu->AddItem(sort);
	// AddItem made the submenu's own item, so it is fetched back as the last one; this has to
	// follow the add directly.
	menu->ItemAt(menu->CountItems() - 1)->SetEnabled(hasRows);

	menu->AddSeparatorItem();
	menu->AddItem(
	    item(LLM_MENU_DELETE, "書庫から削除", new BMessage(MSG_DELETE_ENTRIES), hasSelection));

	BMenu* names = new BMenu(gLLM.Text(LLM_MENU_NAMES, "ファイル名の文字コード"));
	names->SetRadioMode(false);
	std::vector<std::string> charsets;
	std::string detected;
	// The charsets are asked for only when there is an archive. A failed or empty answer greys the
	// submenu.
	bool canRead = hasArchive && NameCharsets(&charsets, &detected) && !charsets.empty();
	for (const std::string& charset : charsets) {
		BMessage* message = new BMessage(MSG_NAME_CHARSET);
		message->AddString(FIELD_CHARSET, charset.c_str());
		BMenuItem* entry = new BMenuItem(charset.c_str(), message);
		// When the detected charset is not in the list, no item is marked.
		entry->SetMarked(charset == detected);
		names->AddItem(entry);
	}
	menu->AddItem(names);
	menu->ItemAt(menu->CountItems() - 1)->SetEnabled(canRead);

	// Done last, since items added after this walk would be missed.
	target_all(menu, this);
	return menu;
}

void TVArchiverView::ShowEntryMenu(BPoint where)
{
	BPopUpMenu* menu = BuildEntryMenu();
	// Go is told to return at once, so the menu has to free itself after it closes; this is set
	// before it opens.
	menu->SetAsyncAutoDestruct(true);
	menu->Go(CLView->ConvertToScreen(where), true, false, true);
	// Refused (no window thread): nothing shows, nothing stays.
	if (!menu->IsShowing())
		delete menu;
}
