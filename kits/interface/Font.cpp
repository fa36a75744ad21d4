// Fonts; metrics come from the display's font engine on the calling thread.
#include <Font.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <String.h>
#include <Utf8.h>

#include "FontPrivate.h"
#include "ServerFont.h"

namespace
{

BFont make_font(uint16 face, bool fixed, float size)
{
	BFont font;
	font.SetFace(face);
	font.SetSize(size);
	if (fixed)
		font.SetSpacing(B_FIXED_SPACING);
	return font;
}

// Labels are laid out at fixed sizes for a 10 pixel plain font: Japanese
// labels such as "D・解凍先：" fit their 61 pixel divider only at that size.
const BFont sPlainFont = make_font(B_REGULAR_FACE, false, 10.0f);
const BFont sBoldFont = make_font(B_BOLD_FACE, false, 12.0f);
const BFont sFixedFont = make_font(B_REGULAR_FACE, true, 12.0f);

void copy_name(char* to, const char* from, size_t size)
{
	// strncpy() adds no terminator when the name fills the space, so the last byte is set by hand:
	// with size 4, "Arial" becomes "Ari". NULL becomes an empty name.
	strncpy(to, from != NULL ? from : "", size - 1);
	to[size - 1] = '\0';
}

// Number of bytes of the first `characters` UTF-8 characters.
int32 bytes_for_characters(const char* string, int32 length, int32 characters)
{
	// Stops at the end of the text when fewer characters are left than asked for. In "aé" one
	// character takes 1 byte and two take 3.
	int32 i = 0;
	for (; i < length && characters > 0; characters--)
		i = int32(BPrivate::utf8_next_char(string, size_t(length), size_t(i)));
	return i;
}

} // namespace

// The fonts behind these pointers are built by constructors at start-up, so static initializers in
// other source files can't count on them being ready.
const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BPrivate::server::FontSpec BPrivate::font_spec(const BFont& font)
{
	server::FontSpec fontSpec;
	// Passes the names as stored, not the substitutes GetFamilyAndStyle() reports, so a family
	// that was never chosen stays empty.
	fontSpec.family = font.fFamily;
	fontSpec.style = font.fStyle;
	fontSpec.size = font.Size();
	fontSpec.face = font.Face();
	fontSpec.shear = font.Shear();
	fontSpec.rotation = font.Rotation();
	fontSpec.fixed = font.Spacing() == B_FIXED_SPACING;
	return fontSpec;
}

// Empty names mean that none was chosen; GetFamilyAndStyle() then works one out.
BFont::BFont()
    : fSize(12.0f), fShear(90.0f), fRotation(0.0f), fSpacing(B_BITMAP_SPACING),
      fFace(B_REGULAR_FACE), fFlags(0)
{
	fFamily[0] = '\0';
	fStyle[0] = '\0';
}

// The members have no values until the assignment sets them, so a new field must be added to
// operator=, and to operator== as well.
BFont::BFont(const BFont& font)
{
	*this = font;
}

// Starts from the default font, which is what a null pointer leaves in place.
BFont::BFont(const BFont* font) : BFont()
{
	if (font != NULL)
		*this = *font;
}

BFont::~BFont() {}

BFont& BFont::operator=(const BFont& font)
{
	if (this == &font)
		return *this;
	memcpy(fFamily, font.fFamily, sizeof(fFamily));
	memcpy(fStyle, font.fStyle, sizeof(fStyle));
	fSize = font.fSize;
	fShear = font.fShear;
	fRotation = font.fRotation;
	fSpacing = font.fSpacing;
	fFace = font.fFace;
	fFlags = font.fFlags;
	return *this;
}

bool BFont::operator==(const BFont& font) const
{
	// Names are compared as stored: a font with the style "Regular" differs from one with an empty
	// style, even if both report the same name.
	return strcmp(fFamily, font.fFamily) == 0 && strcmp(fStyle, font.fStyle) == 0 &&
	       fSize == font.fSize && fShear == font.fShear && fRotation == font.fRotation &&
	       fSpacing == font.fSpacing && fFace == font.fFace && fFlags == font.fFlags;
}

bool BFont::operator!=(const BFont& font) const
{
	return !(*this == font);
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	if (family != NULL)
		copy_name(fFamily, family, sizeof(fFamily));
	if (style != NULL) {
		copy_name(fStyle, style, sizeof(fStyle));
		// The face is worked out anew from the style name, with case mattering: "Bold Oblique"
		// sets both bits, and a name with none of these words gives the regular face. A call with
		// only a family leaves the face alone.
		uint16 face = 0;
		if (strstr(style, "Bold") != NULL)
			face |= B_BOLD_FACE;
		if (strstr(style, "Italic") != NULL || strstr(style, "Oblique") != NULL)
			face |= B_ITALIC_FACE;
		fFace = face != 0 ? face : uint16(B_REGULAR_FACE);
	}
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	if (family != NULL) {
		if (fFamily[0] != '\0')
			copy_name(*family, fFamily, sizeof(font_family));
		else
			copy_name(*family, BPrivate::server::DefaultFamily(IsFixed()).c_str(),
			          sizeof(font_family));
	}
	if (style != NULL) {
		if (fStyle[0] != '\0')
			copy_name(*style, fStyle, sizeof(font_style));
		else {
			const char* name = "Regular";
			// The combination is tested first, or a bold italic font would be reported as just
			// "Bold".
			if ((fFace & B_BOLD_FACE) && (fFace & B_ITALIC_FACE))
				name = "Bold Italic";
			else if (fFace & B_BOLD_FACE)
				name = "Bold";
			else if (fFace & B_ITALIC_FACE)
				name = "Italic";
			copy_name(*style, name, sizeof(font_style));
		}
	}
}

