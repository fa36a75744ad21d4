// The view tree model, its link with the display, and drawing on canvases.
#include <View.h>

#include <math.h>

#include <algorithm>
#include <functional>
#include <string.h>
#include <string>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <Window.h>

#include "FontPrivate.h"
#include "ServerDrag.h"
#include "ServerView.h"
#include "ViewData.h"
#include "ViewPrivate.h"
#include "WindowData.h"

using namespace BPrivate;

static inline BView::Data* VD(const BView* view)
{
	return BView::Private(view).Data();
}

// The list a view stands in: its parent's children, or its window's top views.
static const std::vector<BView*>* siblings_of(const BView* view)
{
	// A top view has a window but no parent. A detached root has neither and so no siblings.
	const BView::Data* d = VD(view);
	if (d->parent != nullptr)
		return &VD(d->parent)->children;
	if (d->window != nullptr)
		return &BWindow::Private(d->window).Data()->children;
	return NULL;
}

namespace
{

// Patterns are not painted bit by bit: the share of set bits among the 64 mixes the high and low
// colours into one flat colour. With 32 bits set, a high red of 200 and a low red of 100 give (200
// * 32 + 100 * 32) / 64 = 150. A mixed colour takes its alpha from the high colour.
rgb_color pattern_color(const BView::Data* d, const pattern& p)
{
	int32 bits = 0;
	for (uint8 byte : p.data)
		bits += __builtin_popcount(byte);
	if (bits == 64)
		return d->highColor;
	if (bits == 0)
		return d->lowColor;
	auto mix = [bits](uint8 high, uint8 low) {
		return uint8((high * bits + low * (64 - bits)) / 64);
	};
	return make_color(mix(d->highColor.red, d->lowColor.red),
	                  mix(d->highColor.green, d->lowColor.green),
	                  mix(d->highColor.blue, d->lowColor.blue), d->highColor.alpha);
}

server::PaintMode paint_mode(const BView::Data* d)
{
	server::PaintMode mode;
	mode.mode = d->mode;
	mode.sourceAlpha = d->sourceAlpha;
	mode.alphaFunction = d->alphaFunction;
	mode.low = d->lowColor;
	mode.highAlpha = d->highColor.alpha;
	mode.penSize = d->penSize;
	return mode;
}

// Canvas coordinates are view coordinates less the scrolled origin.
BRect to_canvas(const BView::Data* d, BRect rect)
{
	// In a view scrolled to y 50, something at y 60 lands on canvas row 10.
	rect.OffsetBy(-d->origin.x, -d->origin.y);
	return rect;
}

BPoint to_canvas(const BView::Data* d, BPoint point)
{
	return point - d->origin;
}

// The canvas to paint on now, sized to the view; NULL when not drawable.
server::Canvas* canvas_for(BView::Data* d)
{
	// A native widget paints itself, and without a window there is nothing to show; callers must
	// handle the NULL.
	if (d->native || d->window == nullptr)
		return nullptr;
	if (d->canvas == nullptr)
		d->canvas = new server::Canvas;
	// Rectangles include their last pixel: a frame from 0 to 99 has width 99 but covers 100
	// pixels.
	d->canvas->Resize(d->frame.IntegerWidth() + 1, d->frame.IntegerHeight() + 1);
	return d->canvas;
}

// Ends each drawing call. Inside Draw() nothing is needed, as redraw() sends the finished image;
// drawing at other times marks the canvas and asks for a flush, or it would stay unseen.
void painted(BView::Data* d)
{
	if (!d->drawing && d->window != nullptr) {
		d->unflushed = true;
		schedule_flush(d->window);
	}
}

} // namespace

// #pragma mark - kits-internal

