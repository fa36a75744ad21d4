// Font metrics on the calling thread. Qt's font database is safe to use from
// any thread once the application object exists.
#include "ServerFont.h"

#include <algorithm>
#include <mutex>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <Font.h>
#include <Utf8.h>

#include "ServerCanvasImage.h"

namespace BPrivate
{
namespace server
{

std::string FoldCase(const char* string)
{
	return QString::fromUtf8(string).toCaseFolded().toStdString();
}

int32 CountCharacters(const char* string, int32 length)
{
	// A negative length counts as zero; cast straight to size_t, -1 would become a huge byte
	// count.
	return BPrivate::utf8_count_chars(string, size_t(std::max<int32>(length, 0)));
}

namespace
{

// Before the display starts there are no fonts; a rough estimate keeps
// layout code going.
bool have_fonts()
{
	return QGuiApplication::instance() != nullptr;
}

} // namespace

std::string DefaultFamily(bool fixed)
{
	// The lock covers the lookup as well as the two names, because any thread may be the first to
	// ask.
	static std::mutex sLock;
	static std::string sPlain, sFixed;
	std::lock_guard<std::mutex> guard(sLock);
	// The fallback names are returned without being kept, so a call made too early does not stop
	// the real lookup later.
	if (!have_fonts())
		return fixed ? "Noto Sans Mono" : "Noto Sans";
	// An empty sPlain stands for both names not being looked up yet; they are filled together.
	if (sPlain.empty()) {
		sPlain = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
		sFixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
	}
	return fixed ? sFixed : sPlain;
}

QFont ToQFont(const FontSpec& fontSpec)
{
	QFont font(
	    QString::fromStdString(fontSpec.family.empty() ? DefaultFamily(fontSpec.fixed) : fontSpec.family));
	// Qt takes only pixel sizes above zero: 12.5 rounds to 13, while 0.3 rounds to 0 and is raised
	// to 1.
	font.setPixelSize(qMax(1, qRound(fontSpec.size)));
	QString style = QString::fromStdString(fontSpec.style);
	// The face bits and the style name add up: a style of "Bold Oblique" gives bold and italic
	// even with face 0.
	bool bold = (fontSpec.face & B_BOLD_FACE) != 0 || style.contains("Bold", Qt::CaseInsensitive);
	bool italic = (fontSpec.face & B_ITALIC_FACE) != 0 ||
	              style.contains("Italic", Qt::CaseInsensitive) ||
	              style.contains("Oblique", Qt::CaseInsensitive);
	font.setBold(bold);
	font.setItalic(italic);
	font.setUnderline((fontSpec.face & B_UNDERSCORE_FACE) != 0);
	font.setStrikeOut((fontSpec.face & B_STRIKEOUT_FACE) != 0);
	if (fontSpec.fixed)
		font.setStyleHint(QFont::Monospace);
	return font;
}

float StringWidth(const FontSpec& font, const char* string, int32 length)
{
	if (string == nullptr || length <= 0)
		return 0.0f;
	// Counts characters, not bytes: ten characters at size 12 are estimated as 72 pixels.
	if (!have_fonts())
		return CountCharacters(string, length) * font.size * 0.6f;
	QFontMetricsF metrics(ToQFont(font));
	return float(metrics.horizontalAdvance(QString::fromUtf8(string, length)));
}

void GetHeight(const FontSpec& font, float* ascent, float* descent, float* leading)
{
	// The estimate for a time without fonts, 9.6 up and 2.4 down at size 12, replaced below by
	// real metrics. Callers may pass null for a value they do not need.
	float a = font.size * 0.8f, d = font.size * 0.2f, l = 0.0f;
	if (have_fonts()) {
		QFontMetricsF metrics(ToQFont(font));
		a = float(metrics.ascent());
		d = float(metrics.descent());
		l = float(metrics.leading());
	}
	if (ascent != nullptr)
		*ascent = a;
	if (descent != nullptr)
		*descent = d;
	if (leading != nullptr)
		*leading = l;
}

void GetFamilies(std::vector<std::string>* families)
{
	// Cleared before the check, so the caller never keeps old names when there are no fonts yet.
	families->clear();
	if (!have_fonts())
		return;
	for (const QString& family : QFontDatabase::families())
		families->push_back(family.toStdString());
}

} // namespace server
} // namespace BPrivate