status_t BFont::SetFamilyAndFace(const char* family, uint16 face)
{
	if (family != NULL)
		copy_name(fFamily, family, sizeof(fFamily));
	// An old style name could contradict the new face, so it is cleared and the name follows from
	// the face. SetFace() does the same.
	fStyle[0] = '\0';
	fFace = face;
	return B_OK;
}

void BFont::SetSize(float size)
{
	// A size outside this range is ignored, and the font keeps the one it had.
	if (size > 0.0f && size < 10000.0f)
		fSize = size;
}

float BFont::Size() const
{
	return fSize;
}
void BFont::SetShear(float shear)
{
	fShear = shear;
}
float BFont::Shear() const
{
	return fShear;
}
void BFont::SetRotation(float rotation)
{
	fRotation = rotation;
}
float BFont::Rotation() const
{
	return fRotation;
}
void BFont::SetSpacing(uint8 spacing)
{
	fSpacing = spacing;
}
uint8 BFont::Spacing() const
{
	return fSpacing;
}

void BFont::SetFace(uint16 face)
{
	fFace = face;
	fStyle[0] = '\0';
}

uint16 BFont::Face() const
{
	return fFace;
}
void BFont::SetFlags(uint32 flags)
{
	fFlags = flags;
}
uint32 BFont::Flags() const
{
	return fFlags;
}
bool BFont::IsFixed() const
{
	return fSpacing == B_FIXED_SPACING;
}

float BFont::StringWidth(const char* string) const
{
	if (string == NULL)
		return 0.0f;
	return StringWidth(string, strlen(string));
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == NULL || length <= 0)
		return 0.0f;
	// length counts bytes, not characters.
	return BPrivate::server::StringWidth(BPrivate::font_spec(*this), string, length);
}

void BFont::GetHeight(font_height* height) const
{
	if (height == NULL)
		return;
	BPrivate::server::GetHeight(BPrivate::font_spec(*this), &height->ascent, &height->descent,
	                            &height->leading);
}

void BFont::TruncateString(BString* string, uint32 mode, float width) const
{
	if (string == NULL)
		return;
	// Points into the string's own buffer, so the string must stay unchanged until SetTo() at the
	// end.
	const char* text = string->String();
	int32 length = string->Length();
	if (StringWidth(text, length) <= width)
		return;
	const char* ellipsis = B_UTF8_ELLIPSIS_TEXT;
	int32 characters = BPrivate::server::CountCharacters(text, length);
	// Longest cut that fits, by halving: widths grow with the kept characters.
	auto build = [&](int32 keep) {
		std::string result;
		if (mode == B_TRUNCATE_BEGINNING) {
			// Skips whole characters from the front, so no UTF-8 sequence is split. Keeping 3 of
			// "abcdefgh" leaves "fgh" after the ellipsis.
			int32 start = bytes_for_characters(text, length, characters - keep);
			result = ellipsis + std::string(text + start, length - start);
		} else if (mode == B_TRUNCATE_MIDDLE || mode == B_TRUNCATE_SMART) {
			// The head gets the odd character: keeping 5 of "abcdefgh" leaves "abc" before the
			// ellipsis and "gh" after it.
			int32 head = (keep + 1) / 2;
			int32 tail = keep - head;
			int32 headBytes = bytes_for_characters(text, length, head);
			int32 tailStart = bytes_for_characters(text, length, characters - tail);
			result = std::string(text, headBytes) + ellipsis +
			         std::string(text + tailStart, length - tailStart);
		} else {
			result = std::string(text, bytes_for_characters(text, length, keep)) + ellipsis;
		}
		return result;
	};
	// The full text is known not to fit, so at most characters - 1 are kept. With 8 characters of
	// which 4 fit, the search tries 3 (fits), 5 (too wide) and 4 (fits), then ends with 4.
	int32 low = 0, high = characters - 1;
	std::string best = build(0);
	// If even the ellipsis alone is too wide, the result starts out empty.
	if (StringWidth(best.c_str(), best.size()) > width)
		best.clear();
	while (low <= high) {
		int32 middle = (low + high) / 2;
		std::string candidate = build(middle);
		if (StringWidth(candidate.c_str(), candidate.size()) <= width) {
			best = candidate;
			low = middle + 1;
		} else
			high = middle - 1;
	}
	string->SetTo(best.c_str());
}

void BFont::PrintToStream() const
{
	font_family family;
	font_style style;
	GetFamilyAndStyle(&family, &style);
	printf("BFont { %s, %s, %.1f }\n", family, style, fSize);
}

int32 count_font_families()
{
	std::vector<std::string> families;
	BPrivate::server::GetFamilies(&families);
	return int32(families.size());
}

status_t get_font_family(int32 index, font_family* name, uint32* flags)
{
	// The list is fetched anew on each call, so an index from an earlier count_font_families()
	// holds only while the list stays the same.
	std::vector<std::string> families;
	BPrivate::server::GetFamilies(&families);
	if (name == NULL || index < 0 || index >= int32(families.size()))
		return B_BAD_VALUE;
	copy_name(*name, families[index].c_str(), sizeof(font_family));
	if (flags != NULL)
		*flags = 0;
	return B_OK;
}
