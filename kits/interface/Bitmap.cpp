// Bitmaps in memory; they are drawn by copying their bytes into a canvas.
#include <Bitmap.h>

#include <mutex>
#include <stdlib.h>
#include <string.h>

#include <Message.h>

// Every constructor allocates this first, so the accessors work even after a failed set-up. The
// rows follow one another in bits, and bits stays null until an allocation has worked, so status
// must be B_OK before anything touches the pixels.
struct BBitmap::Data {
	BRect bounds;
	uint32 flags = 0;
	color_space space = B_NO_COLOR_SPACE;
	int32 bytesPerRow = 0;
	uint8* bits = nullptr;
	int32 length = 0;
	status_t status = B_NO_INIT;
	std::recursive_mutex lock;
};

namespace
{

// Zero marks a format the class can't store. get_bytes_per_row() passes the zero on and _Init()
// then refuses the bitmap, so the pixel size of a bitmap with status B_OK is never zero.
int32 bytes_per_pixel(color_space space)
{
	switch (space) {
	case B_RGB32:
	case B_RGBA32:
	case B_RGB32_BIG:
	case B_RGBA32_BIG:
		return 4;
	case B_RGB24:
		return 3;
	case B_RGB16:
	case B_RGB15:
	case B_RGBA15:
		return 2;
	case B_CMAP8:
	case B_GRAY8:
		return 1;
	default:
		return 0;
	}
}

// Reads pixel i of data in space as rgba.
rgb_color read_pixel(const uint8* data, color_space space, int32 i)
{
	switch (space) {
	case B_CMAP8: {
		// Tested before the palette lookup, which would otherwise turn a transparent pixel into an
		// ordinary color.
		if (data[i] == B_TRANSPARENT_MAGIC_CMAP8)
			return B_TRANSPARENT_32_BIT;
		return system_colors()->color_list[data[i]];
	}
	case B_GRAY8:
		return make_color(data[i], data[i], data[i]);
	case B_RGB24:
		// Blue comes first in memory: the bytes 10, 20, 30 give red 30, green 20, blue 10.
		return make_color(data[i * 3 + 2], data[i * 3 + 1], data[i * 3]);
	case B_RGB32:
		// The fourth byte is padding in this format, so it is not read as alpha.
		return make_color(data[i * 4 + 2], data[i * 4 + 1], data[i * 4]);
	case B_RGBA32:
	default:
		return make_color(data[i * 4 + 2], data[i * 4 + 1], data[i * 4], data[i * 4 + 3]);
	}
}

void write_pixel(uint8* data, color_space space, int32 i, rgb_color color)
{
	switch (space) {
	case B_CMAP8:
		// Zero alpha counts as transparent whatever the other channels hold; other colors go
		// through the palette.
		data[i] = color == B_TRANSPARENT_32_BIT || color.alpha == 0 ? B_TRANSPARENT_MAGIC_CMAP8
		                                                            : index_for_color(color);
		break;
	case B_GRAY8:
		// The weights add up to 100, so white stays 255, while pure red gives 7650 / 100 = 76.
		// Alpha is dropped.
		data[i] = uint8((color.red * 30 + color.green * 59 + color.blue * 11) / 100);
		break;
	case B_RGB24:
		data[i * 3] = color.blue;
		data[i * 3 + 1] = color.green;
		data[i * 3 + 2] = color.red;
		break;
	case B_RGB32:
	case B_RGBA32:
	default:
		data[i * 4] = color.blue;
		data[i * 4 + 1] = color.green;
		data[i * 4 + 2] = color.red;
		// B_RGB32 has no alpha to keep, so its spare byte is filled with 255.
		data[i * 4 + 3] = space == B_RGB32 ? 255 : color.alpha;
		break;
	}
}

} // namespace

