/*
 * Draws one row of the panel's list, cell by cell, and compares two rows for sorting. The row
 * holds its own copy of the entry, so it does not depend on the model, which may be reloaded while
 * the row is shown. Size and date are formatted once in the constructor, and drawing only shortens
 * them to fit the column.
 */
#include "PanelListItem.h"

#include <math.h>

#include <String.h>
#include <View.h>

#include "PanelFormat.h"

namespace BPrivate
{

namespace
{

const float kIconSize = 12;
const float kPadding = 4;
const rgb_color kFolderColor = {214, 170, 80, 255};
const rgb_color kFolderEdge = {150, 110, 40, 255};
const rgb_color kFileEdge = {120, 120, 120, 255};

} // namespace

PanelListItem::PanelListItem(const FolderEntry& entry)
    : CLVListItem(0, false, false, kIconSize + 4), fEntry(entry),
      fSizeText(entry.isDirectory ? std::string("-") : format_size(entry.size)),
      fDateText(format_date(entry.modified))
{
}

void PanelListItem::DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool)
{
	font_height metrics;
	owner->GetFontHeight(&metrics);
	// Centres the text: in a cell 16 high at top 0, with ascent 9 and descent 3, the baseline is
	// (16 + 9 - 3) / 2 = 11, and the text spans 2 to 14.
	float baseline = floorf(cell.top + (cell.Height() + metrics.ascent - metrics.descent) / 2);
	BString text;
	float left = cell.left + kPadding;
	float room = cell.Width() - 2 * kPadding;
	switch (columnIndex) {
	case kNameColumn:
		_DrawIcon(owner, cell);
		text = fEntry.name.c_str();
		left += kIconSize + kPadding;
		// A name cell 80 wide has 80 - 8 - 16 = 56 left for its text.
		room -= kIconSize + kPadding;
		break;
	case kSizeColumn:
		text = fSizeText.c_str();
		break;
	case kDateColumn:
		text = fDateText.c_str();
		break;
	default:
		return;
	}
	if (room <= 0)
		return;
	BFont font;
	owner->GetFont(&font);
	// Names are cut in the middle, so that their beginning and any suffix stay readable.
	font.TruncateString(&text, columnIndex == kNameColumn ? B_TRUNCATE_MIDDLE : B_TRUNCATE_END,
	                    room);
	// Sizes line up on the right, as numbers do.
	if (columnIndex == kSizeColumn)
		left = cell.right - kPadding - owner->StringWidth(text.String());
	owner->DrawString(text.String(), BPoint(left, baseline));
}

void PanelListItem::_DrawIcon(BView* owner, BRect cell)
{
	// Put back at the end, because the name is drawn with this colour right after the icon.
	rgb_color high = owner->HighColor();
	float top = floorf(cell.top + (cell.Height() - kIconSize) / 2);
	BRect icon(cell.left + kPadding, top, cell.left + kPadding + kIconSize - 1,
	           top + kIconSize - 1);
	if (fEntry.isDirectory) {
		BRect tab(icon.left, icon.top + 1, icon.left + 5, icon.top + 3);
		BRect body(icon.left, icon.top + 3, icon.right, icon.bottom - 1);
		owner->SetHighColor(kFolderColor);
		owner->FillRect(tab);
		owner->FillRect(body);
		owner->SetHighColor(kFolderEdge);
		owner->StrokeRect(body);
	} else {
		BRect page(icon.left + 2, icon.top, icon.right - 2, icon.bottom);
		owner->SetHighColor(255, 255, 255);
		owner->FillRect(page);
		owner->SetHighColor(kFileEdge);
		owner->StrokeRect(page);
	}
	owner->SetHighColor(high);
}

int PanelListItem::Compare(const CLVListItem* item1, const CLVListItem* item2, int32 sortKey)
{
	// The casts are unchecked: the list may hold nothing but PanelListItems.
	const FolderEntry& a = static_cast<const PanelListItem*>(item1)->fEntry;
	const FolderEntry& b = static_cast<const PanelListItem*>(item2)->fEntry;
	// Folders stay together whatever the column.
	if (a.isDirectory != b.isDirectory)
		return a.isDirectory ? -1 : 1;
	if (sortKey == kSizeColumn && a.size != b.size)
		return a.size < b.size ? -1 : 1;
	if (sortKey == kDateColumn && a.modified != b.modified)
		return a.modified < b.modified ? -1 : 1;
	// Reached in name order and on ties, so two files of 100 bytes go by name. Asking Less() both
	// ways turns its yes or no into -1, 1 or 0.
	if (FolderModel::Less(a, b))
		return -1;
	return FolderModel::Less(b, a) ? 1 : 0;
}

} // namespace BPrivate
