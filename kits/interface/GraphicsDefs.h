// Colours, colour spaces, patterns and drawing modes of the interface kit.
#ifndef _GRAPHICS_DEFS_H
#define _GRAPHICS_DEFS_H

#include <SupportDefs.h>

struct pattern {
	uint8 data[8];
};

extern const pattern B_SOLID_HIGH;
extern const pattern B_MIXED_COLORS;
extern const pattern B_SOLID_LOW;

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	// Leaving out the alpha makes the colour opaque, whatever alpha it had before.
	rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
		return *this;
	}
	// Alpha counts: B_TRANSPARENT_32_BIT and the opaque palette entry made from it are not equal.
	bool operator==(const rgb_color& other) const
	{
		return red == other.red && green == other.green && blue == other.blue &&
		       alpha == other.alpha;
	}
	bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	rgb_color color = {red, green, blue, alpha};
	return color;
}

extern const rgb_color B_TRANSPARENT_COLOR;
extern const rgb_color B_TRANSPARENT_32_BIT;
extern const uint8 B_TRANSPARENT_MAGIC_CMAP8;
extern const uint8 B_TRANSPARENT_8_BIT;

// The system's 256-colour palette, with the inverse map from 15-bit RGB.
struct color_map {
	int32 id;
	rgb_color color_list[256];
	// Palette index to the index nearest its inverted colour; 255 stays 255.
	uint8 inversion_map[256];
	// Indexed by red in bits 10-14, green in bits 5-9 and blue in bits 0-4, hence 32768 entries.
	uint8 index_map[32768];
};

const color_map* system_colors();
// Index of the palette colour nearest to the colour.
uint8 index_for_color(rgb_color color);

// In these values 0x2000 marks the variant with alpha and 0x1000 the big one: B_RGB32 is 0x0008,
// B_RGBA32 0x2008 and B_RGBA32_BIG 0x3008.
enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_RGB24 = 0x0003,
	B_RGB16 = 0x0005,
	B_RGB15 = 0x0010,
	B_RGBA15 = 0x2010,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
	B_GRAY1 = 0x0001,
	B_RGB32_BIG = 0x1008,
	B_RGBA32_BIG = 0x3008
};

// Numbered from 0 by position, up to B_OP_ALPHA at 10; a mode inserted in the middle renumbers
// those after it.
enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA
};

enum source_alpha { B_PIXEL_ALPHA = 0, B_CONSTANT_ALPHA };

enum alpha_function { B_ALPHA_OVERLAY = 0, B_ALPHA_COMPOSITE };

enum { B_8_BIT_640x480 = 0x00000001 };

#endif
