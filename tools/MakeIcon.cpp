// Build tool: renders the icon design (data/icons) at a given size.
//
//   MakeIcon cmap8 <design> <size> <out>   indices of the system palette,
//                                          255 transparent, a row at a time
//   MakeIcon png <design> <size> <out>     RGBA PNG, for the desktop's icons
//
// The design draws, in order, filled shapes on a 32 by 32 canvas; '#' begins
// a comment:
//   rect   <rrggbb> x0 y0 x1 y1
//   circle <rrggbb> cx cy r
//   poly   <rrggbb> x y x y x y ...
// Every pixel takes 8 by 8 samples; a pixel mostly uncovered is transparent.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Color {
	int r, g, b;
};

// Contains indexes values with no bounds check of its own; it relies on read_design having
// accepted only the right count for each kind.
struct Shape {
	std::string kind;
	Color color;
	std::vector<double> values;

	bool Contains(double x, double y) const
	{
		// The right and bottom edges are left out, so two rects sharing an edge never both claim a
		// sample on it.
		if (kind == "rect")
			return x >= values[0] && x < values[2] && y >= values[1] && y < values[3];
		if (kind == "circle") {
			double dx = x - values[0], dy = y - values[1];
			return dx * dx + dy * dy <= values[2] * values[2];
		}
		// Even-odd rule over the polygon's edges.
		bool inside = false;
		size_t count = values.size() / 2;
		// j starts at the last point, so the closing edge is tested too and a design need not
		// repeat its first point.
		for (size_t i = 0, j = count - 1; i < count; j = i++) {
			double xi = values[2 * i], yi = values[2 * i + 1];
			double xj = values[2 * j], yj = values[2 * j + 1];
			// The first test skips edges that do not cross the sample's row, horizontal ones
			// included, so the division never sees yj equal to yi. It also counts a corner lying
			// exactly on the row consistently for both its edges.
			if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
				inside = !inside;
		}
		return inside;
	}
};

// Appends the shapes in file order, which render relies on for overlaps. Fails on the first bad
// line, and also when the design holds no shape at all.
bool read_design(const char* path, std::vector<Shape>* shapes)
{
	std::ifstream in(path);
	if (!in) {
		std::cerr << "MakeIcon: cannot read " << path << "\n";
		return false;
	}
	std::string line;
	int lineNumber = 0;
	while (std::getline(in, line)) {
		lineNumber++;
		size_t hash = line.find('#');
		if (hash != std::string::npos)
			line.erase(hash);
		std::istringstream words(line);
		Shape shape;
		std::string hex;
		if (!(words >> shape.kind))
			continue;
		unsigned value = 0;
		if (!(words >> hex) || hex.size() != 6 || std::sscanf(hex.c_str(), "%x", &value) != 1) {
			std::cerr << path << ":" << lineNumber << ": expected a colour rrggbb\n";
			return false;
		}
		// For "ff8000" the shifts give 255, 128 and 0.
		shape.color = {int(value >> 16) & 255, int(value >> 8) & 255, int(value) & 255};
		double number;
		while (words >> number)
			shape.values.push_back(number);
		// A poly needs three points or more and an even count, since Contains reads the values as
		// pairs.
		bool ok =
		    (shape.kind == "rect" && shape.values.size() == 4) ||
		    (shape.kind == "circle" && shape.values.size() == 3) ||
		    (shape.kind == "poly" && shape.values.size() >= 6 && shape.values.size() % 2 == 0);
		if (!ok) {
			std::cerr << path << ":" << lineNumber << ": bad shape\n";
			return false;
		}
		shapes->push_back(shape);
	}
	return !shapes->empty();
}

// RGBA, alpha either 0 or 255.
std::vector<uint8_t> render(const std::vector<Shape>& shapes, int size)
{
	const int samples = 8;
	std::vector<uint8_t> pixels(size_t(size) * size * 4, 0);
	// Canvas units per pixel: at size 16 it is 2, so the first sample of pixel 0 lies at (0 + 0.5
	// / 8) * 2 = 0.125.
	double scale = 32.0 / size;
	for (int py = 0; py < size; py++) {
		for (int px = 0; px < size; px++) {
			int covered = 0, r = 0, g = 0, b = 0;
			for (int sy = 0; sy < samples; sy++) {
				for (int sx = 0; sx < samples; sx++) {
					double x = (px + (sx + 0.5) / samples) * scale;
					double y = (py + (sy + 0.5) / samples) * scale;
					const Shape* top = nullptr;
					// The loop runs to the end instead of stopping at the first hit, so the last
					// shape drawn over a sample gives its colour.
					for (const Shape& shape : shapes) {
						if (shape.Contains(x, y))
							top = &shape;
					}
					if (top == nullptr)
						continue;
					// Only covered samples enter the sums and the count, so the empty part of an
					// edge pixel does not darken its colour.
					covered++;
					r += top->color.r;
					g += top->color.g;
					b += top->color.b;
				}
			}
			uint8_t* p = &pixels[(size_t(py) * size + px) * 4];
			// Of 64 samples, 32 keep the pixel and 31 leave it at the zeros it was allocated with.
			// The test also keeps covered above 0 for the divisions below.
			if (covered * 2 < samples * samples)
				continue;
			p[0] = uint8_t(r / covered);
			p[1] = uint8_t(g / covered);
			p[2] = uint8_t(b / covered);
			p[3] = 255;
		}
	}
	return pixels;
}

