// Kits-internal: the model behind a BView, shared by BView and BWindow.
#ifndef _VIEW_DATA_H
#define _VIEW_DATA_H

#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Rect.h>
#include <View.h>

#include "Server.h"
#include "ServerCanvas.h"

struct BView::Data {
	BRect frame;   // in the parent's coordinates
	BPoint origin; // left-top of Bounds(), moved by scrolling
	uint32 resizingMode = 0;
	uint32 flags = 0;
	BWindow* window = nullptr;
	BView* parent = nullptr;
	std::vector<BView*> children;
	int32 hideLevel = 0;

	rgb_color viewColor = {255, 255, 255, 255};
	rgb_color highColor = {0, 0, 0, 255};
	rgb_color lowColor = {255, 255, 255, 255};
	drawing_mode mode = B_OP_COPY;
	source_alpha sourceAlpha = B_PIXEL_ALPHA;
	alpha_function alphaFunction = B_ALPHA_OVERLAY;
	float penSize = 1.0f;
	BPoint penLocation;
	BFont font;

	BPrivate::server::server_id id = 0;
	bool hasWidget = false;
	bool native = false;
	BPrivate::server::Canvas* canvas = nullptr;
	bool dirty = false;     // needs Draw()
	bool unflushed = false; // painted, image not yet sent
	bool drawing = false;   // inside Draw()
	bool mouseInside = false;
	// The last mouse message's point in view and screen coordinates: the
	// pointer is read relative to it, so an inexact window frame cannot make
	// a still pointer look moved.
	bool hasAnchor = false;
	BPoint anchorWhere;
	BPoint anchorScreen;
};

namespace BPrivate
{

// Joins the view (and its subtree) to the window: handlers, widgets, then
// AttachedToWindow top-down and AllAttached bottom-up.
void attach_view(BView* view, BWindow* window);
// The reverse; the widgets go too.
void detach_view(BView* view);
// Applies the child's resizing mode after its parent grew by (dw, dh).
void follow_parent(BView* child, float dw, float dh);
// Redraws the dirty canvases of the subtree and sends what changed.
void update_views(BView* view);
// Sends the images painted outside Draw().
void flush_views(BView* view);
// The place of the view's widget now.
void view_place(const BView* view, server::ViewPlace* place);

} // namespace BPrivate

#endif
