// rescomp: appends a resource block (layout in kits/storage/Resources.h) to
// a built executable or shared image, replacing any block already there.
//
//   rescomp <description file> <executable>
//
// The description holds one resource per line; '#' starts a comment:
//   resource <type> <id> "<name>" file "<path>"     bytes of a file (relative
//                                                    to the description)
//   resource <type> <id> "<name>" string "<text>"   the text and a NUL
//   resource <type> <id> "<name>" hex "<digits>"    bytes written in hex
// <type> is four characters in single quotes ('RAWT') or a number; quoted
// texts take \" \\ \n and \t.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ResourceFormat.h"

using namespace resource_format;

namespace
{

struct Resource {
	uint32_t type;
	int32_t id;
	std::string name;
	std::string data;
};

// Reads one line from left to right. Each reader skips leading blanks and leaves position just
// after what it took, so the calls must follow the order of the fields. The line is held by
// reference and must outlive the parser.
struct Parser {
	const std::string& line;
	size_t position = 0;
	std::string error;

	explicit Parser(const std::string& text) : line(text) {}

	void SkipSpace()
	{
		while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
			position++;
	}

	// A '#' starts a comment only where a new field could begin; one inside a quoted text has
	// already been consumed by Quoted.
	bool AtEnd()
	{
		SkipSpace();
		return position >= line.size() || line[position] == '#';
	}

	// Only a blank or the line's end stops a word, so a quote or '#' in the middle belongs to it.
	bool Word(std::string* out)
	{
		SkipSpace();
		size_t start = position;
		while (position < line.size() && line[position] != ' ' && line[position] != '\t')
			position++;
		*out = line.substr(start, position - start);
		return !out->empty();
	}

	bool Quoted(std::string* out)
	{
		SkipSpace();
		if (position >= line.size() || line[position] != '"')
			return Fail("expected a quoted text");
		out->clear();
		for (position++; position < line.size(); position++) {
			char c = line[position];
			if (c == '"') {
				position++;
				return true;
			}
			if (c == '\\') {
				if (++position >= line.size())
					break;
				char e = line[position];
				out->push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
			} else
				out->push_back(c);
		}
		return Fail("unterminated quoted text");
	}

	// Packs the first character into the high byte, so 'RAWT' gives 0x52415754. Without a leading
	// quote the field is read as a number.
	bool TypeCode(uint32_t* type)
	{
		SkipSpace();
		if (position < line.size() && line[position] == '\'') {
			// From the opening quote, the four characters lie at 1 to 4 and the closing quote must
			// be at 5.
			if (position + 5 >= line.size() || line[position + 5] != '\'')
				return Fail("a type in quotes has four characters");
			*type = 0;
			for (int i = 1; i <= 4; i++)
				*type = (*type << 8) | (unsigned char)line[position + i];
			position += 6;
			return true;
		}
		std::string word;
		if (!Word(&word))
			return Fail("expected a type");
		return Number(word, type);
	}

	// Base 0 accepts decimal, 0x hex and octal with a leading 0. The range spans both signed and
	// unsigned 32-bit values: -1 is stored as 4294967295, and the caller's cast to int32_t makes
	// it -1 again.
	bool Number(const std::string& word, uint32_t* value)
	{
		// strtoll sets errno only on failure, so an old value must be cleared first.
		errno = 0;
		char* end = NULL;
		long long number = strtoll(word.c_str(), &end, 0);
		if (errno != 0 || end == word.c_str() || *end != '\0' || number < INT32_MIN ||
		    number > UINT32_MAX)
			return Fail("bad number '" + word + "'");
		*value = uint32_t(number);
		return true;
	}

