// Kits-internal: font metrics, safe on any thread (they never wait for the
// main thread). Sizes are in pixels, as the platform's points on screen.
#ifndef _SERVER_FONT_H
#define _SERVER_FONT_H

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate
{
namespace server
{

struct FontSpec {
	std::string family;
	std::string style;
	float size = 12.0f;
	uint16 face = 0; // B_REGULAR_FACE, B_BOLD_FACE, ...
	float shear = 90.0f;
	float rotation = 0.0f;
	bool fixed = false; // prefer a fixed-width family when family is empty
};

// The UTF-8 text with case folded, for comparing without case in any script.
std::string FoldCase(const char* string);
// UTF-8 characters in the first length bytes of string.
int32 CountCharacters(const char* string, int32 length);
float StringWidth(const FontSpec& font, const char* string, int32 length);
void GetHeight(const FontSpec& font, float* ascent, float* descent, float* leading);
// Families installed on the system; empty before the server started.
void GetFamilies(std::vector<std::string>* families);
std::string DefaultFamily(bool fixed);

} // namespace server
} // namespace BPrivate

#endif
