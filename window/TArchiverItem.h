// A row of the entry list. It holds no entry data: it finds its record in
// the view's records through the display order, on every draw.
#ifndef T_ARCHIVER_ITEM_H
#define T_ARCHIVER_ITEM_H

#include <vector>

#include <CLVListItem.h>
#include <Font.h>

#include "TItemInfo.h"

class TNorpaArchiver;

class TArchiverItem : public CLVListItem
{
public:
	TArchiverItem(std::vector<TItemInfo>* infos, std::vector<int32>* order, int32 index,
	              TNorpaArchiver* archiver);
	virtual ~TArchiverItem();

	virtual void Update(BView* owner, const BFont* font);
	virtual void DrawItemColumn(BView* owner, BRect cell, int32 columnIndex, bool complete);
	virtual void ColumnWidthChanged(int32 columnIndex, float columnWidth, ColumnListView* list);

	TItemInfo* ItemInfo() const;

	// The name, for typing ahead; a cell's whole text when drawing cuts it.
	virtual bool GetColumnText(int32 columnIndex, BString* text) const;
	virtual bool GetToolTipText(BView* owner, BRect cell, int32 columnIndex, BString* text) const;

	// The text a column shows for info, before it is cut to the cell; false
	// for a column without text. Right-aligned columns set *rightAligned.
	static bool ColumnText(const TIndividualInfo& info, int32 columnIndex,
	                       const TNorpaArchiver* archiver, char* text, size_t textSize,
	                       bool* rightAligned);

	// The font the lists draw with, and its height, copied out together.
	static void GetFont(BFont* font, font_height* height);

private:
	int32 mIndex;
	std::vector<TItemInfo>* mInfos;
	std::vector<int32>* mOrder;
	TNorpaArchiver* mArchiver;

	static BFont smFont;
	static font_height smFontH;
};

#endif