	// Returns false so that it can end a method or sit in a chain of conditions. The first message
	// is kept, as later failures may only follow from it.
	bool Fail(const std::string& message)
	{
		if (error.empty())
			error = message;
		return false;
	}
};

// An empty file counts as read and gives an empty string; only a failed open or a read error
// returns false.
bool read_file(const std::string& path, std::string* out)
{
	std::ifstream stream(path, std::ios::binary);
	if (!stream)
		return false;
	std::stringstream content;
	content << stream.rdbuf();
	*out = content.str();
	return !stream.bad();
}

// Blanks are dropped before pairing, so "0A ff" gives two bytes. The digits are checked first
// because stoi throws on text it cannot convert.
bool hex_bytes(const std::string& digits, std::string* out)
{
	std::string clean;
	for (char c : digits) {
		if (c == ' ')
			continue;
		if (!isxdigit((unsigned char)c))
			return false;
		clean.push_back(c);
	}
	if (clean.size() % 2 != 0)
		return false;
	for (size_t i = 0; i < clean.size(); i += 2)
		out->push_back(char(std::stoi(clean.substr(i, 2), NULL, 16)));
	return true;
}

bool parse_description(const std::string& path, std::vector<Resource>* resources)
{
	std::ifstream stream(path);
	if (!stream) {
		std::cerr << "rescomp: cannot read " << path << "\n";
		return false;
	}
	// Files named in the description are found from its own directory, not from where the tool
	// runs.
	std::string base = ".";
	size_t slash = path.rfind('/');
	if (slash != std::string::npos)
		base = path.substr(0, slash);

	std::string line;
	// The count goes up for blank and comment lines too, so errors name the real line.
	for (int number = 1; std::getline(stream, line); number++) {
		Parser parser(line);
		if (parser.AtEnd())
			continue;
		std::string keyword, kind, value;
		Resource resource;
		uint32_t id = 0;
		// The fields are consumed in order and the chain stops at the first failure. value first
		// holds the id's word and is then reused for the last quoted text.
		bool ok = parser.Word(&keyword) &&
		          (keyword == "resource" || parser.Fail("expected 'resource'")) &&
		          parser.TypeCode(&resource.type) && parser.Word(&value) &&
		          parser.Number(value, &id) && parser.Quoted(&resource.name) &&
		          parser.Word(&kind) && parser.Quoted(&value);
		resource.id = int32_t(id);
		if (ok) {
			if (kind == "file") {
				std::string file = value[0] == '/' ? value : base + "/" + value;
				if (!read_file(file, &resource.data))
					ok = parser.Fail("cannot read " + file);
			} else if (kind == "string") {
				resource.data = value;
				resource.data.push_back('\0');
			} else if (kind == "hex") {
				if (!hex_bytes(value, &resource.data))
					ok = parser.Fail("bad hex digits");
			} else
				ok = parser.Fail("unknown kind '" + kind + "'");
		}
		if (ok && !parser.AtEnd())
			ok = parser.Fail("unexpected text at the end");
		// The name is stored with both a length and a closing NUL; a NUL inside would make the two
		// disagree.
		if (ok && resource.name.find('\0') != std::string::npos)
			ok = parser.Fail("a name cannot hold a NUL");
		// Type and id together are the key; two resources may share a name.
		for (const Resource& other : *resources) {
			if (ok && other.type == resource.type && other.id == resource.id)
				ok = parser.Fail("type and id used twice");
		}
		if (!ok) {
			std::cerr << path << ":" << number << ": " << parser.error << "\n";
			return false;
		}
		resources->push_back(resource);
	}
	return true;
}

// Lays out all data and names, then the table of entries, then the footer. Offsets count from the
// start of the block. With 4 data bytes and the name "x", the data is at 0, the name at 4 and the
// next resource at 6. When ok comes back false the block must not be used.
std::string build_block(const std::vector<Resource>& resources, bool* ok)
{
	std::string data;
	std::string table;
	*ok = true;
	for (const Resource& resource : resources) {
		uint8_t entry[kEntrySize];
		size_t dataOffset = data.size();
		data += resource.data;
		size_t nameOffset = data.size();
		data += resource.name;
		data.push_back('\0');
		// Offsets and sizes are stored in 32 bits, so data beyond that would be cut in the
		// entries.
		if (data.size() > UINT32_MAX)
			*ok = false;
		Put32(entry, resource.type);
		Put32(entry + 4, uint32_t(resource.id));
		Put32(entry + 8, uint32_t(dataOffset));
		Put32(entry + 12, uint32_t(resource.data.size()));
		Put32(entry + 16, uint32_t(nameOffset));
		Put32(entry + 20, uint32_t(resource.name.size()));
		table.append((const char*)entry, kEntrySize);
	}
	std::string block = data + table;
	uint8_t footer[kFooterSize];
	memcpy(footer, kMagic, sizeof(kMagic));
	// The size includes the footer itself, because main cuts that many bytes off the file's end to
	// drop an old block.
	Put64(footer + 8, block.size() + kFooterSize);
	Put32(footer + 16, uint32_t(resources.size()));
	// The checksum covers the data and the table, but not the footer that holds it.
	Put32(footer + 20, Crc32((const uint8_t*)block.data(), block.size()));
	block.append((const char*)footer, kFooterSize);
	if (block.size() > kMaxBlockSize)
		*ok = false;
	return block;
}

} // namespace

// The description is parsed and the block built before the target is touched, so a bad description
// changes nothing. Exits with 2 for wrong usage and 1 for any other failure.
int main(int argc, char** argv)
{
	if (argc != 3) {
		std::cerr << "usage: rescomp <description file> <executable>\n";
		return 2;
	}
	std::vector<Resource> resources;
	if (!parse_description(argv[1], &resources))
		return 1;
	bool ok;
	std::string block = build_block(resources, &ok);
	if (!ok) {
		std::cerr << "rescomp: the resources are too large\n";
		return 1;
	}

	std::string target = argv[2];
	std::string image;
	struct stat st;
	if (stat(target.c_str(), &st) != 0 || !read_file(target, &image)) {
		std::cerr << "rescomp: cannot read " << target << "\n";
		return 1;
	}
	// Drop a block from an earlier run so links that reuse the file stay clean.
	if (image.size() >= kFooterSize) {
		Footer footer;
		// The upper bound keeps the subtraction below from wrapping. A 10000 byte file with a 300
		// byte block shrinks to 9700 before the new block is added.
		if (ReadFooter((const uint8_t*)image.data() + image.size() - kFooterSize, &footer) &&
		    footer.blockSize >= kFooterSize && footer.blockSize <= image.size())
			image.resize(image.size() - footer.blockSize);
	}
	// The block has to be the last thing in the file, since its footer is looked for at the very
	// end.
	image += block;

	// A failure or a crash leaves the target whole; a linked target stays a link.
	BPrivate::AtomicFile output;
	status_t status = output.SetTo(AT_FDCWD, target.c_str());
	if (status == B_OK)
		status = output.Write(image.data(), image.size());
	// Commit runs only after the whole image was written without error.
	if (status == B_OK)
		status = output.Commit();
	if (status != B_OK) {
		std::cerr << "rescomp: cannot replace " << target << ": " << strerror(errno) << "\n";
		return 1;
	}
	return 0;
}
