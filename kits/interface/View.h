// A rectangle of a window that draws and takes events. The view tree is a
// model owned by the window's thread; changes are sent to the display as
// copies. A plain view is a canvas: Draw() paints into an image on the
// window's thread. Native kinds (controls, menus) override
// CreateNativeWidget() and are shown by the display's own widgets.
#ifndef _VIEW_H
#define _VIEW_H

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BBitmap;
class BMessage;
class BWindow;
class BScrollView;

namespace BPrivate
{
namespace server
{
struct ViewPlace;
}
} // namespace BPrivate

enum {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000UL,
	B_WILL_DRAW = 0x20000000UL,
	B_PULSE_NEEDED = 0x10000000UL,
	B_NAVIGABLE_JUMP = 0x08000000UL,
	B_FRAME_EVENTS = 0x04000000UL,
	B_NAVIGABLE = 0x02000000UL,
	B_SUBPIXEL_PRECISE = 0x01000000UL,
	B_DRAW_ON_CHILDREN = 0x00800000UL,
	B_INPUT_METHOD_AWARE = 0x00400000UL
};

// "be:transit" of B_MOUSE_MOVED.
enum { B_ENTERED_VIEW = 0, B_INSIDE_VIEW, B_EXITED_VIEW, B_OUTSIDE_VIEW };

struct escapement_delta {
	float nonspace;
	float space;
};

// The bool field of a dragged message that lets a drop target take its "refs" away.
#define B_DRAG_DIRECT_SAVE "be:direct_save"

class BView : public BHandler
{
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	BView(BMessage* archive);
	virtual ~BView();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* archive, bool deep = true) const;

	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();

	virtual void MessageReceived(BMessage* message);

	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	bool RemoveSelf();
	BWindow* Window() const;
	BView* Parent() const;
	BView* FindView(const char* name) const;

	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void WindowActivated(bool active);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void Pulse();
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void TargetedByScrollView(BScrollView* scrollView);

	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;

	// The newest pointer state; with checkMessageQueue the window's queued
	// mouse moves for this view are taken out as they are now stale.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;
	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	void ConvertToParent(BRect* rect) const;
	BRect ConvertToParent(BRect rect) const;
	void ConvertFromParent(BRect* rect) const;
	BRect ConvertFromParent(BRect rect) const;

	BRect Bounds() const;
	BRect Frame() const;
	void ScrollTo(BPoint where);
	void ScrollBy(float dh, float dv);
	void MoveBy(float dh, float dv);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void ResizeBy(float dh, float dv);
	void ResizeTo(float width, float height);
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

	virtual void SetResizingMode(uint32 mode);
	uint32 ResizingMode() const;
	virtual void SetFlags(uint32 flags);
	uint32 Flags() const;

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;

	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color ViewColor() const;
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color HighColor() const;
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color LowColor() const;

	virtual void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
	void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
	virtual void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(BPoint where);
	void MovePenTo(float x, float y);
	void MovePenBy(float x, float y);
	BPoint PenLocation() const;

	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;

	void Invalidate(BRect rect);
	void Invalidate();

	// A tooltip the display shows when the pointer rests on the view; with an
	// area (view coordinates) only while the pointer is in it. NULL or "" for none.
	void SetToolTip(const char* text);
	void SetToolTip(const char* text, BRect area);
	// Hides a tooltip shown now, and forgets the text.
	void HideToolTip();

	void Flush() const;
	void Sync() const;

	void StrokeLine(BPoint to, pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint from, BPoint to, pattern p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
	void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void DrawString(const char* string, escapement_delta* delta = NULL);
	void DrawString(const char* string, BPoint where, escapement_delta* delta = NULL);
	void DrawString(const char* string, int32 length, BPoint where, escapement_delta* delta = NULL);
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect dest);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
	void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect dest);

	// Starts a drag of a copy of the message from this view (during a mouse
	// press); drops in this process report IsSourceRemote() false. Other
	// programs get the message's "refs" as files; with B_DRAG_DIRECT_SAVE true
	// a program that names the place itself (XdndDirectSave) has them moved
	// there, so they must be the caller's own copies.
	void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = NULL);

	virtual status_t Perform(perform_code code, void* arg);

	class Private;
	// Kits-internal: the model behind the object.
	struct Data;

protected:
	// Kits-internal, for native kinds: create the widget with the commands of
	// the kind at the given place. Called on the window's thread when the view
	// joins a window, before AttachedToWindow. Return false (the default) to
	// be a canvas that Draw() paints.
	virtual bool CreateNativeWidget(const BPrivate::server::ViewPlace& place);

private:
	friend class BWindow;
	friend class Private;

	BView(const BView&) = delete;
	BView& operator=(const BView&) = delete;

	Data* fViewData;
};

#endif
