// Painting a drawn view into its image, on the window's thread.
#include "ServerCanvas.h"

#include <QPainter>

#include <GraphicsDefs.h>

#include "ServerCanvasImage.h"

namespace BPrivate
{
namespace server
{

namespace
{

// Paints shapes, text and bitmaps into a QImage held by Canvas, and hands out copies of it as
// CanvasImage. Shape and text calls open a painter on the image, let prepare() set the clip and
// composition mode, and draw with the colour it returns; DrawBitmap converts its pixels first and
// sets the painter up itself. Until Resize gives the canvas a positive width and height there is
// no image, and drawing calls leave without painting.
QColor to_qcolor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue, color.alpha);
}

// Platform rectangles include their right and bottom edges.
QRectF fill_rect(BRect rect)
{
	// BRect(0, 0, 9, 9) has a Width() of 9 but covers 10 pixels, hence the + 1.
	return QRectF(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1);
}

// Sets up the painter for the mode; returns the colour to paint with.
QColor prepare(QPainter& painter, rgb_color color, const PaintMode& mode)
{
	if (mode.clip.IsValid())
		painter.setClipRect(fill_rect(mode.clip));
	QColor result = to_qcolor(color);
	// A mode without a case here keeps the colour's own alpha and the painter's default
	// source-over.
	switch (mode.mode) {
	case B_OP_COPY:
	case B_OP_OVER:
	case B_OP_SELECT:
		result.setAlpha(255);
		painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
		break;
	case B_OP_ERASE:
		// Erasing paints with the low colour; the colour passed by the caller is ignored.
		result = to_qcolor(mode.low);
		result.setAlpha(255);
		painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
		break;
	case B_OP_INVERT:
		// XOR with white flips the colour bits, so a channel of 48 becomes 207 and a second pass
		// restores it.
		result = Qt::white;
		painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
		break;
	case B_OP_ADD:
		result.setAlpha(255);
		painter.setCompositionMode(QPainter::CompositionMode_Plus);
		break;
	case B_OP_SUBTRACT:
		result.setAlpha(255);
		painter.setCompositionMode(QPainter::CompositionMode_Difference);
		break;
	case B_OP_BLEND:
		// 128 of 255 mixes the colour and the old pixel about half and half.
		result.setAlpha(128);
		painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
		break;
	case B_OP_MIN:
		result.setAlpha(255);
		painter.setCompositionMode(QPainter::CompositionMode_Darken);
		break;
	case B_OP_MAX:
		result.setAlpha(255);
		painter.setCompositionMode(QPainter::CompositionMode_Lighten);
		break;
	case B_OP_ALPHA:
		// With any other source alpha the colour keeps the alpha it came with.
		if (mode.sourceAlpha == B_CONSTANT_ALPHA)
			result.setAlpha(mode.highAlpha);
		painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
		break;
	}
	return result;
}

QPen pen(const QColor& color, const PaintMode& mode)
{
	QPen result(color);
	// Width 0 is Qt's cosmetic pen, which stays one pixel wide.
	result.setWidthF(mode.penSize <= 1.0f ? 0.0 : mode.penSize);
	result.setCapStyle(Qt::SquareCap);
	result.setJoinStyle(Qt::MiterJoin);
	return result;
}

// A copy of the bitmap as ARGB32 with the alpha that the mode asks for.
QImage convert_bitmap(const void* bits, int32 bytesPerRow, color_space space, int32 width,
                      int32 height, const PaintMode& mode)
{
	QImage image(width, height, QImage::Format_ARGB32);
	const color_map* palette = system_colors();
	const rgb_color magic = B_TRANSPARENT_32_BIT;
	bool opaque = mode.mode == B_OP_COPY;
	bool keepAlpha = mode.mode == B_OP_ALPHA && mode.sourceAlpha == B_PIXEL_ALPHA;
	for (int32 y = 0; y < height; y++) {
		// The cast makes the row offset a size_t product, which can't overflow int32 in a tall
		// bitmap.
		const uint8* row = static_cast<const uint8*>(bits) + size_t(y) * bytesPerRow;
		QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
		for (int32 x = 0; x < width; x++) {
			uint8 r = 0, g = 0, b = 0, a = 255;
			bool transparent = false;
			switch (space) {
			case B_CMAP8: {
				uint8 index = row[x];
				rgb_color c = palette->color_list[index];
				r = c.red;
				g = c.green;
				b = c.blue;
				transparent = index == B_TRANSPARENT_MAGIC_CMAP8;
				break;
			}
			case B_GRAY8:
				r = g = b = row[x];
				break;
			case B_RGB24:
				b = row[x * 3];
				g = row[x * 3 + 1];
				r = row[x * 3 + 2];
				break;
			case B_RGB32:
			case B_RGBA32:
			default:
				// Bytes lie in the order blue, green, red, alpha. A space not listed above is also
				// read this way, so its rows need 4 bytes per pixel.
				b = row[x * 4];
				g = row[x * 4 + 1];
				r = row[x * 4 + 2];
				if (space == B_RGBA32)
					a = row[x * 4 + 3];
				transparent = r == magic.red && g == magic.green && b == magic.blue;
				break;
			}
			// The order of these tests matters: copying wins over the transparent colour, which
			// wins over a pixel's own alpha. In the remaining modes alpha becomes all or nothing,
			// so a B_RGBA32 pixel with alpha 0 stays clear and one with alpha 40 turns opaque.
			if (opaque)
				a = 255;
			else if (transparent)
				a = 0;
			else if (!keepAlpha)
				a = (space == B_RGBA32 && a == 0) ? 0 : 255;
			out[x] = qRgba(r, g, b, a);
		}
	}
	return image;
}

} // namespace

