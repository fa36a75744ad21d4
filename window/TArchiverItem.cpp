/*
 * Turns one row of the archive list into cell texts, drawing and tooltips. A row keeps only its
 * index and finds its record through an order vector shared with the other rows, so changing that
 * vector changes what a row shows without touching the item. Drawing, text queries and tooltips
 * all take their text from ColumnText and so agree. The font is shared by all items: Update stores
 * it, and drawing and tooltips read it through GetFont.
 */
#include "TArchiverItem.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include <ColumnListView.h>
#include <String.h>
#include <View.h>
#include <Window.h>

#include "StringUtils.h"
#include "TNorpaArchiver.h"

namespace
{

// Guards the two class-wide font values: every window's thread updates and
// draws items, and two windows may do so at the same moment.
std::mutex sFontLock;

const char* const kTimePattern = "yyyy/mm/dd hh:nn:ss";
const char* const kUnknown = "???";

// Cuts a text that does not fit and still ends it with a NUL.
void copy_text(char* text, size_t textSize, const std::string& value)
{
	snprintf(text, textSize, "%s", value.c_str());
}

} // namespace

BFont TArchiverItem::smFont;
font_height TArchiverItem::smFontH = {0, 0, 0};

// The vectors and the archiver are borrowed: the destructor frees nothing, so they must outlive
// the item.
TArchiverItem::TArchiverItem(std::vector<TItemInfo>* infos, std::vector<int32>* order, int32 index,
                             TNorpaArchiver* archiver)
    : CLVListItem(0, false, false, 0.0f), mIndex(index), mInfos(infos), mOrder(order),
      mArchiver(archiver)
{
}

TArchiverItem::~TArchiverItem() {}

// Goes from row to record number to record and checks both steps, giving NULL for a stale index.
// The pointer holds only until the record vector changes.
TItemInfo* TArchiverItem::ItemInfo() const
{
	if (mIndex < 0 || size_t(mIndex) >= mOrder->size())
		return NULL;
	int32 record = (*mOrder)[mIndex];
	if (record < 0 || size_t(record) >= mInfos->size())
		return NULL;
	return &(*mInfos)[record];
}

void TArchiverItem::Update(BView* owner, const BFont* font)
{
	{
		// The inner block releases the lock before the base class runs.
		std::lock_guard<std::mutex> lock(sFontLock);
		owner->GetFont(&smFont);
		owner->GetFontHeight(&smFontH);
	}
	CLVListItem::Update(owner, font);
}

// Copies font and height under one lock, so they belong together and the caller can draw without
// holding it.
void TArchiverItem::GetFont(BFont* font, font_height* height)
{
	std::lock_guard<std::mutex> lock(sFontLock);
	*font = smFont;
	*height = smFontH;
}

void TArchiverItem::ColumnWidthChanged(int32 columnIndex, float columnWidth, ColumnListView* list)
{
	list->Invalidate();
}

// Where the name column's part of a path begins. A folder entry ("docs/sub/") keeps its
// own name with its "/" there, instead of an empty name cell.
static size_t leaf_start(const std::string& path)
{
	// For "docs/sub/" end becomes 8, the slash before it is at 4 and the result is 5: the name
	// cell shows "sub/" and the path cell "docs/".
	size_t end = path.size();
	if (end > 1 && path[end - 1] == '/')
		end--;
	// An empty path is caught first, because end - 1 would wrap around.
	size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
	return slash == std::string::npos ? 0 : slash + 1;
}

// False means the column has no text of its own; true may still come with an empty text. The
// buffer needs at least one byte.
bool TArchiverItem::ColumnText(const TIndividualInfo& info, int32 columnIndex,
                               const TNorpaArchiver* archiver, char* text, size_t textSize,
                               bool* rightAligned)
{
	*rightAligned = false;
	text[0] = '\0';
	switch (columnIndex) {
	case 1:
		copy_text(text, textSize, std::string(info.mPath).substr(leaf_start(info.mPath)));
		return true;
	case 2:
		*rightAligned = true;
		if (info.mSize == -1)
			snprintf(text, textSize, "%s", kUnknown);
		else
			snprintf(text, textSize, "%" PRId64, info.mSize);
		return true;
	case 3:
		*rightAligned = true;
		if (info.mCompressedSize == -1)
			snprintf(text, textSize, "%s", kUnknown);
		else
			snprintf(text, textSize, "%" PRId64, info.mCompressedSize);
		return true;
	case 4: {
		*rightAligned = true;
		// The ratio is in tenths of a percent: 456 shows as "45.6%".
		int32 ratio = info.Ratio();
		if (info.mCompressedSize == -1 || ratio == -1)
			snprintf(text, textSize, "%s", kUnknown);
		else
			snprintf(text, textSize, "%.1f%%", ratio / 10.0);
		return true;
	}
	case 6: {
		// With no archiver to format the time, the cell stays blank.
		if (archiver == NULL)
			return true;
		char buffer[256];
		archiver->FormatTime(buffer, info.mModificationTime, kTimePattern);
		snprintf(text, textSize, "%s", buffer);
		return true;
	}
	case 7:
		snprintf(text, textSize, "%s", info.mMethod);
		return true;
	case 8:
		copy_text(text, textSize, std::string(info.mPath).substr(0, leaf_start(info.mPath)));
		return true;
	default:
		return false;
	}
}

void TArchiverItem::DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool complete)
{
	rgb_color low = {255, 255, 255, 255};
	if (IsSelected()) {
		if (ColumnListView* list = dynamic_cast<ColumnListView*>(owner)) {
			bool active = list->Window() != NULL && list->Window()->IsActive();
			low = list->ItemSelectColor(active);
		}
	}
	// The background is filled before the record is looked up, so a row without one is still
	// cleared.
	owner->SetLowColor(low);
	owner->FillRect(cell, B_SOLID_LOW);

	const TItemInfo* record = ItemInfo();
	if (record == NULL)
		return;
	char text[512];
	bool rightAligned = false;
	if (!ColumnText(record->mInfo, columnIndex, mArchiver, text, sizeof(text), &rightAligned))
		return;

	BFont font;
	font_height height;
	GetFont(&font, &height);
	// Measured once: most texts fit, and a right-aligned one needs its width.
	float room = cell.right - cell.left - 6;
	BString shown(text);
	float width = font.StringWidth(shown.String());
	if (width > room) {
		font.TruncateString(&shown, B_TRUNCATE_END, room);
		// Measured again, as right alignment needs the width of the shortened text.
		width = owner->StringWidth(shown.String());
	}

	// Three units stay free on each side: in a cell from 0 to 100, a right-aligned text 40 wide
	// starts at 57.
	float x = rightAligned ? cell.right - 3 - width : cell.left + 3;
	owner->DrawString(shown.String(), BPoint(x, cell.top + height.ascent));
}

bool TArchiverItem::GetColumnText(int32 columnIndex, BString* text) const
{
	const TItemInfo* record = ItemInfo();
	char buffer[512];
	bool rightAligned = false;
	if (record == NULL ||
	    !ColumnText(record->mInfo, columnIndex, mArchiver, buffer, sizeof(buffer), &rightAligned))
		return false;
	text->SetTo(buffer);
	return true;
}

// True only when the text is too wide for its cell. The text is set even when a fitting one
// returns false.
bool TArchiverItem::GetToolTipText(BView*, BRect cell, int32 columnIndex, BString* text) const
{
	if (!GetColumnText(columnIndex, text))
		return false;
	BFont font;
	font_height height;
	GetFont(&font, &height);
	// The room DrawItemColumn leaves the text.
	return font.StringWidth(text->String()) > cell.right - cell.left - 6;
}
