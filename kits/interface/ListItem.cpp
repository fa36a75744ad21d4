#include <ListItem.h>

#include <math.h>

#include <Font.h>
#include <View.h>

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
	font_height height = {0, 0, 0};
	if (font != NULL)
		font->GetHeight(&height);
	fHeight = ceilf(height.ascent + height.descent + height.leading) + 1;
	if (owner != NULL)
		fWidth = owner->Bounds().Width();
}
