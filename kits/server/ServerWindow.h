// Kits-internal: the window kind. A window is a top-level Qt widget whose
// client area is the BWindow's frame. Events posted to the window's looper:
// B_WINDOW_MOVED ("where"), B_WINDOW_RESIZED ("width", "height"),
// B_QUIT_REQUESTED (close box), B_WINDOW_ACTIVATED ("active"), B_PULSE, and
// B_SIMPLE_DATA drops to the view under the pointer.
#ifndef _SERVER_WINDOW_H
#define _SERVER_WINDOW_H

#include <string>

#include <Messenger.h>
#include <OS.h>
#include <Rect.h>

#include "Server.h"

namespace BPrivate
{
namespace server
{

struct WindowState {
	BRect frame; // client area in screen coordinates
	std::string title;
	uint32 look = 0;  // window_look
	uint32 feel = 0;  // window_feel
	uint32 flags = 0; // B_NOT_RESIZABLE, ...
	BMessenger keys;  // the window's preferred handler, for keys
	float minWidth = 0, maxWidth = 32768, minHeight = 0, maxHeight = 32768;
};

void CreateWindow(server_id id, const WindowState& state, const BMessenger& window);
void DestroyWindow(server_id id);
void SetWindowTitle(server_id id, const std::string& title);
void SetWindowFrame(server_id id, BRect frame);
void SetWindowSizeLimits(server_id id, float minWidth, float maxWidth, float minHeight,
                         float maxHeight);
void SetWindowLook(server_id id, uint32 look, uint32 feel, uint32 flags);
void ShowWindow(server_id id, bool show);
void ActivateWindow(server_id id, bool active);
// B_PULSE posted to the window every rate microseconds; 0 stops it.
void SetWindowPulse(server_id id, bigtime_t rate);
// Close requests and Command / Escape keys of the window go to standIn
// (wrapped in B_STAND_IN_REQUESTED) while it is valid.
void SetWindowStandIn(server_id id, const BMessenger& standIn);

} // namespace server
} // namespace BPrivate

#endif
