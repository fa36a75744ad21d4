// One row of the file panel's list: an entry's icon and name, size and
// modification date. The texts are made once, when the row is made.
#ifndef _PANEL_LIST_ITEM_H
#define _PANEL_LIST_ITEM_H

#include <string>

#include <CLVListItem.h>

#include "FolderModel.h"

namespace BPrivate
{

enum { kNameColumn = 0, kSizeColumn = 1, kDateColumn = 2 };

class PanelListItem : public CLVListItem
{
public:
	PanelListItem(const FolderEntry& entry);

	const FolderEntry& Entry() const { return fEntry; }

	virtual void DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool complete);

	// Name order (folders first), sizes, dates; ties go by name.
	static int Compare(const CLVListItem* item1, const CLVListItem* item2, int32 sortKey);

private:
	void _DrawIcon(BView* owner, BRect cell);

	FolderEntry fEntry;
	std::string fSizeText;
	std::string fDateText;
};

} // namespace BPrivate

#endif
