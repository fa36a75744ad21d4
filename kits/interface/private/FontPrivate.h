// Kits-internal: a font as the display's font engine takes it.
#ifndef _FONT_PRIVATE_H
#define _FONT_PRIVATE_H

#include <Font.h>

#include "ServerFont.h"

#define B_UTF8_ELLIPSIS_TEXT "\xE2\x80\xA6"

namespace BPrivate
{
server::FontSpec font_spec(const BFont& font);
}

#endif