namespace BPrivate
{

void view_place(const BView* view, server::ViewPlace* place)
{
	const BView::Data* d = VD(view);
	place->window = d->window != nullptr ? BWindow::Private(d->window).Data()->id : 0;
	// A top view names its window's id as parent.
	place->parent = d->parent != nullptr ? VD(d->parent)->id : place->window;
	place->frame = d->frame;
	// The frame is in the parent's coordinates, while the display wants the place as seen: a child
	// at y 80 in a parent scrolled to 50 is placed at 30.
	if (d->parent != nullptr)
		place->frame.OffsetBy(-VD(d->parent)->origin.x, -VD(d->parent)->origin.y);
	place->hidden = d->hideLevel > 0;
	place->target = BMessenger(view, d->window);
}

void label_preferred_size(const BView* view, const char* label, float extraWidth, float extraHeight,
                          float* width, float* height)
{
	BFont font;
	view->GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	if (width != NULL)
		*width = ceilf(font.StringWidth(label != NULL ? label : "")) + extraWidth;
	if (height != NULL)
		*height = ceilf(fh.ascent + fh.descent + fh.leading) + extraHeight;
}

// Parents go first, because a child's place names the widget of its parent.
static void make_widgets(BView* view)
{
	BView::Data* d = VD(view);
	if (!d->hasWidget) {
		server::ViewPlace place;
		view_place(view, &place);
		// The hook's answer settles the kind of view: true means it made a widget of its own,
		// false gives it a canvas that we paint.
		d->native = BView::Private(view).CreateNative(place);
		if (!d->native)
			server::CreateCanvas(d->id, place, d->flags);
		d->hasWidget = true;
		// A canvas starts out blank, so it is marked for its first redraw; native views are never
		// marked here.
		d->dirty = !d->native;
	}
	for (BView* child : d->children)
		make_widgets(child);
}

static void join(BView* view, BWindow* window)
{
	BView::Data* d = VD(view);
	d->window = window;
	// The view joins the window before it is chained to its parent, because SetNextHandler() needs
	// both in the same looper. Parents join before their children for the same reason.
	window->AddHandler(view);
	if (d->parent != nullptr)
		view->SetNextHandler(d->parent);
	for (BView* child : d->children)
		join(child, window);
}

static void call_attached(BView* view)
{
	view->AttachedToWindow();
	for (BView* child : VD(view)->children)
		call_attached(child);
}

// Children first, the reverse of call_attached(): when a parent's AllAttached() runs, the hooks of
// its children have already run.
static void call_all_attached(BView* view)
{
	for (BView* child : VD(view)->children)
		call_all_attached(child);
	view->AllAttached();
}

// The order matters: the whole tree knows its window and has its widgets before the first hook
// runs, so AttachedToWindow() can already use both.
void attach_view(BView* view, BWindow* window)
{
	join(view, window);
	make_widgets(view);
	call_attached(view);
	call_all_attached(view);
	schedule_update(window);
}

static void call_detached(BView* view)
{
	view->DetachedFromWindow();
	for (BView* child : VD(view)->children)
		call_detached(child);
}

static void call_all_detached(BView* view)
{
	for (BView* child : VD(view)->children)
		call_all_detached(child);
	view->AllDetached();
}

static void leave(BView* view)
{
	BView::Data* d = VD(view);
	for (BView* child : d->children)
		leave(child);
	// Both calls need the window, so the pointer is cleared only after them.
	forget_view(d->window, view);
	d->window->RemoveHandler(view);
	d->window = nullptr;
	// Lets make_widgets() build everything anew if the view is attached again.
	d->hasWidget = false;
	d->native = false;
	d->dirty = false;
	d->unflushed = false;
}

void detach_view(BView* view)
{
	BView::Data* d = VD(view);
	// RemoveChild() also calls this for trees that were never in a window; for them no hooks run.
	if (d->window == nullptr)
		return;
	// The detach hooks run while window and widget still exist, so an override can still use them.
	call_detached(view);
	call_all_detached(view);
	// Child widgets go with their parent's widget.
	if (d->hasWidget)
		server::DestroyView(d->id);
	leave(view);
}

// The one place where a frame changes. It updates the model, then the widget, then the children,
// and calls the view's own hooks last, so FrameResized() finds the children already laid out.
static void set_frame(BView* view, BRect frame)
{
	BView::Data* d = VD(view);
	BRect old = d->frame;
	if (old == frame)
		return;
	d->frame = frame;
	if (d->hasWidget) {
		// Goes through view_place() rather than sending the frame as it is, to take off the
		// parent's scrolling.
		server::ViewPlace place;
		view_place(view, &place);
		server::SetViewFrame(d->id, place.frame);
	}
	float dw = frame.Width() - old.Width();
	float dh = frame.Height() - old.Height();
	if (dw != 0 || dh != 0) {
		// Out of a window a view is resized alone, as on the platform: a
		// detached parent can be fitted around children placed for it.
		if (d->window != nullptr) {
			for (BView* child : d->children)
				follow_parent(child, dw, dh);
		}
		// A new size needs a new canvas image; a mere move does not, as the display shifts the old
		// one.
		if (d->window != nullptr && !d->native) {
			d->dirty = true;
			schedule_update(d->window);
		}
	}
	// Views without this flag are moved and resized without hearing of it.
	if (d->flags & B_FRAME_EVENTS) {
		if (old.LeftTop() != frame.LeftTop())
			view->FrameMoved(frame.LeftTop());
		if (dw != 0 || dh != 0)
			view->FrameResized(frame.Width(), frame.Height());
	}
}

// Each four-bit field of the mode names the parent edge that one side of the child keeps its
// distance to. Take a child from 10 to 60 in a parent that grows by 40: with both sides on the
// right edge it moves to 50..100, with only its right side there it stretches to 10..100, and
// centred on both it moves to 30..80.
void follow_parent(BView* child, float dw, float dh)
{
	uint32 mode = VD(child)->resizingMode;
	BRect frame = VD(child)->frame;
	auto shift = [](uint32 rule, uint32 far, float delta) -> float {
		if (rule == far)
			return delta;
		if (rule == _VIEW_CENTER_)
			return delta / 2;
		return 0;
	};
	frame.left += shift((mode >> 12) & 0xf, _VIEW_RIGHT_, dw);
	frame.top += shift((mode >> 8) & 0xf, _VIEW_BOTTOM_, dh);
	frame.right += shift((mode >> 4) & 0xf, _VIEW_RIGHT_, dw);
	frame.bottom += shift(mode & 0xf, _VIEW_BOTTOM_, dh);
	set_frame(child, frame);
}

static void redraw(BView* view)
{
	BView::Data* d = VD(view);
	server::Canvas* canvas = canvas_for(d);
	if (canvas == nullptr)
		return;
	// Repainted whole each time. A transparent view starts from zero alpha, so that what lies
	// behind it shows through.
	canvas->Clear(d->viewColor == B_TRANSPARENT_COLOR ? make_color(0, 0, 0, 0) : d->viewColor);
	if (d->flags & B_WILL_DRAW) {
		// Tells painted() not to schedule a flush for each call; the single image sent below
		// covers them.
		d->drawing = true;
		view->Draw(view->Bounds());
		d->drawing = false;
	}
	server::SetCanvasImage(d->id, canvas->Snapshot());
	// The image just sent holds any paint that was still waiting, so no separate flush is due.
	d->unflushed = false;
}

void update_views(BView* view)
{
	BView::Data* d = VD(view);
	if (d->dirty && d->hasWidget && !d->native) {
		// Cleared before drawing, so that an Invalidate() made from within Draw() stays in force
		// for the next update.
		d->dirty = false;
		redraw(view);
	}
	// By index, because Draw() may add or remove children, which would break the iterators of a
	// range loop.
	for (size_t i = 0; i < d->children.size(); i++)
		update_views(d->children[i]);
}

// Sends what was drawn outside Draw(). Unlike redraw(), it neither clears the canvas nor calls
// Draw().
void flush_views(BView* view)
{
	BView::Data* d = VD(view);
	if (d->unflushed && d->canvas != nullptr && d->hasWidget) {
		d->unflushed = false;
		server::SetCanvasImage(d->id, d->canvas->Snapshot());
	}
	for (BView* child : d->children)
		flush_views(child);
}

} // namespace BPrivate