// #pragma mark - CanvasImage

CanvasImage::CanvasImage() {}
CanvasImage::~CanvasImage() {}
CanvasImage::CanvasImage(const CanvasImage& other) : fData(other.fData) {}

CanvasImage& CanvasImage::operator=(const CanvasImage& other)
{
	// Only the pointer is copied; both objects then share one Data.
	fData = other.fData;
	return *this;
}

bool CanvasImage::IsValid() const
{
	// False in two cases: a default-made object has no Data, and a snapshot of an empty canvas has
	// Data with a null image.
	return fData != nullptr && !fData->image.isNull();
}

int32 CanvasImage::Width() const
{
	return IsValid() ? fData->image.width() : 0;
}

int32 CanvasImage::Height() const
{
	return IsValid() ? fData->image.height() : 0;
}

rgb_color CanvasImage::PixelAt(int32 x, int32 y) const
{
	// Transparent black is the answer for an invalid image or a point outside it.
	rgb_color color = {0, 0, 0, 0};
	if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height())
		return color;
	QColor pixel = fData->image.pixelColor(x, y);
	color.set_to(pixel.red(), pixel.green(), pixel.blue(), pixel.alpha());
	return color;
}

// #pragma mark - Canvas

struct Canvas::Data {
	QImage image;
};

// Canvas owns this Data alone and deletes it in the destructor; its image starts null.
Canvas::Canvas() : fData(new Data) {}

Canvas::~Canvas()
{
	delete fData;
}

void Canvas::Resize(int32 width, int32 height)
{
	width = qMax(0, width);
	height = qMax(0, height);
	// An unchanged size keeps the image and its content as they are.
	if (width == fData->image.width() && height == fData->image.height())
		return;
	QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
	// A new QImage holds undefined pixels, so the area the old content doesn't reach must be
	// cleared.
	image.fill(Qt::transparent);
	if (!fData->image.isNull() && width > 0 && height > 0) {
		QPainter painter(&image);
		// Source mode copies old pixels with their alpha instead of blending them. The copy sits
		// at the top left, so shrinking cuts off the right and bottom.
		painter.setCompositionMode(QPainter::CompositionMode_Source);
		painter.drawImage(0, 0, fData->image);
	}
	fData->image = image;
}

int32 Canvas::Width() const
{
	return fData->image.width();
}

int32 Canvas::Height() const
{
	return fData->image.height();
}

void Canvas::Clear(rgb_color color)
{
	if (!fData->image.isNull())
		fData->image.fill(to_qcolor(color));
}

void Canvas::FillRect(BRect rect, rgb_color color, const PaintMode& mode)
{
	if (fData->image.isNull() || !rect.IsValid())
		return;
	QPainter painter(&fData->image);
	QColor qcolor = prepare(painter, color, mode);
	painter.fillRect(fill_rect(rect), qcolor);
}

void Canvas::StrokeRect(BRect rect, rgb_color color, const PaintMode& mode)
{
	if (fData->image.isNull() || !rect.IsValid())
		return;
	QPainter painter(&fData->image);
	QColor qcolor = prepare(painter, color, mode);
	if (mode.penSize <= 1.0f) {
		// One pixel wide edges, inside the rectangle.
		QRectF r = fill_rect(rect);
		// For BRect(0, 0, 9, 9) the bottom edge fills row 9 and the right edge column 9, so
		// nothing falls outside the rectangle.
		painter.fillRect(QRectF(r.left(), r.top(), r.width(), 1), qcolor);
		painter.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), qcolor);
		painter.fillRect(QRectF(r.left(), r.top(), 1, r.height()), qcolor);
		painter.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), qcolor);
		return;
	}
	// A wider pen is centred on the outline, so a pen of 4 reaches 2 units to either side.
	painter.setPen(pen(qcolor, mode));
	painter.drawRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
}

