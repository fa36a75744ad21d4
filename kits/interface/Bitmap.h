// An image in memory that views can draw: B_CMAP8 (the system palette, index
// B_TRANSPARENT_MAGIC_CMAP8 transparent), B_RGB32, B_RGBA32, B_GRAY8.
#ifndef _BITMAP_H
#define _BITMAP_H

#include <Archivable.h>
#include <GraphicsDefs.h>
#include <Rect.h>

class BView;

enum {
	B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
	B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
	B_BITMAP_IS_AREA = 0x00000004,
	B_BITMAP_IS_LOCKED = 0x00000008,
	B_BITMAP_IS_CONTIGUOUS = 0x00000010,
	B_BITMAP_IS_OFFSCREEN = 0x00000020,
	B_BITMAP_WILL_OVERLAY = 0x00000040,
	B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080,
	B_BITMAP_NO_SERVER_LINK = 0x00000100
};

#define B_ANY_BYTES_PER_ROW -1

class BBitmap : public BArchivable
{
public:
	BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW,
	        int32 screenID = 0);
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
	        bool needsContiguous = false);
	BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
	BBitmap(BMessage* archive);
	virtual ~BBitmap();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* archive, bool deep = true) const;

	status_t InitCheck() const;
	bool IsValid() const;

	void* Bits() const;
	int32 BitsLength() const;
	int32 BytesPerRow() const;
	color_space ColorSpace() const;
	BRect Bounds() const;
	uint32 Flags() const;

	// Copies length bytes from data in color space `space`, starting at byte
	// offset of this bitmap. B_CMAP8 and B_RGB(A)32 sources are converted.
	void SetBits(const void* data, int32 length, int32 offset, color_space space);
	status_t ImportBits(const void* data, int32 length, int32 bpr, int32 offset, color_space space);
	status_t ImportBits(const BBitmap* bitmap);

	bool Lock();
	void Unlock();
	bool IsLocked() const;

private:
	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;

	void _Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);

	struct Data;
	Data* fData;
};

// Bytes per row the kit uses for a width in pixels, rows padded to 4 bytes.
int32 get_bytes_per_row(color_space space, int32 width);

#endif
