/*
 * Wraps a ColumnListView for the panel's window, with one PanelListItem for each folder entry, and
 * translates between rows and entries. fItems owns the items while the list only points to them,
 * so the list is emptied before they are deleted. Rows follow the list's own sorting, not the
 * model's order, and entry pointers last only until the next SetEntries().
 */
#include "PanelList.h"

#include <ColumnListView.h>
#include <Looper.h>
#include <Message.h>
#include <ScrollBar.h>

#include "PanelDefs.h"
#include "PanelListItem.h"

namespace BPrivate
{

namespace
{

const float kSizeWidth = 90;
const float kDateWidth = 130;

} // namespace

PanelList::PanelList(BRect frame, bool multipleSelection)
{
	CLVContainerView* container = NULL;
	fList =
	    new ColumnListView(frame, &container, kPanelListName, B_FOLLOW_ALL_SIDES,
	                       B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE,
	                       multipleSelection ? B_MULTIPLE_SELECTION_LIST : B_SINGLE_SELECTION_LIST,
	                       false, false, true, false, B_FANCY_BORDER);
	fContainer = container;
	// The name column takes what is left: a frame 543 wide leaves 323, less the scroll bar and 6
	// more.
	float nameWidth = frame.Width() - kSizeWidth - kDateWidth - B_V_SCROLL_BAR_WIDTH - 6;
	fList->AddColumn(new CLVColumn("Name", nameWidth, CLV_SORT_KEYABLE, 80));
	fList->AddColumn(new CLVColumn("Size", kSizeWidth, CLV_SORT_KEYABLE, 40));
	fList->AddColumn(
	    new CLVColumn("Modified", kDateWidth, CLV_SORT_KEYABLE | CLV_LOCK_WITH_RIGHT, 60));
	fList->SetSortFunction(PanelListItem::Compare);
	fList->SetSortKey(kNameColumn);
	fList->SetSelectionMessage(new BMessage(kMsgPanelSelected));
	fList->SetInvocationMessage(new BMessage(kMsgPanelInvoked));
}

// The list view must still exist here, so this object has to go before the views do.
PanelList::~PanelList()
{
	fList->MakeEmpty();
	_DeleteItems();
}

BView* PanelList::ListView() const
{
	return fList;
}

void PanelList::SetTarget(BLooper* looper)
{
	fList->SetTarget(looper, looper);
}

void PanelList::SetEntries(const std::vector<FolderEntry>& entries)
{
	fList->DeselectAll();
	fList->MakeEmpty();
	_DeleteItems();
	fItems.reserve(entries.size());
	for (const FolderEntry& entry : entries)
		fItems.push_back(new PanelListItem(entry));
	// The cast treats the array as one of base pointers, which holds only while CLVListItem is the
	// first and only base of PanelListItem.
	fList->AddItems(reinterpret_cast<CLVListItem* const*>(fItems.data()), int32(fItems.size()));
	fList->SortItems();
	fList->ScrollListTo(0, 0);
}

int32 PanelList::CountRows() const
{
	return fList->CountItems();
}

const FolderEntry* PanelList::EntryAt(int32 row) const
{
	// Outside the rows the item is NULL, and the cast keeps it NULL.
	auto* item = static_cast<PanelListItem*>(fList->ItemAt(row));
	return item != NULL ? &item->Entry() : NULL;
}

std::vector<int32> PanelList::SelectedRows() const
{
	std::vector<int32> rows;
	// n counts selected rows, not rows of the list; a negative answer marks the end of the
	// selection.
	for (int32 n = 0;; n++) {
		int32 row = fList->CurrentSelection(n);
		if (row < 0)
			break;
		rows.push_back(row);
	}
	return rows;
}

std::vector<const FolderEntry*> PanelList::Entries() const
{
	std::vector<const FolderEntry*> entries;
	entries.reserve(fList->CountItems());
	for (int32 row = 0; row < fList->CountItems(); row++)
		entries.push_back(EntryAt(row));
	return entries;
}

void PanelList::Select(int32 row, bool extend)
{
	fList->Select(row, extend);
}

void PanelList::DeselectAll()
{
	fList->DeselectAll();
}

void PanelList::ScrollToRow(int32 row)
{
	fList->ScrollToItem(row);
}

bool PanelList::IsFocus() const
{
	return fList->IsFocus();
}

void PanelList::MakeFocus()
{
	fList->MakeFocus(true);
}

void PanelList::_DeleteItems()
{
	for (PanelListItem* item : fItems)
		delete item;
	fItems.clear();
}

} // namespace BPrivate
