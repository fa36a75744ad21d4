// A font: family, style, size and face. Metrics are computed on the calling
// thread, so a window thread never waits for the display.
#ifndef _FONT_H
#define _FONT_H

#include <SupportDefs.h>

// The length excludes the terminating zero, so the typedefs and the name fields of BFont add one
// byte and hold 64.
#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// One bit for each part of a font, to be combined with OR. B_FONT_ALL is the union of the bits
// above it (0x001 to 0x100 give 0x1FF), so a new bit must be added there too.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_FALSE_BOLD_WIDTH = 0x00000100,
	B_FONT_ALL = 0x000001FF
};

// Faces combine as bits: bold italic is 0x0020 | 0x0001 = 0x0021. Regular has a bit of its own, so
// it differs from a face of 0.
enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040
};

enum { B_CHAR_SPACING = 0, B_STRING_SPACING = 1, B_BITMAP_SPACING = 2, B_FIXED_SPACING = 3 };

enum { B_TRUNCATE_END = 0, B_TRUNCATE_BEGINNING = 1, B_TRUNCATE_MIDDLE = 2, B_TRUNCATE_SMART = 3 };

struct font_height {
	float ascent;
	float descent;
	float leading;
};

class BString;
class BFont;

namespace BPrivate
{
namespace server
{
// Declared without its members, which is enough to declare font_spec() and make it a friend; code
// that calls it needs the full type, as the result is returned by value.
struct FontSpec;
}
server::FontSpec font_spec(const BFont& font);
} // namespace BPrivate

class BFont
{
public:
	BFont();
	BFont(const BFont& font);
	BFont(const BFont* font);
	~BFont();

	BFont& operator=(const BFont& font);
	// BListItem::Update() measures again only when this reports a difference, so whatever affects
	// the height has to take part in the comparison.
	bool operator==(const BFont& font) const;
	bool operator!=(const BFont& font) const;

	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;
	status_t SetFamilyAndFace(const char* family, uint16 face);
	void SetSize(float size);
	float Size() const;
	void SetShear(float shear);
	float Shear() const;
	void SetRotation(float rotation);
	float Rotation() const;
	void SetSpacing(uint8 spacing);
	uint8 Spacing() const;
	void SetFace(uint16 face);
	uint16 Face() const;
	void SetFlags(uint32 flags);
	uint32 Flags() const;
	bool IsFixed() const;

	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetHeight(font_height* height) const;
	// Cuts the string to fit width, with an ellipsis where text was removed;
	// cuts only at character boundaries.
	void TruncateString(BString* string, uint32 mode, float width) const;

	void PrintToStream() const;

private:
	friend class BView;
	friend BPrivate::server::FontSpec BPrivate::font_spec(const BFont&);
	char fFamily[B_FONT_FAMILY_LENGTH + 1];
	char fStyle[B_FONT_STYLE_LENGTH + 1];
	float fSize;
	float fShear;
	float fRotation;
	uint8 fSpacing;
	uint16 fFace;
	uint32 fFlags;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

int32 count_font_families();
status_t get_font_family(int32 index, font_family* name, uint32* flags = NULL);

#endif