int32 get_bytes_per_row(color_space space, int32 width)
{
	int32 bpp = bytes_per_pixel(space);
	if (bpp == 0 || width <= 0)
		return 0;
	// Rounds up to a multiple of 4: five B_RGB24 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
	return (width * bpp + 3) & ~3;
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow, int32)
    : fData(new Data)
{
	_Init(bounds, flags, space, bytesPerRow);
}

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
    : fData(new Data)
{
	_Init(bounds,
	      (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
	          (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0),
	      space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(const BBitmap* source, bool acceptsViews, bool needsContiguous) : fData(new Data)
{
	// A failed source has no pixels to copy, so the new bitmap fails as well.
	if (source == NULL || source->InitCheck() != B_OK) {
		fData->status = B_BAD_VALUE;
		return;
	}
	// Taking over the source's row length as well gives both buffers the same length, which lets
	// one memcpy() move all rows with their padding.
	_Init(source->Bounds(), source->Flags(), source->ColorSpace(), source->BytesPerRow());
	if (fData->status == B_OK)
		memcpy(fData->bits, source->Bits(), fData->length);
}

BBitmap::BBitmap(BMessage* archive) : BArchivable(archive), fData(new Data)
{
	BRect bounds;
	int32 space = 0, bpr = B_ANY_BYTES_PER_ROW, flags = 0;
	// Only the frame and the color space are required. Flags and row length keep the defaults
	// above when the archive lacks them.
	if (archive == NULL || archive->FindRect("_frame", &bounds) != B_OK ||
	    archive->FindInt32("_cspace", &space) != B_OK) {
		fData->status = B_BAD_VALUE;
		return;
	}
	archive->FindInt32("_bmflags", &flags);
	archive->FindInt32("_rowbytes", &bpr);
	_Init(bounds, flags, color_space(space), bpr);
	const void* data;
	ssize_t size;
	// Copies the shorter of the two lengths. With too little archived data, the remaining pixels
	// stay as _Init() left them.
	if (fData->status == B_OK && archive->FindData("_data", B_RAW_TYPE, &data, &size) == B_OK)
		memcpy(fData->bits, data, size < fData->length ? size : fData->length);
}

BBitmap::~BBitmap()
{
	free(fData->bits);
	delete fData;
}

void BBitmap::_Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	fData->bounds = bounds;
	fData->flags = flags;
	fData->space = space;
	// Bounds include their last pixel: a rectangle from 0 to 15 is 16 pixels wide.
	int32 width = bounds.IntegerWidth() + 1;
	int32 height = bounds.IntegerHeight() + 1;
	int32 minimum = get_bytes_per_row(space, width);
	if (!bounds.IsValid() || minimum == 0 || width > 32768 || height > 32768) {
		fData->status = B_BAD_VALUE;
		return;
	}
	// B_ANY_BYTES_PER_ROW is -1 and so ends up here too. A larger row length from the caller is
	// kept.
	if (bytesPerRow < minimum)
		bytesPerRow = minimum;
	fData->bytesPerRow = bytesPerRow;
	fData->length = bytesPerRow * height;
	fData->bits = static_cast<uint8*>(calloc(1, fData->length));
	if (fData->bits == nullptr) {
		fData->status = B_NO_MEMORY;
		return;
	}
	// In B_CMAP8 a byte is a palette index, so white has to be looked up; in the other formats
	// 0xff fills each channel.
	if (flags & B_BITMAP_CLEAR_TO_WHITE)
		memset(fData->bits, space == B_CMAP8 ? index_for_color(make_color(255, 255, 255)) : 0xff,
		       fData->length);
	// Set last, once the buffer exists and is filled.
	fData->status = B_OK;
}

BArchivable* BBitmap::Instantiate(BMessage* archive)
{
	if (archive == NULL)
		return NULL;
	// An unusable archive still yields an object, so the caller, who owns it, has to ask
	// InitCheck().
	return new BBitmap(archive);
}

status_t BBitmap::Archive(BMessage* archive, bool deep) const
{
	status_t status = BArchivable::Archive(archive, deep);
	if (status != B_OK)
		return status;
	// These names and types must match what the archive constructor looks up. The row length goes
	// along because the pixel data includes the row padding.
	archive->AddRect("_frame", fData->bounds);
	archive->AddInt32("_cspace", fData->space);
	archive->AddInt32("_bmflags", fData->flags);
	archive->AddInt32("_rowbytes", fData->bytesPerRow);
	if (fData->bits != nullptr)
		archive->AddData("_data", B_RAW_TYPE, fData->bits, fData->length);
	return B_OK;
}

status_t BBitmap::InitCheck() const
{
	return fData->status;
}
bool BBitmap::IsValid() const
{
	return fData->status == B_OK;
}
void* BBitmap::Bits() const
{
	return fData->bits;
}
int32 BBitmap::BitsLength() const
{
	return fData->length;
}
int32 BBitmap::BytesPerRow() const
{
	return fData->bytesPerRow;
}
color_space BBitmap::ColorSpace() const
{
	return fData->space;
}
BRect BBitmap::Bounds() const
{
	return fData->bounds;
}
uint32 BBitmap::Flags() const
{
	return fData->flags;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
	if (fData->status != B_OK || data == NULL || length <= 0 || offset < 0 ||
	    offset >= fData->length)
		return;
	// With equal formats no conversion is needed, and the bytes are clipped at the end: 100 bytes
	// at offset 90 of a 100 byte bitmap copy only 10.
	if (space == fData->space) {
		int32 count = length < fData->length - offset ? length : fData->length - offset;
		memcpy(fData->bits + offset, data, count);
		return;
	}
	int32 sourceSize = bytes_per_pixel(space);
	int32 targetSize = bytes_per_pixel(fData->space);
	if (sourceSize == 0 || targetSize == 0)
		return;
	// Pixels run on across rows, as a flat stream.
	int32 first = offset / targetSize;
	// length counts source bytes but offset counts target bytes. 16 bytes of B_RGB32 at offset 4
	// of a B_CMAP8 bitmap give first 4 and count 4, which fills pixels 4 to 7.
	int32 count = length / sourceSize;
	int32 capacity = fData->length / targetSize;
	const uint8* source = static_cast<const uint8*>(data);
	for (int32 i = 0; i < count && first + i < capacity; i++)
		write_pixel(fData->bits, fData->space, first + i, read_pixel(source, space, i));
}

status_t BBitmap::ImportBits(const void* data, int32 length, int32 bpr, int32 offset,
                             color_space space)
{
	if (fData->status != B_OK)
		return B_NO_INIT;
	int32 sourceSize = bytes_per_pixel(space);
	if (data == NULL || length <= 0 || offset < 0 || sourceSize == 0)
		return B_BAD_VALUE;
	int32 width = fData->bounds.IntegerWidth() + 1;
	int32 height = fData->bounds.IntegerHeight() + 1;
	// Without a row length, the source is taken to use the kit's own padding.
	if (bpr <= 0)
		bpr = get_bytes_per_row(space, width);
	const uint8* source = static_cast<const uint8*>(data);
	int32 targetSize = bytes_per_pixel(fData->space);
	int32 start = offset / targetSize;
	for (int32 y = 0; y < height; y++) {
		const uint8* row = source + size_t(y) * bpr;
		// The last source row may come without its padding. For 5 B_CMAP8 pixels in rows of 8
		// bytes, 13 bytes hold two rows, since 16 is not above 13 + 3; with 12 bytes the second
		// row is skipped.
		if ((y + 1) * bpr > length + (bpr - width * sourceSize))
			break;
		uint8* out = fData->bits + size_t(y) * fData->bytesPerRow;
		for (int32 x = 0; x < width; x++) {
			if (y * width + x < start)
				continue;
			write_pixel(out, fData->space, x, read_pixel(row, space, x));
		}
	}
	// Also returned when the source ran out early; the rows not reached keep their old pixels.
	return B_OK;
}

status_t BBitmap::ImportBits(const BBitmap* bitmap)
{
	if (bitmap == NULL || bitmap->InitCheck() != B_OK)
		return B_BAD_VALUE;
	return ImportBits(bitmap->Bits(), bitmap->BitsLength(), bitmap->BytesPerRow(), 0,
	                  bitmap->ColorSpace());
}

bool BBitmap::Lock()
{
	// The mutex is recursive: a thread may lock again, but needs one Unlock() for each Lock().
	// SetBits() and ImportBits() don't take it themselves.
	fData->lock.lock();
	return true;
}

void BBitmap::Unlock()
{
	fData->lock.unlock();
}

bool BBitmap::IsLocked() const
{
	if (!fData->lock.try_lock())
		return true;
	// The successful try took the lock, so it has to be given back.
	fData->lock.unlock();
	return false;
}
