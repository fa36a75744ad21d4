// One row of a list: its height, width, selection and outline level. The
// list that shows it keeps no other state per row.
#ifndef _LIST_ITEM_H
#define _LIST_ITEM_H

#include <Rect.h>
#include <SupportDefs.h>

class BFont;
class BView;

enum list_view_type { B_SINGLE_SELECTION_LIST, B_MULTIPLE_SELECTION_LIST };

class BListItem
{
public:
	BListItem(uint32 outlineLevel = 0, bool expanded = true);
	virtual ~BListItem();

	float Height() const { return fHeight; }
	float Width() const { return fWidth; }
	void SetHeight(float height) { fHeight = height; }
	void SetWidth(float width) { fWidth = width; }

	bool IsSelected() const { return (fState & kSelected) != 0; }
	void Select() { fState |= kSelected; }
	void Deselect() { fState &= ~kSelected; }

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return (fState & kDisabled) == 0; }

	bool IsExpanded() const { return (fState & kExpanded) != 0; }
	void SetExpanded(bool expanded);
	uint32 OutlineLevel() const { return fOutlineLevel; }

	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	// Takes the height of one line of the font and the owner's width.
	virtual void Update(BView* owner, const BFont* font);

private:
	enum : uint8 { kSelected = 0x01, kDisabled = 0x02, kExpanded = 0x04 };

	float fHeight;
	float fWidth;
	uint16 fOutlineLevel;
	uint8 fState;
};

#endif
