// The interface language, stored as a signed 32-bit integer.
#ifndef T_LANG_H
#define T_LANG_H

#include <SupportDefs.h>

enum TLang : int32 { LANG_JAPANESE = 0, LANG_ENGLISH = 1 };

#endif