server::server_id BView::Private::ServerId() const
{
	return VD(fView)->id;
}

bool BView::Private::HasWidget() const
{
	return VD(fView)->hasWidget;
}

bool BView::Private::IsNative() const
{
	return VD(fView)->native;
}

void BView::Private::GetPlace(server::ViewPlace* place) const
{
	view_place(fView, place);
}

// #pragma mark - BView

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fViewData(new Data)
{
	// The id is given here and not on attaching, so it stays the same when the view moves to
	// another window.
	fViewData->id = server::NewId();
	fViewData->frame = frame;
	fViewData->resizingMode = resizingMode;
	fViewData->flags = flags;
	// A copy, so later changes to the view's font leave the shared one alone. be_plain_font must
	// be set before the first view is made.
	fViewData->font = *be_plain_font;
}

BView::BView(BMessage* archive) : BHandler(archive), fViewData(new Data)
{
	fViewData->id = server::NewId();
	fViewData->font = *be_plain_font;
	if (archive == NULL)
		return;
	// A field missing from the archive leaves the default in place.
	BRect frame;
	if (archive->FindRect("_frame", &frame) == B_OK)
		fViewData->frame = frame;
	int32 value;
	if (archive->FindInt32("_resize_mode", &value) == B_OK)
		fViewData->resizingMode = value;
	if (archive->FindInt32("_flags", &value) == B_OK)
		fViewData->flags = value;
}

// By now the derived part is gone, so a view deleted while attached gets BView's empty detach
// hooks instead of its overrides. Take it out of the window first if those must run.
BView::~BView()
{
	if (fViewData->window != nullptr)
		RemoveSelf();
	else if (fViewData->parent != nullptr)
		fViewData->parent->RemoveChild(this);
	// Children are owned. Each is removed before its delete, so its own destructor finds no parent
	// to call back into.
	while (!fViewData->children.empty()) {
		BView* child = fViewData->children.back();
		RemoveChild(child);
		delete child;
	}
	delete fViewData->canvas;
	delete fViewData;
}