void Canvas::StrokeLine(BPoint from, BPoint to, rgb_color color, const PaintMode& mode)
{
	if (fData->image.isNull())
		return;
	QPainter painter(&fData->image);
	QColor qcolor = prepare(painter, color, mode);
	painter.setPen(pen(qcolor, mode));
	painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
	// Equal end points also get a point, so that a line of no length leaves a dot.
	if (from.x == to.x && from.y == to.y)
		painter.drawPoint(QPointF(from.x, from.y));
}

void Canvas::FillEllipse(BRect rect, rgb_color color, const PaintMode& mode)
{
	if (fData->image.isNull() || !rect.IsValid())
		return;
	QPainter painter(&fData->image);
	QColor qcolor = prepare(painter, color, mode);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(Qt::NoPen);
	painter.setBrush(qcolor);
	painter.drawEllipse(fill_rect(rect));
}

void Canvas::StrokeEllipse(BRect rect, rgb_color color, const PaintMode& mode)
{
	if (fData->image.isNull() || !rect.IsValid())
		return;
	QPainter painter(&fData->image);
	QColor qcolor = prepare(painter, color, mode);
	painter.setRenderHint(QPainter::Antialiasing);
	QPen p = pen(qcolor, mode);
	// Antialiased outlines get a real width of at least 1 in place of the cosmetic pen.
	p.setWidthF(qMax(1.0f, mode.penSize));
	painter.setPen(p);
	// The half-pixel shift puts the outline on pixel centres: for 0 to 9 it runs from 0.5 to 9.5,
	// and a stroke of 1 covers 0 to 10, as FillEllipse does.
	painter.drawEllipse(QRectF(rect.left + 0.5, rect.top + 0.5, rect.Width(), rect.Height()));
}

float Canvas::DrawString(const char* string, int32 length, BPoint baseline, const FontSpec& font,
                         rgb_color color, const PaintMode& mode)
{
	if (string == nullptr || length <= 0)
		return 0.0f;
	// length counts UTF-8 bytes, not characters.
	QString text = QString::fromUtf8(string, length);
	QFont qfont = ToQFont(font);
	// Measured before the image check, so the caller gets the same advance when there is nothing
	// to paint on.
	float advance = StringWidth(font, string, length);
	if (fData->image.isNull())
		return advance;
	QPainter painter(&fData->image);
	QColor qcolor = prepare(painter, color, mode);
	painter.setRenderHint(QPainter::TextAntialiasing);
	painter.setFont(qfont);
	painter.setPen(qcolor);
	painter.drawText(QPointF(baseline.x, baseline.y), text);
	return advance;
}

void Canvas::DrawBitmap(const void* bits, int32 bytesPerRow, color_space space, int32 width,
                        int32 height, BRect source, BRect dest, const PaintMode& mode)
{
	if (fData->image.isNull() || bits == nullptr || width <= 0 || height <= 0 ||
	    !source.IsValid() || !dest.IsValid())
		return;
	// The whole bitmap is converted, even if source takes only a small part of it.
	QImage image = convert_bitmap(bits, bytesPerRow, space, width, height, mode);
	QPainter painter(&fData->image);
	if (mode.clip.IsValid())
		painter.setClipRect(fill_rect(mode.clip));
	// Copying replaces the destination's pixels; the other modes rely on the alpha set during
	// conversion.
	painter.setCompositionMode(mode.mode == B_OP_COPY ? QPainter::CompositionMode_Source
	                                                  : QPainter::CompositionMode_SourceOver);
	if (mode.mode == B_OP_ALPHA && mode.sourceAlpha == B_CONSTANT_ALPHA)
		painter.setOpacity(mode.highAlpha / 255.0);
	// The source part is scaled when dest has another size.
	painter.drawImage(fill_rect(dest), image, fill_rect(source));
}

CanvasImage Canvas::Snapshot() const
{
	CanvasImage result;
	result.fData = std::make_shared<CanvasImage::Data>();
	// QImage shares its pixels until one side is written to, so this is cheap, and later painting
	// on the canvas leaves the snapshot unchanged.
	result.fData->image = fData->image;
	return result;
}

} // namespace server
} // namespace BPrivate
