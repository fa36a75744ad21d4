// Kits-internal: what every native control kind shares on the server side:
// a label, a value and the font the kits measure it with. Each kind has its
// own Create function (ServerButton.h, ServerCheckBox.h ...); these commands
// then work for all of them.
#ifndef _SERVER_CONTROL_H
#define _SERVER_CONTROL_H

#include <string>

#include "Server.h"
#include "ServerFont.h"

namespace BPrivate
{
namespace server
{

struct ControlState {
	std::string label;
	int32 value = 0;
	bool enabled = true;
	FontSpec font;
};

void SetControlLabel(server_id id, const std::string& label);
void SetControlValue(server_id id, int32 value);

// Event codes of the controls, besides kMsgControlInvoked ("be:value").
enum {
	// A text field's editing ended with Enter or by losing the focus.
	kMsgTextCommitted = '_Stc'
};

} // namespace server
} // namespace BPrivate

#endif