BArchivable* BView::Instantiate(BMessage* archive)
{
	if (archive == NULL)
		return NULL;
	return new BView(archive);
}

status_t BView::Archive(BMessage* archive, bool deep) const
{
	status_t status = BHandler::Archive(archive, deep);
	if (status != B_OK)
		return status;
	archive->AddRect("_frame", fViewData->frame);
	archive->AddInt32("_resize_mode", fViewData->resizingMode);
	archive->AddInt32("_flags", fViewData->flags);
	if (deep) {
		for (BView* child : fViewData->children) {
			BMessage childArchive;
			// A child that fails to archive is left out, and the call still succeeds.
			if (child->Archive(&childArchive, true) == B_OK)
				archive->AddMessage("_views", &childArchive);
		}
	}
	return B_OK;
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

void BView::AddChild(BView* child, BView* before)
{
	// Refused without a word: a view must be taken out of its old parent or window before it can
	// join another.
	if (child == NULL || child == this || VD(child)->parent != NULL || VD(child)->window != NULL)
		return;
	auto& children = fViewData->children;
	// When before is NULL or not a child of ours, find() returns the end and the child is
	// appended.
	auto at = std::find(children.begin(), children.end(), before);
	children.insert(at, child);
	VD(child)->parent = this;
	// If we are not in a window ourselves, the child is attached later along with us.
	if (fViewData->window != nullptr)
		attach_view(child, fViewData->window);
}

// Detaches the child but does not delete it; from here it belongs to the caller.
bool BView::RemoveChild(BView* child)
{
	if (child == NULL || VD(child)->parent != this)
		return false;
	// Done while the child still stands in the tree, so its detach hooks can use Parent().
	detach_view(child);
	auto& children = fViewData->children;
	children.erase(std::find(children.begin(), children.end(), child));
	VD(child)->parent = nullptr;
	if (fViewData->window != nullptr && !fViewData->native) {
		fViewData->dirty = true;
		schedule_update(fViewData->window);
	}
	return true;
}

int32 BView::CountChildren() const
{
	return int32(fViewData->children.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return NULL;
	return fViewData->children[index];
}

BView* BView::NextSibling() const
{
	const std::vector<BView*>* siblings = siblings_of(this);
	if (siblings == NULL)
		return NULL;
	auto at = std::find(siblings->begin(), siblings->end(), this);
	// The first test guards the increment: at is moved on only after it is known to point at this
	// view.
	if (at == siblings->end() || ++at == siblings->end())
		return NULL;
	return *at;
}

BView* BView::PreviousSibling() const
{
	const std::vector<BView*>* siblings = siblings_of(this);
	if (siblings == NULL)
		return NULL;
	auto at = std::find(siblings->begin(), siblings->end(), this);
	if (at == siblings->end() || at == siblings->begin())
		return NULL;
	return *(at - 1);
}

// False means that the view was neither in a parent nor in a window.
bool BView::RemoveSelf()
{
	if (fViewData->parent != nullptr)
		return fViewData->parent->RemoveChild(this);
	if (fViewData->window != nullptr)
		return fViewData->window->RemoveChild(this);
	return false;
}

BWindow* BView::Window() const
{
	return fViewData->window;
}

BView* BView::Parent() const
{
	return fViewData->parent;
}

BView* BView::FindView(const char* name) const
{
	if (name == NULL)
		return NULL;
	// Depth first: all views below one child are searched before the next child. The view itself
	// is not tested, and the first of several equal names wins.
	for (BView* child : fViewData->children) {
		if (child->Name() != NULL && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return NULL;
}

void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}
void BView::KeyUp(const char*, int32) {}
void BView::Pulse() {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::TargetedByScrollView(BScrollView*) {}

void BView::KeyDown(const char* bytes, int32 numBytes)
{
	// Tab moves the focus to the next navigable view.
	if (numBytes != 1 || bytes[0] != B_TAB || fViewData->window == nullptr)
		return;
	// Built afresh for each Tab, in tree order with parents before children, so views added,
	// hidden or removed since the last one are accounted for.
	std::vector<BView*> order;
	std::function<void(BView*)> collect = [&](BView* view) {
		if ((view->Flags() & B_NAVIGABLE) && !view->IsHidden())
			order.push_back(view);
		for (BView* child : VD(view)->children)
			collect(child);
	};
	for (BView* top : BWindow::Private(fViewData->window).Data()->children)
		collect(top);
	if (order.empty())
		return;
	auto at = std::find(order.begin(), order.end(), this);
	bool backwards = (modifiers() & B_SHIFT_KEY) != 0;
	// If this view is not in the list itself, the focus goes to the first entry.
	size_t index = 0;
	if (at != order.end()) {
		size_t here = at - order.begin();
		// Wraps at both ends. Going back adds the size first because size_t cannot go below 0:
		// with 3 views, from 0 it is (0 + 3 - 1) % 3 = 2.
		index = backwards ? (here + order.size() - 1) % order.size() : (here + 1) % order.size();
	}
	order[index]->MakeFocus(true);
}

// The default makes no widget, and the false tells make_widgets() to create a canvas. An override
// that creates one must return true.
bool BView::CreateNativeWidget(const server::ViewPlace&)
{
	return false;
}

void BView::MakeFocus(bool focus)
{
	BWindow* window = fViewData->window;
	if (window == nullptr)
		return;
	BWindow::Data* w = BWindow::Private(window).Data();
	if (focus) {
		// Without this check, a repeated call would send the display another focus request.
		if (w->focus == this)
			return;
		w->focus = this;
		// The preferred handler is where the window sends messages meant for the focus, so it must
		// change together with w->focus.
		window->SetPreferredHandler(this);
		if (fViewData->hasWidget)
			server::FocusView(fViewData->id);
	} else if (w->focus == this) {
		w->focus = nullptr;
		window->SetPreferredHandler(NULL);
	}
}

bool BView::IsFocus() const
{
	return fViewData->window != nullptr &&
	       BWindow::Private(fViewData->window).Data()->focus == this;
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue)
{
	BWindow* window = fViewData->window;
	auto local = [this](BPoint screen) {
		// With an anchor, the place is worked out from how far the pointer has moved on screen: an
		// anchor of (10, 10) taken at screen (200, 300) and a pointer now at (205, 300) give (15,
		// 10).
		if (fViewData->hasAnchor)
			return fViewData->anchorWhere + (screen - fViewData->anchorScreen);
		return ConvertFromScreen(screen);
	};
	if (checkMessageQueue && window != nullptr) {
		// A queued move or release is the state that comes next; take it.
		BMessageQueue* queue = window->MessageQueue();
		BMessage* next = NULL;
		if (queue->Lock()) {
			// Takes the oldest mouse move or release and leaves the rest queued, so repeated calls
			// walk through the moves one by one. If there is none, next ends up NULL.
			for (int32 i = 0; (next = queue->FindMessage(i)) != NULL; i++) {
				if (next->what == B_MOUSE_MOVED || next->what == B_MOUSE_UP) {
					queue->RemoveMessage(next);
					break;
				}
			}
			queue->Unlock();
		}
		if (next != NULL) {
			BPoint screen;
			int32 pressed = 0;
			next->FindInt32("buttons", &pressed);
			BPoint where;
			if (next->FindPoint("screen_where", &screen) == B_OK)
				where = local(screen);
			else
				next->FindPoint("where", &where);
			// Taken off the queue, the message is ours to free.
			delete next;
			if (location != NULL)
				*location = where;
			if (buttons != NULL)
				*buttons = pressed;
			return;
		}
	}
	// Nothing was queued, or the queue was not to be looked at: ask the display for the pointer as
	// it is now.
	BPoint screen;
	uint32 pressed = 0;
	server::GetPointer(&screen, &pressed);
	if (location != NULL)
		*location = local(screen);
	if (buttons != NULL)
		*buttons = pressed;
}

// #pragma mark - coordinates

void BView::ConvertToParent(BPoint* point) const
{
	*point += fViewData->frame.LeftTop() - fViewData->origin;
}

BPoint BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}

void BView::ConvertFromParent(BPoint* point) const
{
	*point -= fViewData->frame.LeftTop() - fViewData->origin;
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	ConvertFromParent(&point);
	return point;
}

void BView::ConvertToParent(BRect* rect) const
{
	// Adds the frame's corner and takes off the scrolling: with the frame at (20, 30) and the view
	// scrolled to (0, 50), the point (5, 60) becomes (25, 40) in the parent.
	BPoint delta = fViewData->frame.LeftTop() - fViewData->origin;
	rect->OffsetBy(delta);
}

BRect BView::ConvertToParent(BRect rect) const
{
	ConvertToParent(&rect);
	return rect;
}

void BView::ConvertFromParent(BRect* rect) const
{
	BPoint delta = fViewData->frame.LeftTop() - fViewData->origin;
	rect->OffsetBy(-delta);
}

BRect BView::ConvertFromParent(BRect rect) const
{
	ConvertFromParent(&rect);
	return rect;
}

void BView::ConvertToScreen(BPoint* point) const
{
	// Climbs one parent at a time. A top view's frame is relative to the window, so the window's
	// own corner comes last.
	for (const BView* view = this; view != NULL; view = VD(view)->parent)
		view->ConvertToParent(point);
	if (fViewData->window != nullptr)
		*point += fViewData->window->Frame().LeftTop();
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void BView::ConvertFromScreen(BPoint* point) const
{
	// The conversion only shifts, so the screen place of (0, 0) is the whole offset and can simply
	// be subtracted.
	BPoint zero(0, 0);
	ConvertToScreen(&zero);
	*point -= zero;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void BView::ConvertToScreen(BRect* rect) const
{
	BPoint zero(0, 0);
	ConvertToScreen(&zero);
	rect->OffsetBy(zero);
}

BRect BView::ConvertToScreen(BRect rect) const
{
	ConvertToScreen(&rect);
	return rect;
}

void BView::ConvertFromScreen(BRect* rect) const
{
	BPoint zero(0, 0);
	ConvertToScreen(&zero);
	rect->OffsetBy(-zero);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	ConvertFromScreen(&rect);
	return rect;
}

// #pragma mark - frame

BRect BView::Bounds() const
{
	// The frame's size, placed at the scroll origin: a frame of (20, 30, 120, 130) scrolled to (0,
	// 50) gives (0, 50, 100, 150).
	BRect bounds = fViewData->frame;
	bounds.OffsetTo(fViewData->origin);
	return bounds;
}

BRect BView::Frame() const
{
	return fViewData->frame;
}

void BView::ScrollTo(BPoint where)
{
	if (where == fViewData->origin)
		return;
	// Set before the loop, because view_place() reads the new origin from here.
	fViewData->origin = where;
	// The children's Frame() does not change; only their widgets move on the display.
	for (BView* child : fViewData->children) {
		if (VD(child)->hasWidget) {
			server::ViewPlace place;
			view_place(child, &place);
			server::SetViewFrame(VD(child)->id, place.frame);
		}
	}
	Invalidate();
}

void BView::ScrollBy(float dh, float dv)
{
	ScrollTo(fViewData->origin + BPoint(dh, dv));
}

void BView::MoveBy(float dh, float dv)
{
	set_frame(this, fViewData->frame.OffsetByCopy(dh, dv));
}

void BView::MoveTo(BPoint where)
{
	set_frame(this, fViewData->frame.OffsetToCopy(where.x, where.y));
}

void BView::MoveTo(float x, float y)
{
	MoveTo(BPoint(x, y));
}

void BView::ResizeBy(float dh, float dv)
{
	ResizeTo(fViewData->frame.Width() + dh, fViewData->frame.Height() + dv);
}

void BView::ResizeTo(float width, float height)
{
	BRect frame = fViewData->frame;
	// Negative sizes are held at 0, so the right and bottom edges never fall before the left and
	// top ones.
	frame.right = frame.left + std::max(0.0f, width);
	frame.bottom = frame.top + std::max(0.0f, height);
	set_frame(this, frame);
}

void BView::GetPreferredSize(float* width, float* height)
{
	if (width != NULL)
		*width = fViewData->frame.Width();
	if (height != NULL)
		*height = fViewData->frame.Height();
}

void BView::ResizeToPreferred()
{
	// Both start unset, so an override of GetPreferredSize() has to write each of them.
	float width, height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

void BView::SetResizingMode(uint32 mode)
{
	fViewData->resizingMode = mode;
}

uint32 BView::ResizingMode() const
{
	return fViewData->resizingMode;
}

void BView::SetFlags(uint32 flags)
{
	// Only B_WILL_DRAW decides what redraw() paints; the other flags need no new image.
	bool drawChanged = (flags & B_WILL_DRAW) != (fViewData->flags & B_WILL_DRAW);
	fViewData->flags = flags;
	if (drawChanged)
		Invalidate();
}

uint32 BView::Flags() const
{
	return fViewData->flags;
}

void BView::Show()
{
	// A Show() without a matching Hide() is ignored, so it cannot cancel a later Hide().
	if (fViewData->hideLevel <= 0)
		return;
	if (--fViewData->hideLevel == 0 && fViewData->hasWidget) {
		server::SetViewHidden(fViewData->id, false);
		Invalidate();
	}
}

void BView::Hide()
{
	// Calls are counted, and the display hears only of the first: after two Hide() calls it takes
	// two Show() calls to bring the view back.
	if (fViewData->hideLevel++ == 0 && fViewData->hasWidget)
		server::SetViewHidden(fViewData->id, true);
}

bool BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != NULL; view = VD(view)->parent) {
		// Tested before the comparison with lookingFrom, so a hidden lookingFrom counts as hiding
		// the view too.
		if (VD(view)->hideLevel > 0)
			return true;
		if (view == lookingFrom)
			return false;
	}
	// The window's own state matters only when no starting view was given.
	if (lookingFrom == NULL && fViewData->window != nullptr)
		return fViewData->window->IsHidden();
	return false;
}

bool BView::IsHidden() const
{
	return IsHidden(NULL);
}

// #pragma mark - colours and state

void BView::SetViewColor(rgb_color color)
{
	if (fViewData->viewColor == color)
		return;
	fViewData->viewColor = color;
	Invalidate();
}

void BView::SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetViewColor(make_color(r, g, b, a));
}

rgb_color BView::ViewColor() const
{
	return fViewData->viewColor;
}

void BView::SetHighColor(rgb_color color)
{
	fViewData->highColor = color;
}

void BView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetHighColor(make_color(r, g, b, a));
}

rgb_color BView::HighColor() const
{
	return fViewData->highColor;
}

void BView::SetLowColor(rgb_color color)
{
	fViewData->lowColor = color;
}

void BView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetLowColor(make_color(r, g, b, a));
}

rgb_color BView::LowColor() const
{
	return fViewData->lowColor;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fViewData->mode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fViewData->mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fViewData->sourceAlpha = srcAlpha;
	fViewData->alphaFunction = alphaFunc;
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
	if (srcAlpha != NULL)
		*srcAlpha = fViewData->sourceAlpha;
	if (alphaFunc != NULL)
		*alphaFunc = fViewData->alphaFunction;
}

void BView::SetPenSize(float size)
{
	fViewData->penSize = std::max(0.0f, size);
}

float BView::PenSize() const
{
	return fViewData->penSize;
}

void BView::MovePenTo(BPoint where)
{
	fViewData->penLocation = where;
}

void BView::MovePenTo(float x, float y)
{
	MovePenTo(BPoint(x, y));
}

void BView::MovePenBy(float x, float y)
{
	fViewData->penLocation += BPoint(x, y);
}

BPoint BView::PenLocation() const
{
	return fViewData->penLocation;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == NULL)
		return;
	BFont& mine = fViewData->font;
	// The full mask copies the font as a whole; any other mask changes just the named attributes
	// and leaves the rest of ours.
	if (mask == B_FONT_ALL) {
		mine = *font;
		return;
	}
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		font_family family;
		font_style style;
		font->GetFamilyAndStyle(&family, &style);
		mine.SetFamilyAndStyle(family, style);
	}
	if (mask & B_FONT_SIZE)
		mine.SetSize(font->Size());
	if (mask & B_FONT_SHEAR)
		mine.SetShear(font->Shear());
	if (mask & B_FONT_ROTATION)
		mine.SetRotation(font->Rotation());
	if (mask & B_FONT_SPACING)
		mine.SetSpacing(font->Spacing());
	if (mask & B_FONT_FACE)
		mine.SetFace(font->Face());
	if (mask & B_FONT_FLAGS)
		mine.SetFlags(font->Flags());
}

