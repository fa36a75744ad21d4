// Kits-internal: what every view kind has on the server side, and the canvas
// kind (a drawn view). Each view is a Qt child widget of its parent view's
// widget (or of the window's), placed at its frame in parent coordinates.
// Native kinds (buttons, text fields, menus ...) have their own file pair
// with a Create function; these common commands then apply to them as well.
#ifndef _SERVER_VIEW_H
#define _SERVER_VIEW_H

#include <string>

#include <Messenger.h>
#include <Rect.h>

#include "Server.h"

namespace BPrivate
{
namespace server
{

class CanvasImage;

// Where a new widget goes: its parent (a view, or the window itself when
// parent == window), its frame and visibility, and where its events go.
struct ViewPlace {
	server_id window = 0;
	server_id parent = 0;
	BRect frame;
	bool hidden = false;
	BMessenger target; // the view, as handler in the window's looper
};

// A drawn view: shows the images the window thread paints. Sends mouse and
// key messages to its target.
void CreateCanvas(server_id id, const ViewPlace& place, uint32 viewFlags);
void SetCanvasImage(server_id id, const CanvasImage& image);

void DestroyView(server_id id);
void SetViewFrame(server_id id, BRect frame);
void SetViewHidden(server_id id, bool hidden);
void SetViewEnabled(server_id id, bool enabled);
void FocusView(server_id id);
// Marks a push button as the window's default button.
void SetViewDefault(server_id id, bool isDefault);
// Hands a key the window routed to this view back to its widget.
void ReplayKey(server_id id, int32 keyToken);
// Drops a kept key the window consumed.
void ForgetKey(int32 keyToken);
// The tooltip shown when the pointer rests on the widget, only inside area
// (widget coordinates) when it is valid; "" hides it and shows none.
void SetViewToolTip(server_id id, const std::string& text, BRect area);

} // namespace server
} // namespace BPrivate

#endif
