// Windows: the model of one top-level window and the routing of its events.
#include <Window.h>

#include <algorithm>
#include <ctype.h>
#include <mutex>
#include <string.h>

#include <AppDefs.h>
#include <Message.h>
#include <MessageFilter.h>
#include <Messenger.h>
#include <OS.h>
#include <View.h>

#include "ServerProtocol.h"
#include "ServerView.h"
#include "ServerWindow.h"
#include "ViewData.h"
#include "WindowData.h"

using namespace BPrivate;

namespace
{

// Every window from its constructor on. Until its loop runs, a window belongs
// to the thread that builds it, which may still be in a subclass constructor
// or about to show it: only that thread may quit it then.
struct ListedWindow {
	BWindow* window;
	// The thread that ran _Init(). It matters only while running is false.
	thread_id builder;
	// Set by Run() once the thread has started, under sWindowsLock, and not cleared again.
	bool running;
};

// Guards sWindows, which any thread may read or change. It is not recursive, so code holding it
// must not create, run or destroy a window.
std::mutex sWindowsLock;
std::vector<ListedWindow> sWindows;
// Both null until SetDefaultButtonHooks() is called, so each use tests its hook first.
BWindow::Private::DefaultButtonHooks sButtonHooks = {nullptr, nullptr};

// The conversion goes through a hook, so this code needs no definition of BButton. With no button
// or no hook the result is null, which matches no view.
BView* button_view(BButton* button)
{
	if (button == nullptr || sButtonHooks.asView == nullptr)
		return nullptr;
	return sButtonHooks.asView(button);
}

// Types not listed, like untyped ones, get the titled look.
window_look look_for_type(window_type type)
{
	switch (type) {
	case B_DOCUMENT_WINDOW:
		return B_DOCUMENT_WINDOW_LOOK;
	case B_MODAL_WINDOW:
		return B_MODAL_WINDOW_LOOK;
	case B_BORDERED_WINDOW:
		return B_BORDERED_WINDOW_LOOK;
	case B_FLOATING_WINDOW:
		return B_FLOATING_WINDOW_LOOK;
	case B_UNTYPED_WINDOW:
	case B_TITLED_WINDOW:
	default:
		return B_TITLED_WINDOW_LOOK;
	}
}

// Only modal and floating types differ from a normal feel; document and bordered windows behave
// like titled ones.
window_feel feel_for_type(window_type type)
{
	switch (type) {
	case B_MODAL_WINDOW:
		return B_MODAL_APP_WINDOW_FEEL;
	case B_FLOATING_WINDOW:
		return B_FLOATING_APP_WINDOW_FEEL;
	default:
		return B_NORMAL_WINDOW_FEEL;
	}
}

// Menu shortcuts come before every other filter.
class ShortcutFilter : public BMessageFilter
{
public:
	ShortcutFilter() : BMessageFilter(B_KEY_DOWN) {}