void BView::GetFont(BFont* font) const
{
	if (font != NULL)
		*font = fViewData->font;
}

void BView::SetFontSize(float size)
{
	fViewData->font.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fViewData->font.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fViewData->font.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fViewData->font.StringWidth(string, length);
}

// #pragma mark - drawing

void BView::Invalidate(BRect)
{
	// The area is not used: redraw() clears and paints the whole canvas.
	Invalidate();
}

void BView::Invalidate()
{
	// A view without a window loses nothing here, as make_widgets() marks it dirty once it is
	// attached.
	if (fViewData->window == nullptr || fViewData->native)
		return;
	fViewData->dirty = true;
	schedule_update(fViewData->window);
}

void BView::Flush() const
{
	if (fViewData->window != nullptr)
		fViewData->window->Flush();
}

void BView::Sync() const
{
	Flush();
}

void BView::StrokeLine(BPoint to, pattern p)
{
	StrokeLine(fViewData->penLocation, to, p);
}

namespace
{

// The rectangle-shaped drawing calls differ only in the canvas call.
void paint_shape(BView::Data* d,
                 void (server::Canvas::*draw)(BRect, rgb_color, const server::PaintMode&),
                 BRect rect, pattern p)
{
	server::Canvas* canvas = canvas_for(d);
	if (canvas == nullptr)
		return;
	(canvas->*draw)(to_canvas(d, rect), pattern_color(d, p), paint_mode(d));
	painted(d);
}

} // namespace

