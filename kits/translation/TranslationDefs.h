// Records of the translation kit.
#ifndef _TRANSLATION_DEFS_H
#define _TRANSLATION_DEFS_H

#include <SupportDefs.h>

#define B_TRANSLATION_CURRENT_VERSION 110
#define B_TRANSLATION_MIN_VERSION 100

typedef unsigned long translator_id;

// One format a translator reads or writes. The layout (520 bytes) is copied
// whole, for example by the save panel into its save request.
struct translation_format {
	uint32 type;
	uint32 group;
	float quality;
	float capability;
	char MIME[251];
	char name[251];
};

struct translator_info {
	uint32 type;
	int32 translator;
	uint32 group;
	float quality;
	float capability;
	char name[251];
	char MIME[251];
};

// Format groups.
enum {
	B_TRANSLATOR_BITMAP = 'bits',
	B_TRANSLATOR_PICTURE = 'pict',
	B_TRANSLATOR_SOUND = 'nois',
	B_TRANSLATOR_TEXT = 'TEXT',
	B_TRANSLATOR_MIDI = 'midi',
	B_TRANSLATOR_MEDIA = 'mhi!',
	B_TRANSLATOR_NONE = 'none',
	B_TRANSLATOR_ANY_TYPE = 0
};

#endif