	// Looks first in the window's own shortcut list, then asks the matchers. A key taken by either
	// is skipped, so the focus view does not see it.
	filter_result Filter(BMessage* message, BHandler**) override
	{
		BWindow* window = dynamic_cast<BWindow*>(Looper());
		int32 modifiers = 0, rawChar = 0;
		if (window == NULL || message->FindInt32("modifiers", &modifiers) != B_OK ||
		    (modifiers & B_COMMAND_KEY) == 0 || message->FindInt32("raw_char", &rawChar) != B_OK)
			return B_DISPATCH_MESSAGE;
		BWindow::Data* d = BWindow::Private(window).Data();
		// AddShortcut() folds its keys the same way, so 'S' (83) and 's' (115) both meet at 115.
		// Characters from 128 up are compared as they are.
		uint32 key = rawChar < 128 ? uint32(tolower(rawChar)) : uint32(rawChar);
		// Command was required above; of the other modifiers only Shift and Option tell two
		// shortcuts apart, and the rest are masked off on both sides.
		const uint32 significant = B_SHIFT_KEY | B_OPTION_KEY;
		for (const auto& shortcut : d->shortcuts) {
			if (shortcut.key == key &&
			    (shortcut.modifiers & significant) == (uint32(modifiers) & significant)) {
				// Posted, so the target handles it in a later turn of the loop. The shortcut still
				// owns its message.
				window->PostMessage(shortcut.message, shortcut.target);
				return B_SKIP_MESSAGE;
			}
		}
		// A copy, because a matcher may add or remove matchers while it runs, which would
		// invalidate the iterators of the real list.
		auto matchers = d->matchers;
		for (auto& matcher : matchers) {
			// An empty matcher is passed over; the first one to return true ends the search.
			if (matcher.second && matcher.second(key, modifiers))
				return B_SKIP_MESSAGE;
		}
		return B_DISPATCH_MESSAGE;
	}
};

// Sets the frame's size and lets the top views follow it.
void resize_frame(BWindow::Data* d, float width, float height)
{
	// The differences must be taken before the frame changes. With left 100 and right 299 the
	// width is 199; a new width of 249 gives dw 50 and right 349.
	float dw = width - d->frame.Width();
	float dh = height - d->frame.Height();
	d->frame.right = d->frame.left + width;
	d->frame.bottom = d->frame.top + height;
	if (dw != 0 || dh != 0) {
		// The index is checked against the current size each turn, so the loop stays within the
		// list even if a call changes it.
		for (size_t i = 0; i < d->children.size(); i++)
			follow_parent(d->children[i], dw, dh);
	}
}

} // namespace

// #pragma mark - kits-internal

namespace BPrivate
{

// Merges requests: until DispatchMessage() handles the posted message and clears updatePosted,
// further calls do nothing.
void schedule_update(BWindow* window)
{
	BWindow::Data* d = BWindow::Private(window).Data();
	if (d->updatePosted)
		return;
	d->updatePosted = true;
	window->PostMessage(server::kMsgUpdateCanvas, window);
}

// Only sets a flag. DispatchMessage() tests it after each message, so any amount of painting
// during one message is sent together.
void schedule_flush(BWindow* window)
{
	BWindow::Private(window).Data()->flushNeeded = true;
}

// Drops the window's plain pointers to a view that is going away. The list of children is left to
// the caller.
void forget_view(BWindow* window, BView* view)
{
	if (window == nullptr)
		return;
	BWindow::Data* d = BWindow::Private(window).Data();
	if (d->focus == view) {
		// The focus and the preferred handler go together; a preferred handler left behind would
		// still be sent the keys.
		d->focus = nullptr;
		window->SetPreferredHandler(NULL);
	}
	if (d->defaultButton != nullptr && button_view(d->defaultButton) == view)
		d->defaultButton = nullptr;
	// Compared as bare addresses, which relies on a BMenuBar and its BView part starting at the
	// same place.
	if ((void*)d->keyMenuBar == (void*)view)
		d->keyMenuBar = nullptr;
}

} // namespace BPrivate

server::server_id BWindow::Private::ServerId() const
{
	return fWindow->fWindowData->id;
}

BWindow::Data* BWindow::Private::Data() const
{
	return fWindow->fWindowData;
}

// Keeps one matcher per owner: a second call replaces the first and moves the owner to the end of
// the order in which matchers are asked.
void BWindow::Private::AddShortcutMatcher(const void* owner, shortcut_matcher matcher)
{
	RemoveShortcutMatcher(owner);
	fWindow->fWindowData->matchers.emplace_back(owner, std::move(matcher));
}

// The owner is only compared, never dereferenced. An unknown owner changes nothing.
void BWindow::Private::RemoveShortcutMatcher(const void* owner)
{
	auto& matchers = fWindow->fWindowData->matchers;
	matchers.erase(std::remove_if(matchers.begin(), matchers.end(),
	                              [owner](const auto& entry) { return entry.first == owner; }),
	               matchers.end());
}

void BWindow::Private::SetFocusFromServer(BView* view)
{
	// No command back: the display has the focus there already, and echoing
	// stale focus changes would make two widgets trade it forever.
	if (view == NULL || view->Window() != fWindow)
		return;
	// Keys are sent to the preferred handler, so it has to change along with the focus.
	fWindow->fWindowData->focus = view;
	fWindow->SetPreferredHandler(view);
}

