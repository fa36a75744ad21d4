// A label and a button that pops up a menu; the button shows the menu's
// label, the marked item's when the menu takes its label from it.
#ifndef _MENU_FIELD_H
#define _MENU_FIELD_H

#include <View.h>

class BMenu;
class BMenuBar;
class BMenuItem;

namespace BPrivate
{
class MenuPrivate;
}

class BMenuField : public BView
{
public:
	// The field owns the menu. Its height is what its font needs.
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	           uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	           uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_NAVIGABLE_JUMP);
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, bool fixedSize,
	           uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	           uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_NAVIGABLE_JUMP);
	virtual ~BMenuField();

	virtual void MessageReceived(BMessage* message);
	virtual void MakeFocus(bool focus = true);

	BMenu* Menu() const;
	// The display shows the menu itself; there is no inner menu bar.
	BMenuBar* MenuBar() const;
	BMenuItem* MenuItem() const;

	virtual void SetLabel(const char* label);
	const char* Label() const;
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetAlignment(alignment label);
	alignment Alignment() const;
	// The x where the menu's button starts, in the field's coordinates.
	virtual void SetDivider(float position);
	float Divider() const;

	virtual void GetPreferredSize(float* width, float* height);

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	friend class BPrivate::MenuPrivate;

	void _Init(const char* label, BMenu* menu);

	struct Data;
	Data* fFieldData;
};

#endif
