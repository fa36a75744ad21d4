/*
 * Makes a menu item that is disabled once and ignores later changes.
 */
#include <SeparatorItem.h>

BSeparatorItem::BSeparatorItem() : BMenuItem("", NULL)
{
	// The qualified call gets past the empty override below.
	BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() {}

void BSeparatorItem::SetEnabled(bool) {}
