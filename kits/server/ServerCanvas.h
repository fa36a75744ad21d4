// Kits-internal: the painting side of the server. A Canvas is the backing
// image of one drawn view; it is used on the window's thread only (painting
// into an image off the main thread is safe in Qt). A CanvasImage is a cheap,
// shared, read-only copy that can be handed to the main thread.
#ifndef _SERVER_CANVAS_H
#define _SERVER_CANVAS_H

#include <memory>

#include <GraphicsDefs.h>
#include <Rect.h>

#include "ServerFont.h"

namespace BPrivate
{
namespace server
{

class CanvasImage
{
public:
	CanvasImage();
	~CanvasImage();
	CanvasImage(const CanvasImage& other);
	CanvasImage& operator=(const CanvasImage& other);

	bool IsValid() const;
	int32 Width() const;
	int32 Height() const;
	rgb_color PixelAt(int32 x, int32 y) const;

	struct Data;
	std::shared_ptr<Data> fData;
};

// How a drawing call combines with what is there.
struct PaintMode {
	drawing_mode mode = B_OP_COPY;
	source_alpha sourceAlpha = B_PIXEL_ALPHA;
	alpha_function alphaFunction = B_ALPHA_OVERLAY;
	rgb_color low = {255, 255, 255, 255}; // for B_OP_ERASE and patterns
	uint8 highAlpha = 255;                // the alpha of B_CONSTANT_ALPHA
	float penSize = 1.0f;
	BRect clip; // in canvas coordinates; invalid means none
};

class Canvas
{
public:
	Canvas();
	~Canvas();

	// Pixel size; keeps what fits of the old content.
	void Resize(int32 width, int32 height);
	int32 Width() const;
	int32 Height() const;

	// Sets every pixel to the colour, its alpha included.
	void Clear(rgb_color color);
	void FillRect(BRect rect, rgb_color color, const PaintMode& mode);
	void StrokeRect(BRect rect, rgb_color color, const PaintMode& mode);
	void StrokeLine(BPoint from, BPoint to, rgb_color color, const PaintMode& mode);
	void FillEllipse(BRect rect, rgb_color color, const PaintMode& mode);
	void StrokeEllipse(BRect rect, rgb_color color, const PaintMode& mode);
	// baseline is the left end of the text's base line; returns the advance.
	float DrawString(const char* string, int32 length, BPoint baseline, const FontSpec& font,
	                 rgb_color color, const PaintMode& mode);
	// bits: rows of bytesPerRow bytes in the color space (B_CMAP8 indexes the
	// system palette; its transparent index and B_TRANSPARENT_32_BIT are
	// transparent except in B_OP_COPY).
	void DrawBitmap(const void* bits, int32 bytesPerRow, color_space space, int32 width,
	                int32 height, BRect source, BRect dest, const PaintMode& mode);

	CanvasImage Snapshot() const;

private:
	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;

	struct Data;
	Data* fData;
};

} // namespace server
} // namespace BPrivate

#endif
