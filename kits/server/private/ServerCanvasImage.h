// Server-only (includes Qt): what a CanvasImage holds.
#ifndef _SERVER_CANVAS_IMAGE_H
#define _SERVER_CANVAS_IMAGE_H

#include <QFont>
#include <QImage>

#include "ServerCanvas.h"

namespace BPrivate
{
namespace server
{

struct CanvasImage::Data {
	QImage image;
};

QFont ToQFont(const FontSpec& fontSpec);

} // namespace server
} // namespace BPrivate

#endif
