// Editable text. Its widget edits on the display; every edit comes back to
// the window's thread, so Text() there is current. Keys pass the window
// first (shortcuts, filters) and are handed back to the widget in KeyDown().
#ifndef _TEXT_VIEW_H
#define _TEXT_VIEW_H

#include <View.h>

struct text_run_array;

class BTextView : public BView
{
public:
	BTextView(BRect frame, const char* name, BRect textRect,
	          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	          uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BTextView();

	virtual void MessageReceived(BMessage* message);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void MakeFocus(bool focus = true);

	void SetText(const char* text, const text_run_array* runs = NULL);
	void SetText(const char* text, int32 length, const text_run_array* runs = NULL);
	void Insert(const char* text);
	void Delete(int32 start, int32 finish);
	void Delete();
	const char* Text() const;
	int32 TextLength() const;
	void GetText(int32 offset, int32 length, char* buffer) const;

	// Byte offsets into Text().
	virtual void Select(int32 start, int32 finish);
	void SelectAll();
	void GetSelection(int32* start, int32* finish) const;

	void MakeEditable(bool editable = true);
	bool IsEditable() const;
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const;
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const;
	void SetStylable(bool stylable);
	bool IsStylable() const;
	void SetMaxBytes(int32 max);
	int32 MaxBytes() const;
	void SetTextRect(BRect rect);
	BRect TextRect() const;
	void SetAlignment(alignment flag);
	alignment Alignment() const;

	// A hidden field shows a bullet for each character typed (a password); Text() still
	// answers what was typed, and every copy of it the view lets go is wiped.
	void HideTyping(bool enabled);
	bool IsTypingHidden() const;

	float LineHeight(int32 lineNumber = 0) const;
	int32 CountLines() const;

protected:
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	friend class BTextControl;
	friend class BAlert;

	void _SetSingleLine(bool singleLine);
	void _SetTransparent(bool transparent);
	void _Replace(const char* text, int32 length, bool tellDisplay);

	struct Data;
	Data* fTextData;
};

#endif