// The system palette: a 6x6x6 cube, then 32 greys; the interface colours
// after them are left out so that icons keep to plain colours.
int palette_index(int r, int g, int b)
{
	static const int kLevels[6] = {0, 51, 102, 153, 204, 255};
	int best = 0, bestDistance = 1 << 30;
	auto consider = [&](int index, int pr, int pg, int pb) {
		int dr = pr - r, dg = pg - g, db = pb - b;
		// Green differences weigh most and blue ones least, roughly as the eye sees them.
		int distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
		// A tie keeps the lower index, so white gives 215 from the cube and not 247 from the
		// greys.
		if (distance < bestDistance) {
			bestDistance = distance;
			best = index;
		}
	};
	// The index is 36 * red + 6 * green + blue in levels: 255, 153, 0 gives 5 * 36 + 3 * 6 + 0 =
	// 198.
	for (int i = 0; i < 216; i++)
		consider(i, kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
	for (int i = 0; i < 32; i++)
		consider(216 + i, i * 255 / 31, i * 255 / 31, i * 255 / 31);
	// At most 247, so no colour collides with the 255 that main writes for a transparent pixel.
	return best;
}

// The CRC-32 that PNG uses, worked out bit by bit. It is inverted on entry and exit, so passing an
// earlier result as crc continues it over more data.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
	crc = ~crc;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
	}
	return ~crc;
}

// High byte first, the order PNG fields and the zlib checksum need.
void put32(std::string* out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out->push_back(char(value >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data.
void chunk(std::string* png, const char* type, const std::string& data)
{
	put32(png, uint32_t(data.size()));
	std::string body = std::string(type, 4) + data;
	png->append(body);
	put32(png, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// Stored (uncompressed) deflate blocks: small icons need no compressor.
std::string png_file(const std::vector<uint8_t>& pixels, int size)
{
	std::string raw;
	for (int y = 0; y < size; y++) {
		// Each PNG row starts with its filter type; 0 means the bytes stand unfiltered.
		raw.push_back(0);
		raw.append(reinterpret_cast<const char*>(&pixels[size_t(y) * size * 4]), size_t(size) * 4);
	}
	std::string z = "\x78\x01";
	for (size_t pos = 0; pos < raw.size() || pos == 0;) {
		// A stored block gives its length in 16 bits, so longer data is split: at size 1024 the
		// 4195328 raw bytes take 65 blocks.
		size_t length = std::min<size_t>(65535, raw.size() - pos);
		bool last = pos + length >= raw.size();
		// Bit 0 marks the final block, and the zero type bits say stored. The length follows, then
		// its complement, both low byte first.
		z.push_back(last ? 1 : 0);
		z.push_back(char(length & 255));
		z.push_back(char(length >> 8));
		z.push_back(char(~length & 255));
		z.push_back(char((~length >> 8) & 255));
		z.append(raw, pos, length);
		pos += length;
		if (last)
			break;
	}
	// Adler-32 over the raw rows, not over the block headers, as a zlib stream must end with.
	uint32_t a = 1, b = 0;
	for (unsigned char c : raw) {
		a = (a + c) % 65521;
		b = (b + a) % 65521;
	}
	put32(&z, (b << 16) | a);
	std::string header;
	put32(&header, uint32_t(size));
	put32(&header, uint32_t(size));
	// The explicit length keeps the zero bytes, which would otherwise end the string: 8 bits a
	// channel, RGBA, then default compression, filter and no interlace.
	header += std::string("\x08\x06\x00\x00\x00", 5);
	std::string png = "\x89PNG\r\n\x1a\n";
	chunk(&png, "IHDR", header);
	chunk(&png, "IDAT", z);
	chunk(&png, "IEND", "");
	return png;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 5) {
		std::cerr << "usage: MakeIcon cmap8|png <design> <size> <out>\n";
		return 2;
	}
	std::string mode = argv[1];
	int size = std::atoi(argv[3]);
	std::vector<Shape> shapes;
	// The size is checked before render divides by it; text that is no number becomes 0 in atoi
	// and is refused here too.
	if ((mode != "cmap8" && mode != "png") || size < 8 || size > 1024 ||
	    !read_design(argv[2], &shapes))
		return 1;
	std::vector<uint8_t> pixels = render(shapes, size);
	std::string out;
	if (mode == "png") {
		out = png_file(pixels, size);
	} else {
		for (size_t i = 0; i < pixels.size(); i += 4)
			out.push_back(pixels[i + 3] == 0
			                  ? char(255)
			                  : char(palette_index(pixels[i], pixels[i + 1], pixels[i + 2])));
	}
	std::ofstream file(argv[4], std::ios::binary | std::ios::trunc);
	file.write(out.data(), out.size());
	return file ? 0 : 1;
}
