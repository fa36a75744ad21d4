// The file panel's folder list: a column list of name, size and
// modification date, with the container that holds its labels and scroll
// bars. Selection changes and invocations (double click) go to the window as
// kMsgPanelSelected and kMsgPanelInvoked.
#ifndef _PANEL_LIST_H
#define _PANEL_LIST_H

#include <vector>

#include <Rect.h>

#include "FolderModel.h"

class BLooper;
class BView;
class ColumnListView;

namespace BPrivate
{

class PanelListItem;

class PanelList
{
public:
	PanelList(BRect frame, bool multipleSelection);
	~PanelList();

	// The view to add to the window; it owns the list.
	BView* Container() const { return fContainer; }
	BView* ListView() const;
	// Where selection changes and invocations go.
	void SetTarget(BLooper* looper);

	void SetEntries(const std::vector<FolderEntry>& entries);
	int32 CountRows() const;
	// NULL outside the rows.
	const FolderEntry* EntryAt(int32 row) const;
	std::vector<int32> SelectedRows() const;
	std::vector<const FolderEntry*> Entries() const;

	void Select(int32 row, bool extend = false);
	void DeselectAll();
	void ScrollToRow(int32 row);
	bool IsFocus() const;
	void MakeFocus();

private:
	void _DeleteItems();

	ColumnListView* fList;
	// The list does not own its items.
	std::vector<PanelListItem*> fItems;
	BView* fContainer;
};

} // namespace BPrivate

#endif