void BView::StrokeLine(BPoint from, BPoint to, pattern p)
{
	// The pen moves even if nothing can be painted, so a chain of calls giving only the end point
	// stays connected.
	fViewData->penLocation = to;
	server::Canvas* canvas = canvas_for(fViewData);
	if (canvas == nullptr)
		return;
	canvas->StrokeLine(to_canvas(fViewData, from), to_canvas(fViewData, to),
	                   pattern_color(fViewData, p), paint_mode(fViewData));
	painted(fViewData);
}

void BView::StrokeRect(BRect rect, pattern p)
{
	paint_shape(fViewData, &server::Canvas::StrokeRect, rect, p);
}

void BView::FillRect(BRect rect, pattern p)
{
	paint_shape(fViewData, &server::Canvas::FillRect, rect, p);
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
	paint_shape(fViewData, &server::Canvas::StrokeEllipse, rect, p);
}

void BView::FillEllipse(BRect rect, pattern p)
{
	paint_shape(fViewData, &server::Canvas::FillEllipse, rect, p);
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
	DrawString(string, fViewData->penLocation, delta);
}

void BView::DrawString(const char* string, BPoint where, escapement_delta* delta)
{
	if (string == NULL)
		return;
	DrawString(string, strlen(string), where, delta);
}

void BView::DrawString(const char* string, int32 length, BPoint where, escapement_delta*)
{
	if (string == NULL || length <= 0)
		return;
	// Stops at a terminator that comes before the given length.
	length = strnlen(string, length);
	server::Canvas* canvas = canvas_for(fViewData);
	float advance;
	if (canvas != nullptr) {
		advance = canvas->DrawString(string, length, to_canvas(fViewData, where),
		                             font_spec(fViewData->font), fViewData->highColor,
		                             paint_mode(fViewData));
		painted(fViewData);
	} else
		advance = fViewData->font.StringWidth(string, length);
	// The pen ends behind the text on the same baseline: drawing at (10, 20) with an advance of 35
	// leaves it at (45, 20).
	fViewData->penLocation = where + BPoint(advance, 0);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fViewData->penLocation);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == NULL)
		return;
	BRect bounds = bitmap->Bounds();
	// The target has the same size as the bitmap, so nothing is scaled.
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dest)
{
	if (bitmap == NULL)
		return;
	DrawBitmap(bitmap, bitmap->Bounds(), dest);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest)
{
	if (bitmap == NULL || bitmap->InitCheck() != B_OK)
		return;
	server::Canvas* canvas = canvas_for(fViewData);
	if (canvas == nullptr)
		return;
	BRect bounds = bitmap->Bounds();
	// Only dest is shifted for scrolling; source is in the bitmap's own coordinates. Width and
	// height are pixel counts, hence the + 1.
	canvas->DrawBitmap(bitmap->Bits(), bitmap->BytesPerRow(), bitmap->ColorSpace(),
	                   bounds.IntegerWidth() + 1, bounds.IntegerHeight() + 1, source,
	                   to_canvas(fViewData, dest), paint_mode(fViewData));
	painted(fViewData);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
	// No different from DrawBitmap(): the pixels are handed to the canvas before this returns.
	DrawBitmap(bitmap, where);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect dest)
{
	DrawBitmap(bitmap, source, dest);
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler*)
{
	if (message == NULL || !fViewData->hasWidget)
		return;
	ssize_t size = message->FlattenedSize();
	if (size <= 0)
		return;
	// The display gets a flattened copy; the message itself is neither kept nor deleted here.
	std::string flat(size_t(size), '\0');
	if (message->Flatten(&flat[0], size) != B_OK)
		return;
	server::StartDrag(fViewData->id, flat, dragRect);
}

status_t BView::Perform(perform_code code, void* arg)
{
	return BHandler::Perform(code, arg);
}

// #pragma mark - tooltips

void BView::SetToolTip(const char* text)
{
	// A default BRect is not valid, so it is passed on without being shifted.
	SetToolTip(text, BRect());
}

void BView::SetToolTip(const char* text, BRect area)
{
	// The tip is not stored in the view, so one set before the widget exists is lost; set it after
	// attaching.
	if (!fViewData->hasWidget)
		return;
	// The widget has the view's bounds at its origin.
	if (area.IsValid())
		area.OffsetBy(-Bounds().left, -Bounds().top);
	server::SetViewToolTip(fViewData->id, text != NULL ? text : "", area);
}

void BView::HideToolTip()
{
	if (fViewData->hasWidget)
		server::SetViewToolTip(fViewData->id, "", BRect());
}
