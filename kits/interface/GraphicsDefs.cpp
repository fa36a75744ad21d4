// Patterns, the transparent magic values and the system palette.
#include <GraphicsDefs.h>

#include <mutex>
#include <stdlib.h>

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
// 0xaa is 10101010 and 0x55 is 01010101, so the set bits shift by one from row to row and form a
// checkerboard.
const pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
const pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};

const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
const rgb_color B_TRANSPARENT_32_BIT = {0x77, 0x74, 0x77, 0x00};
const uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;
const uint8 B_TRANSPARENT_8_BIT = 0xff;

namespace
{

// Our palette: a 6x6x6 colour cube (0-215), 32 greys (216-247), a few
// interface colours (248-254) and the transparent index 255.
void build_palette(color_map* map)
{
	// The levels are 51 apart and blue varies fastest, so a cube colour sits at r * 36 + g * 6 +
	// b: pure red is 5 * 36 = 180.
	static const uint8 kLevels[6] = {0, 51, 102, 153, 204, 255};
	map->id = 1;
	int32 index = 0;
	for (int32 r = 0; r < 6; r++) {
		for (int32 g = 0; g < 6; g++) {
			for (int32 b = 0; b < 6; b++)
				map->color_list[index++].set_to(kLevels[r], kLevels[g], kLevels[b]);
		}
	}
	for (int32 i = 0; i < 32; i++) {
		uint8 level = uint8(i * 255 / 31);
		map->color_list[index++].set_to(level, level, level);
	}
	static const rgb_color kExtra[7] = {
	    {216, 216, 216, 255}, {255, 203, 0, 255},  {184, 184, 184, 255}, {96, 96, 96, 255},
	    {0, 0, 229, 255},     {51, 102, 152, 255}, {255, 255, 224, 255}};
	for (const rgb_color& color : kExtra)
		map->color_list[index++] = color;
	// The loops above must leave index at exactly 255 (216 + 32 + 7). The entry keeps the
	// transparent colour's RGB but is stored opaque.
	map->color_list[index] = B_TRANSPARENT_32_BIT;
	map->color_list[index].alpha = 255;

	for (int32 i = 0; i < 32768; i++) {
		int32 r = ((i >> 10) & 0x1f) * 255 / 31;
		int32 g = ((i >> 5) & 0x1f) * 255 / 31;
		int32 b = (i & 0x1f) * 255 / 31;
		int32 best = 0, bestDistance = 1 << 30;
		// Stops before 255, so an opaque colour is never matched to the transparent index. The
		// strict comparison below lets the lowest index win a tie: black gives 0 from the cube,
		// not grey 216.
		for (int32 c = 0; c < 255; c++) {
			const rgb_color& p = map->color_list[c];
			int32 dr = p.red - r, dg = p.green - g, db = p.blue - b;
			int32 distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
			if (distance < bestDistance) {
				bestDistance = distance;
				best = c;
			}
		}
		map->index_map[i] = uint8(best);
	}
	// Needs the finished index_map. Black inverts to 32767, which finds white at 215; the
	// transparent index maps to itself.
	for (int32 c = 0; c < 256; c++) {
		const rgb_color& p = map->color_list[c];
		int32 inverted =
		    ((255 - p.red) >> 3) << 10 | ((255 - p.green) >> 3) << 5 | ((255 - p.blue) >> 3);
		map->inversion_map[c] = c == 255 ? 255 : map->index_map[inverted];
	}
}

} // namespace

const color_map* system_colors()
{
	static color_map* sMap = nullptr;
	static std::once_flag sOnce;
	// Threads that arrive during the first call wait here, so none sees a half-built palette. The
	// map is never freed, and the pointer stays valid.
	std::call_once(sOnce, [] {
		sMap = static_cast<color_map*>(calloc(1, sizeof(color_map)));
		build_palette(sMap);
	});
	return sMap;
}

uint8 index_for_color(rgb_color color)
{
	// Only a fully transparent colour is special; any other alpha is ignored. The lookup then
	// drops the low three bits of each channel, so 248 to 255 count as one level.
	if (color.alpha == 0)
		return B_TRANSPARENT_MAGIC_CMAP8;
	return system_colors()
	    ->index_map[((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3)];
}
