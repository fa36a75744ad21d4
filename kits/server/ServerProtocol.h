// Kits-internal: message codes and field names the server uses for events it
// posts back to the kits, besides the platform's own (B_MOUSE_DOWN, ...).
#ifndef _SERVER_PROTOCOL_H
#define _SERVER_PROTOCOL_H

#include <SupportDefs.h>

namespace BPrivate
{
namespace server
{

enum {
	// A widget took the keyboard focus: the view becomes the focus view.
	kMsgFocusTaken = '_Sfc',
	// A native control was pressed/toggled by the user ("be:value" int32).
	kMsgControlInvoked = '_Siv',
	// The text of a native text field changed by editing ("text").
	kMsgTextEdited = '_Ste',
	// A native menu item was chosen ("item": the int32 id the kits gave it).
	kMsgMenuChosen = '_Smc',
	// A pop-up menu went off the screen, after its chosen item's kMsgMenuChosen.
	kMsgPopUpClosed = '_Spc',
	// A native scroll bar moved ("value" float).
	kMsgScrollValue = '_Ssv',
	// The window asks itself to redraw its dirty canvas views.
	kMsgUpdateCanvas = '_Sup'
};

// Field of B_KEY_DOWN that names the key event kept by the server, so the
// focus view can hand the key back to its native widget.
#define B_SERVER_KEY_TOKEN_FIELD "be:server_key"

} // namespace server
} // namespace BPrivate

#endif
