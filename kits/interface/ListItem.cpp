/*
 * Keeps a row's state bits and gives it a size from the font and the owner's width.
 */
#include <ListItem.h>

#include <math.h>

#include <Font.h>
#include <View.h>

// Levels above 65535 are capped, since a plain cast would wrap 70000 to 4464.
BListItem::BListItem(uint32 outlineLevel, bool expanded)
    : fHeight(0), fWidth(0), fOutlineLevel(uint16(outlineLevel > 0xffff ? 0xffff : outlineLevel)),
      fState(expanded ? kExpanded : 0)
{
}

BListItem::~BListItem() {}

void BListItem::SetEnabled(bool enabled)
{
	if (enabled)
		fState &= ~kDisabled;
	else
		fState |= kDisabled;
}

void BListItem::SetExpanded(bool expanded)
{
	if (expanded)
		fState |= kExpanded;
	else
		fState &= ~kExpanded;
}

void BListItem::Update(BView* owner, const BFont* font)
{
	// Lists update every row with one font: measure it once per thread.
	thread_local BFont sLastFont;
	thread_local float sLastHeight = -1;
	if (font == NULL)
		fHeight = 1;
	else {
		// A negative height means that this thread has measured nothing yet.
		if (sLastHeight < 0 || *font != sLastFont) {
			font_height height = {0, 0, 0};
			font->GetHeight(&height);
			sLastFont = *font;
			sLastHeight = ceilf(height.ascent + height.descent + height.leading) + 1;
		}
		fHeight = sLastHeight;
	}
	// Without an owner the row keeps its earlier width.
	if (owner != NULL)
		fWidth = owner->Bounds().Width();
}