void BWindow::Private::SetDefaultButtonHooks(const DefaultButtonHooks& hooks)
{
	sButtonHooks = hooks;
}

int32 BWindow::Private::CountWindows()
{
	std::lock_guard<std::mutex> guard(sWindowsLock);
	return int32(sWindows.size());
}

std::vector<BMessenger> BWindow::Private::QuittableWindows(thread_id quitter)
{
	// A window leaves the list first thing in its destructor, so every window
	// listed here still has its looper.
	std::lock_guard<std::mutex> guard(sWindowsLock);
	// Messengers rather than pointers, because a window may be destroyed as soon as the lock is
	// released.
	std::vector<BMessenger> messengers;
	for (const ListedWindow& listed : sWindows) {
		if (listed.running || listed.builder == quitter)
			messengers.push_back(BMessenger(listed.window, listed.window));
	}
	return messengers;
}

// The lock covers only the lookup, so the caller must know that the window outlives its use of the
// pointer. Indexes shift down when an earlier window leaves the list.
BWindow* BWindow::Private::WindowAt(int32 index)
{
	std::lock_guard<std::mutex> guard(sWindowsLock);
	if (index < 0 || index >= int32(sWindows.size()))
		return NULL;
	return sWindows[index].window;
}

// #pragma mark - BWindow

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY), fWindowData(new Data)
{
	_Init(frame, title, type, look_for_type(type), feel_for_type(type), flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY), fWindowData(new Data)
{
	// Only three looks lead back to a type; with the others, bordered and floating included,
	// Type() reports B_UNTYPED_WINDOW. The look and feel are used exactly as given.
	window_type type = B_UNTYPED_WINDOW;
	if (look == B_DOCUMENT_WINDOW_LOOK)
		type = B_DOCUMENT_WINDOW;
	else if (look == B_TITLED_WINDOW_LOOK)
		type = B_TITLED_WINDOW;
	else if (look == B_MODAL_WINDOW_LOOK)
		type = B_MODAL_WINDOW;
	_Init(frame, title, type, look, feel, flags, workspace);
}

// Shared by both constructors. The model is filled first, then the display's window is made from
// it, and the window is listed last, when other threads may find it complete.
void BWindow::_Init(BRect frame, const char* title, window_type type, window_look look,
                    window_feel feel, uint32 flags, uint32 workspace)
{
	Data* d = fWindowData;
	d->id = server::NewId();
	d->frame = frame;
	d->title = title != NULL ? title : "";
	d->type = type;
	d->look = look;
	d->feel = feel;
	d->flags = flags;
	d->workspaces = workspace;
	// Added here, before a subclass constructor can add common filters of its own, so that
	// shortcuts are tried first.
	BLooper::AddCommonFilter(new ShortcutFilter);

	server::WindowState state;
	state.frame = frame;
	state.title = d->title;
	state.look = look;
	state.feel = feel;
	state.flags = flags;
	// A messenger without a handler aims at the looper's preferred handler. Changing that handler
	// therefore redirects the keys without telling the display.
	state.keys = BMessenger(NULL, this);
	server::CreateWindow(d->id, state, BMessenger(this, this));

	std::lock_guard<std::mutex> guard(sWindowsLock);
	sWindows.push_back(ListedWindow{this, find_thread(NULL), false});
}

// Takes the window apart while its model still exists: views detach through it, and the display
// needs its id. The model itself goes last.
BWindow::~BWindow()
{
	{
		// The lock is held for this block only, since destroying the views below runs their own
		// code.
		std::lock_guard<std::mutex> guard(sWindowsLock);
		sWindows.erase(
		    std::remove_if(sWindows.begin(), sWindows.end(),
		                   [this](const ListedWindow& listed) { return listed.window == this; }),
		    sWindows.end());
	}
	// Starts again from the back each time, so it does not matter if removing or deleting one
	// child changes the list.
	while (!fWindowData->children.empty()) {
		BView* child = fWindowData->children.back();
		RemoveChild(child);
		delete child;
	}
	server::DestroyWindow(fWindowData->id);
	// The list owns the messages but not their targets.
	for (auto& shortcut : fWindowData->shortcuts)
		delete shortcut.message;
	delete fWindowData;
}

void BWindow::Quit()
{
	// Gone from the screen at once, even while the loop winds down.
	server::ShowWindow(fWindowData->id, false);
	// This comes last because, when called from another thread, the window is gone once it
	// returns.
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

// Started by the first Show(), or directly. If no thread could be started, the window stays listed
// as not running, and only its builder may quit it.
thread_id BWindow::Run()
{
	// Set before the thread starts and never cleared, so a later Hide() and Show() do not run the
	// loop again.
	fWindowData->started = true;
	thread_id thread = BLooper::Run();
	if (thread < 0)
		return thread;
	// From now on its own thread may quit it, and so may the application.
	std::lock_guard<std::mutex> guard(sWindowsLock);
	// Only the address is compared; no member is read once the new thread has started.
	for (ListedWindow& listed : sWindows) {
		if (listed.window == this)
			listed.running = true;
	}
	return thread;
}

void BWindow::LoopEnded()
{
	BLooper::LoopEnded();
}

// Turns messages into hook calls. Events about the window itself count only when the handler is
// the window; otherwise the looper dispatches them as ordinary messages. Whatever the hooks
// painted is flushed once at the end.
void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	Data* d = fWindowData;
	BView* view = dynamic_cast<BView*>(handler);
	switch (message->what) {
	case B_KEY_DOWN:
	case B_KEY_UP: {
		// A handler that is not a view has no key hooks and gets the raw message; without a
		// handler the key is dropped.
		if (view == NULL) {
			if (handler != NULL)
				handler->MessageReceived(message);
			break;
		}
		// The hooks receive a count of bytes, not characters: an "é" in UTF-8 arrives with length
		// 2. A message without the string gives an empty one with length 0.
		const char* bytes = NULL;
		if (message->FindString("bytes", &bytes) != B_OK)
			bytes = "";
		if (message->what == B_KEY_DOWN)
			view->KeyDown(bytes, strlen(bytes));
		else
			view->KeyUp(bytes, strlen(bytes));
		break;
	}
	case B_MOUSE_DOWN:
	case B_MOUSE_UP:
	case B_MOUSE_MOVED: {
		if (view == NULL) {
			BLooper::DispatchMessage(message, handler);
			break;
		}
		// The point arrives without the scroll offset. In a view scrolled to (0, 100), (10, 20)
		// becomes (10, 120). It is written back so that code reading the message sees the same
		// point as the hook.
		BPoint where;
		message->FindPoint("where", &where);
		where += view->Bounds().LeftTop();
		message->ReplacePoint("where", where);
		BPoint screen;
		// Without a screen point the earlier pair stays whole, so both anchors always come from
		// the same event.
		if (message->FindPoint("screen_where", &screen) == B_OK) {
			view->fViewData->hasAnchor = true;
			view->fViewData->anchorWhere = where;
			view->fViewData->anchorScreen = screen;
		}
		if (message->what == B_MOUSE_DOWN)
			view->MouseDown(where);
		else if (message->what == B_MOUSE_UP)
			view->MouseUp(where);
		else {
			// Compares this point with the last move. For a view 0 to 99 wide, x values of 50, 60,
			// 120 and 130, coming from outside, give entered, inside, exited and outside.
			bool inside = view->Bounds().Contains(where);
			BView::Data* v = view->fViewData;
			uint32 transit = inside ? (v->mouseInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
			                        : (v->mouseInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
			v->mouseInside = inside;
			view->MouseMoved(where, transit, NULL);
		}
		break;
	}
	case B_WINDOW_MOVED: {
		BPoint where;
		if (handler != this || message->FindPoint("where", &where) != B_OK) {
			BLooper::DispatchMessage(message, handler);
			break;
		}
		// Written straight to the model: MoveTo() would send the frame back to the display that
		// just reported it.
		d->frame.OffsetTo(where);
		FrameMoved(where);
		break;
	}
	case B_WINDOW_RESIZED: {
		float width, height;
		if (handler != this || message->FindFloat("width", &width) != B_OK ||
		    message->FindFloat("height", &height) != B_OK) {
			BLooper::DispatchMessage(message, handler);
			break;
		}
		// Unlike ResizeTo(), this neither applies the size limits nor reports back to the display.
		resize_frame(d, width, height);
		FrameResized(width, height);
		break;
	}
	case B_WINDOW_ACTIVATED: {
		bool active = false;
		if (handler != this || message->FindBool("active", &active) != B_OK) {
			BLooper::DispatchMessage(message, handler);
			break;
		}
		// A repeated state is dropped, so the hooks run only on a real change.
		if (active == d->active)
			break;
		d->active = active;
		WindowActivated(active);
		// Tells each view before its children. It is a std::function so that it can call itself.
		std::function<void(BView*)> tell = [&](BView* v) {
			v->WindowActivated(active);
			for (BView* child : v->fViewData->children)
				tell(child);
		};
		for (BView* top : d->children)
			tell(top);
		break;
	}
	case B_WORKSPACE_ACTIVATED: {
		int32 workspace = 0;
		bool active = false;
		message->FindInt32("workspace", &workspace);
		message->FindBool("active", &active);
		WorkspaceActivated(workspace, active);
		break;
	}
	case B_QUIT_REQUESTED:
		if (handler == this) {
			// On the window's own thread Quit() returns and the loop ends after this message, so
			// the model is still there for the flush test below.
			if (QuitRequested())
				Quit();
		} else
			BLooper::DispatchMessage(message, handler);
		break;
	case B_PULSE: {
		if (handler != this) {
			BLooper::DispatchMessage(message, handler);
			break;
		}
		std::function<void(BView*)> pulse = [&](BView* v) {
			if (v->Flags() & B_PULSE_NEEDED)
				v->Pulse();
			// Copied after the view's own Pulse(), so children it added are included, while
			// changes made by the children's hooks cannot upset this loop.
			std::vector<BView*> children = v->fViewData->children;
			for (BView* child : children)
				pulse(child);
		};
		std::vector<BView*> top = d->children;
		for (BView* v : top)
			pulse(v);
		break;
	}
	case server::kMsgUpdateCanvas:
		// Cleared before drawing, so that a request made during the update posts a new message
		// instead of being lost.
		d->updatePosted = false;
		UpdateIfNeeded();
		break;
	case server::kMsgFocusTaken:
		if (view != NULL)
			Private(this).SetFocusFromServer(view);
		break;
	default:
		BLooper::DispatchMessage(message, handler);
		break;
	}
	if (d->flushNeeded)
		Flush();
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WorkspacesChanged(uint32, uint32) {}
void BWindow::WorkspaceActivated(int32, bool) {}
void BWindow::WindowActivated(bool) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}

void BWindow::Minimize(bool minimize)
{
	fWindowData->minimized = minimize;
	// Both conditions must allow it: restoring a window that is still hidden does not bring it up.
	server::ShowWindow(fWindowData->id, !minimize && !IsHidden());
}

// Goes through ResizeTo(), so the size limits hold here too.
void BWindow::Zoom(BPoint origin, float width, float height)
{
	MoveTo(origin);
	ResizeTo(width, height);
}

// #pragma mark - views

void BWindow::AddChild(BView* child, BView* before)
{
	// A view that already has a parent or a window is ignored; it must be removed from there
	// first.
	if (child == NULL || child->Parent() != NULL || child->Window() != NULL)
		return;
	auto& children = fWindowData->children;
	// A null or unknown before finds the end, so the child is appended. It is in the list by the
	// time its attach hooks run.
	children.insert(std::find(children.begin(), children.end(), before), child);
	attach_view(child, this);
}

// Gives the view back to the caller, who must delete it or add it elsewhere.
bool BWindow::RemoveChild(BView* child)
{
	auto& children = fWindowData->children;
	auto at = std::find(children.begin(), children.end(), child);
	if (child == NULL || at == children.end())
		return false;
	detach_view(child);
	// Searched again, because hooks run by detach_view() may have changed the list and made the
	// earlier iterator invalid.
	children.erase(std::find(children.begin(), children.end(), child));
	return true;
}

int32 BWindow::CountChildren() const
{
	return int32(fWindowData->children.size());
}

BView* BWindow::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return NULL;
	return fWindowData->children[index];
}

// Searches depth first: a child, then everything below it, then its next sibling. The first match
// wins when names repeat.
BView* BWindow::FindView(const char* name) const
{
	if (name == NULL)
		return NULL;
	for (BView* child : fWindowData->children) {
		if (child->Name() != NULL && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return NULL;
}

BView* BWindow::FindView(BPoint point) const
{
	// The deepest visible view under the point, in window coordinates.
	std::function<BView*(BView*, BPoint)> find = [&](BView* view, BPoint where) -> BView* {
		// Frame() is in the parent's coordinates, as is the point. A hidden view also rules out
		// its whole subtree.
		if (view->fViewData->hideLevel > 0 || !view->Frame().Contains(where))
			return NULL;
		BPoint local = view->ConvertFromParent(where);
		// Goes backwards, so the later sibling wins where two overlap. If no child has the point,
		// the view itself is the answer.
		for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
			if (BView* found = find(view->ChildAt(i), local))
				return found;
		}
		return view;
	};
	for (int32 i = CountChildren() - 1; i >= 0; i--) {
		if (BView* found = find(ChildAt(i), point))
			return found;
	}
	return NULL;
}

BView* BWindow::CurrentFocus() const
{
	return fWindowData->focus;
}

// #pragma mark - showing

void BWindow::Show()
{
	// Callers often show a window from another thread without its lock.
	bool locked = Lock();
	Data* d = fWindowData;
	// Hide() calls are counted: after two of them, one Show() goes from 2 to 1 and the window
	// stays hidden. Only reaching exactly 0 shows it.
	if (--d->showLevel == 0) {
		server::ShowWindow(d->id, true);
		if (!d->started) {
			// The window appears on the current workspace.
			BMessage workspace(B_WORKSPACE_ACTIVATED);
			// Posted before Run(), so it is already waiting when the loop starts.
			workspace.AddInt32("workspace", current_workspace());
			workspace.AddBool("active", true);
			PostMessage(&workspace, this);
			Run();
		}
		schedule_update(this);
	}
	if (locked)
		Unlock();
}

void BWindow::SetPulseRate(bigtime_t rate)
{
	Data* d = fWindowData;
	d->pulseRate = rate > 0 ? rate : 0;
	server::SetWindowPulse(d->id, d->pulseRate);
}

bigtime_t BWindow::PulseRate() const
{
	return fWindowData->pulseRate;
}

void BWindow::SetStandIn(const BMessenger& standIn)
{
	server::SetWindowStandIn(fWindowData->id, standIn);
}

void BWindow::Hide()
{
	bool locked = Lock();
	// Only the step from 0 to 1 tells the display; deeper calls just raise the count.
	if (fWindowData->showLevel++ == 0)
		server::ShowWindow(fWindowData->id, false);
	if (locked)
		Unlock();
}

bool BWindow::IsHidden() const
{
	return fWindowData->showLevel > 0;
}

bool BWindow::IsMinimized() const
{
	return fWindowData->minimized;
}

// Only a request: IsActive() changes when the display's B_WINDOW_ACTIVATED message is dispatched.
void BWindow::Activate(bool active)
{
	server::ActivateWindow(fWindowData->id, active);
}

bool BWindow::IsActive() const
{
	return fWindowData->active;
}

// #pragma mark - frame

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fWindowData->frame.left + dx, fWindowData->frame.top + dy);
}

void BWindow::MoveTo(BPoint point)
{
	MoveTo(point.x, point.y);
}

// Frame() gives the new place at once, but FrameMoved() is not called from here.
void BWindow::MoveTo(float x, float y)
{
	fWindowData->frame.OffsetTo(x, y);
	server::SetWindowFrame(fWindowData->id, fWindowData->frame);
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fWindowData->frame.Width() + dx, fWindowData->frame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	Data* d = fWindowData;
	// With limits of 100 and 400, a width of 50 becomes 100 and 500 becomes 400. The views follow
	// at once, before the display is told.
	width = std::min(std::max(width, d->minWidth), d->maxWidth);
	height = std::min(std::max(height, d->minHeight), d->maxHeight);
	resize_frame(d, width, height);
	server::SetWindowFrame(d->id, d->frame);
}

void BWindow::CenterOnScreen()
{
	BRect screen = server::ScreenFrame();
	BRect frame = fWindowData->frame;
	// On a screen 1919 wide starting at 0, a frame 399 wide gets left (1919 - 399) / 2 = 760. A
	// window larger than the screen sticks out equally on both sides.
	MoveTo(screen.left + (screen.Width() - frame.Width()) / 2,
	       screen.top + (screen.Height() - frame.Height()) / 2);
}

BRect BWindow::Bounds() const
{
	return fWindowData->frame.OffsetToCopy(0, 0);
}

BRect BWindow::Frame() const
{
	return fWindowData->frame;
}

// The pointer leads into the model's string and holds only until the next SetTitle().
const char* BWindow::Title() const
{
	return fWindowData->title.c_str();
}

void BWindow::SetTitle(const char* title)
{
	fWindowData->title = title != NULL ? title : "";
	SetName(fWindowData->title.c_str());
	server::SetWindowTitle(fWindowData->id, fWindowData->title);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	// The minimum wins over a smaller maximum: 300 and 200 become 300 and 300. ResizeTo() relies
	// on this order when it clamps.
	if (maxWidth < minWidth)
		maxWidth = minWidth;
	if (maxHeight < minHeight)
		maxHeight = minHeight;
	Data* d = fWindowData;
	d->minWidth = minWidth;
	d->maxWidth = maxWidth;
	d->minHeight = minHeight;
	d->maxHeight = maxHeight;
	server::SetWindowSizeLimits(d->id, minWidth, maxWidth, minHeight, maxHeight);
	float width = std::min(std::max(d->frame.Width(), minWidth), maxWidth);
	float height = std::min(std::max(d->frame.Height(), minHeight), maxHeight);
	// Resizes only if the current frame breaks the new limits.
	if (width != d->frame.Width() || height != d->frame.Height())
		ResizeTo(width, height);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight)
{
	if (minWidth != NULL)
		*minWidth = fWindowData->minWidth;
	if (maxWidth != NULL)
		*maxWidth = fWindowData->maxWidth;
	if (minHeight != NULL)
		*minHeight = fWindowData->minHeight;
	if (maxHeight != NULL)
		*maxHeight = fWindowData->maxHeight;
}

void BWindow::SetZoomLimits(float, float) {}

window_type BWindow::Type() const
{
	return fWindowData->type;
}
window_look BWindow::Look() const
{
	return fWindowData->look;
}
window_feel BWindow::Feel() const
{
	return fWindowData->feel;
}
uint32 BWindow::Flags() const
{
	return fWindowData->flags;
}

// The display takes look, feel and flags together, so the unchanged two are sent again. Type()
// keeps its old value.
status_t BWindow::SetLook(window_look look)
{
	fWindowData->look = look;
	server::SetWindowLook(fWindowData->id, look, fWindowData->feel, fWindowData->flags);
	return B_OK;
}

status_t BWindow::SetFeel(window_feel feel)
{
	fWindowData->feel = feel;
	server::SetWindowLook(fWindowData->id, fWindowData->look, feel, fWindowData->flags);
	return B_OK;
}

status_t BWindow::SetFlags(uint32 flags)
{
	fWindowData->flags = flags;
	server::SetWindowLook(fWindowData->id, fWindowData->look, fWindowData->feel, flags);
	return B_OK;
}

// Replaces any look and feel set separately; the flags stay.
status_t BWindow::SetType(window_type type)
{
	fWindowData->type = type;
	fWindowData->look = look_for_type(type);
	fWindowData->feel = feel_for_type(type);
	server::SetWindowLook(fWindowData->id, fWindowData->look, fWindowData->feel,
	                      fWindowData->flags);
	return B_OK;
}

uint32 BWindow::Workspaces() const
{
	return fWindowData->workspaces;
}
void BWindow::SetWorkspaces(uint32 workspaces)
{
	fWindowData->workspaces = workspaces;
}

// #pragma mark - buttons, shortcuts, updates

BButton* BWindow::DefaultButton() const
{
	return fWindowData->defaultButton;
}

void BWindow::SetDefaultButton(BButton* button)
{
	BButton* old = fWindowData->defaultButton;
	if (old == button)
		return;
	// Stored before the hooks run, so DefaultButton() already gives the new button inside them.
	fWindowData->defaultButton = button;
	if (old != NULL && sButtonHooks.setDefaultLook != nullptr)
		sButtonHooks.setDefaultLook(old, false);
	if (button != NULL && sButtonHooks.setDefaultLook != nullptr)
		sButtonHooks.setDefaultLook(button, true);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	AddShortcut(key, modifiers, message, this);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	// From here on the list owns the message. A null one is ignored and leaves an existing
	// shortcut in place.
	if (message == NULL)
		return;
	key = key < 128 ? uint32(tolower(key)) : key;
	// Keeps at most one shortcut per key and Shift/Option combination, so lookups can stop at the
	// first match.
	RemoveShortcut(key, modifiers);
	fWindowData->shortcuts.push_back({key, modifiers, message, target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	key = key < 128 ? uint32(tolower(key)) : key;
	const uint32 significant = B_SHIFT_KEY | B_OPTION_KEY;
	auto& list = fWindowData->shortcuts;
	for (auto at = list.begin(); at != list.end(); ++at) {
		if (at->key == key && (at->modifiers & significant) == (modifiers & significant)) {
			delete at->message;
			list.erase(at);
			// Must leave the loop here, since erasing invalidates the iterator.
			return;
		}
	}
}

// Knows only shortcuts from AddShortcut(), not those that a matcher would take.
bool BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
	key = key < 128 ? uint32(tolower(key)) : key;
	const uint32 significant = B_SHIFT_KEY | B_OPTION_KEY;
	for (const auto& shortcut : fWindowData->shortcuts) {
		if (shortcut.key == key && (shortcut.modifiers & significant) == (modifiers & significant))
			return true;
	}
	return false;
}

BMenuBar* BWindow::KeyMenuBar() const
{
	return fWindowData->keyMenuBar;
}

void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
	fWindowData->keyMenuBar = bar;
}

void BWindow::UpdateIfNeeded()
{
	// Dirty views stay dirty meanwhile; the last EnableUpdates() schedules the update put off
	// here.
	if (fWindowData->updatesDisabled > 0)
		return;
	for (size_t i = 0; i < fWindowData->children.size(); i++)
		update_views(fWindowData->children[i]);
	Flush();
}

void BWindow::DisableUpdates()
{
	fWindowData->updatesDisabled++;
}

void BWindow::EnableUpdates()
{
	// Calls nest: after two DisableUpdates(), the first EnableUpdates() only lowers the count to 1
	// and the second posts the update. Extra calls do not take it below 0.
	if (fWindowData->updatesDisabled > 0 && --fWindowData->updatesDisabled == 0)
		schedule_update(this);
}

// Stops at the first dirty view in the tree. Views painted but not yet flushed do not count.
bool BWindow::NeedsUpdate() const
{
	std::function<bool(BView*)> dirty = [&](BView* view) {
		if (view->fViewData->dirty)
			return true;
		for (BView* child : view->fViewData->children) {
			if (dirty(child))
				return true;
		}
		return false;
	};
	for (BView* child : fWindowData->children) {
		if (dirty(child))
			return true;
	}
	return false;
}

void BWindow::Flush() const
{
	fWindowData->flushNeeded = false;
	for (BView* child : fWindowData->children)
		flush_views(child);
}

void BWindow::Sync() const
{
	Flush();
}

status_t BWindow::Perform(perform_code code, void* arg)
{
	return BLooper::Perform(code, arg);
}
