// A window: a looper whose thread starts at the first Show(), holding a tree
// of views. Frame() is the client area in screen coordinates.
//
// Key routing: a B_KEY_DOWN first meets the window's menu shortcuts (Command,
// which Ctrl also sets), then the common filters, then the focus view.
#ifndef _WINDOW_H
#define _WINDOW_H

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BButton;
class BMenuBar;
class BMessenger;
class BMessage;
class BView;

enum window_type {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21
};

enum window_look {
	B_BORDERED_WINDOW_LOOK = 20,
	B_NO_BORDER_WINDOW_LOOK = 19,
	B_TITLED_WINDOW_LOOK = 1,
	B_DOCUMENT_WINDOW_LOOK = 11,
	B_MODAL_WINDOW_LOOK = 3,
	B_FLOATING_WINDOW_LOOK = 7
};

enum window_feel {
	B_NORMAL_WINDOW_FEEL = 0,
	B_MODAL_SUBSET_WINDOW_FEEL = 2,
	B_MODAL_APP_WINDOW_FEEL = 1,
	B_MODAL_ALL_WINDOW_FEEL = 3,
	B_FLOATING_SUBSET_WINDOW_FEEL = 5,
	B_FLOATING_APP_WINDOW_FEEL = 4,
	B_FLOATING_ALL_WINDOW_FEEL = 6
};

enum {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_H_RESIZABLE = 0x00000004,
	B_NOT_V_RESIZABLE = 0x00000008,
	B_AVOID_FRONT = 0x00000080,
	B_AVOID_FOCUS = 0x00002000,
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_OUTLINE_RESIZE = 0x00001000,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000
};

// The kits' own: what a window's stand-in (SetStandIn) receives, with the
// request the window would have had in "message" (B_QUIT_REQUESTED from the
// close box, or a B_KEY_DOWN) and the window's messenger in "window".
enum { B_STAND_IN_REQUESTED = '_SIR' };

class BWindow : public BLooper
{
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	// From the window's thread the loop ends after the current message; from
	// another thread (window locked) it returns once the window is gone.
	virtual void Quit();
	virtual bool QuitRequested();
	virtual thread_id Run();

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
	virtual void WorkspaceActivated(int32 workspace, bool state);
	virtual void WindowActivated(bool active);
	virtual void Minimize(bool minimize);
	virtual void Zoom(BPoint origin, float width, float height);
	virtual void MenusBeginning();
	virtual void MenusEnded();

	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const;

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsMinimized() const;
	void Activate(bool active = true);
	bool IsActive() const;

	void MoveBy(float dx, float dy);
	void MoveTo(BPoint point);
	void MoveTo(float x, float y);
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void CenterOnScreen();

	BRect Bounds() const;
	BRect Frame() const;
	const char* Title() const;
	void SetTitle(const char* title);

	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight);
	void SetZoomLimits(float maxWidth, float maxHeight);

	window_type Type() const;
	window_look Look() const;
	window_feel Feel() const;
	uint32 Flags() const;
	status_t SetLook(window_look look);
	status_t SetFeel(window_feel feel);
	status_t SetFlags(uint32 flags);
	status_t SetType(window_type type);
	uint32 Workspaces() const;
	void SetWorkspaces(uint32 workspaces);

	BButton* DefaultButton() const;
	void SetDefaultButton(BButton* button);

	// Command-key shortcuts: key is the lower-case character; modifiers beyond
	// B_COMMAND_KEY (B_SHIFT_KEY, B_OPTION_KEY, B_CONTROL_KEY) must match.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers);

	// B_PULSE to the window every rate microseconds (0: none); views with
	// B_PULSE_NEEDED get Pulse(). A pulse not yet handled is not doubled.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const;

	// While standIn is valid, the display sends the window's close requests
	// and its keys with Command and Escape to standIn (B_STAND_IN_REQUESTED)
	// instead of to the window: for a window whose thread is inside a long
	// call, so that another looper can answer for it. Other input waits in
	// the window's queue as usual. An empty messenger ends it.
	void SetStandIn(const BMessenger& standIn);

	BMenuBar* KeyMenuBar() const;
	void SetKeyMenuBar(BMenuBar* bar);

	void UpdateIfNeeded();
	void DisableUpdates();
	void EnableUpdates();
	bool NeedsUpdate() const;
	void Flush() const;
	void Sync() const;

	BMessage* CurrentMessage() const { return BLooper::CurrentMessage(); }

	virtual status_t Perform(perform_code code, void* arg);

	class Private;
	// Kits-internal: the model behind the object.
	struct Data;

protected:
	virtual void LoopEnded();

private:
	friend class BView;
	friend class Private;

	BWindow(const BWindow&) = delete;
	BWindow& operator=(const BWindow&) = delete;

	void _Init(BRect frame, const char* title, window_type type, window_look look, window_feel feel,
	           uint32 flags, uint32 workspace);

	Data* fWindowData;
};

#endif
