// Kits-internal access to a view's link with the display.
#ifndef _VIEW_PRIVATE_H
#define _VIEW_PRIVATE_H

#include <View.h>

#include "Server.h"
#include "ServerView.h"

class BView::Private
{
public:
	Private(BView* view) : fView(view) {}
	Private(const BView* view) : fView(const_cast<BView*>(view)) {}

	// Fixed for the view's life; the display knows the view by it.
	BPrivate::server::server_id ServerId() const;
	// True once the view's widget was created (the view is in a window).
	bool HasWidget() const;
	// True for native kinds (CreateNativeWidget returned true).
	bool IsNative() const;
	// Where the view's widget goes now: parent, frame, hidden, target.
	void GetPlace(BPrivate::server::ViewPlace* place) const;

	BView::Data* Data() const { return fView->fViewData; }
	bool CreateNative(const BPrivate::server::ViewPlace& place)
	{
		return fView->CreateNativeWidget(place);
	}

private:
	BView* fView;
};

namespace BPrivate
{

// A one-line label's preferred size in the view's font, with room added around it.
void label_preferred_size(const BView* view, const char* label, float extraWidth, float extraHeight,
                          float* width, float* height);

} // namespace BPrivate

#endif
