// Build tool: writes the program's message resources and its language file.
//
//   MakeResMessages table <source> <table out> [<language file out>]
//       the table message ("_zLM" strings) as the built-in resource wants
//       it, and optionally a language file: one message whose "_LLM" field
//       holds that table
//   MakeResMessages types <out> <type>...
//       the message of supported file types ("types" strings)
//   MakeResMessages version <out> <short text> <long text>
//       the version record: five 32-bit numbers (all 0), then 64 and 256
//       bytes of text
//
// A table source holds one "<number> = <text>" line per message, numbers
// from 0 without gaps, and "<name> = <text>" lines for the program's named
// texts (a string field of that name beside "_zLM"); '#' at the start of a
// line begins a comment; "\n" in a text is a line break.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <Message.h>

namespace
{

std::string unescape(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '\\' && i + 1 < text.size()) {
			char next = text[++i];
			out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
		} else {
			out += text[i];
		}
	}
	return out;
}

typedef std::vector<std::pair<std::string, std::string>> NamedTexts;

bool read_table(const char* path, std::vector<std::string>* texts, NamedTexts* named)
{
	std::ifstream in(path);
	if (!in) {
		std::cerr << "MakeResMessages: cannot read " << path << "\n";
		return false;
	}
	std::string line;
	int lineNumber = 0;
	while (std::getline(in, line)) {
		lineNumber++;
		if (line.empty() || line[0] == '#')
			continue;
		size_t equals = line.find('=');
		if (equals == std::string::npos) {
			std::cerr << path << ":" << lineNumber << ": expected <number> = <text>\n";
			return false;
		}
		std::string key = line.substr(0, equals);
		while (!key.empty() && key.back() == ' ')
			key.pop_back();
		if (!key.empty() && !std::isdigit(static_cast<unsigned char>(key[0]))) {
			size_t start = equals + 1;
			if (start < line.size() && line[start] == ' ')
				start++;
			named->emplace_back(key, unescape(line.substr(start)));
			continue;
		}
		int number = std::atoi(key.c_str());
		if (number != int(texts->size())) {
			std::cerr << path << ":" << lineNumber << ": message " << texts->size()
			          << " expected here\n";
			return false;
		}
		size_t start = equals + 1;
		if (start < line.size() && line[start] == ' ')
			start++;
		texts->push_back(unescape(line.substr(start)));
	}
	return !texts->empty();
}

bool write_message(const BMessage& message, const char* path)
{
	ssize_t size = message.FlattenedSize();
	std::vector<char> buffer(size);
	if (message.Flatten(buffer.data(), size) != B_OK)
		return false;
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(buffer.data(), size);
	return bool(out);
}

int make_table(int argc, char** argv)
{
	if (argc < 4)
		return 2;
	std::vector<std::string> texts;
	NamedTexts named;
	if (!read_table(argv[2], &texts, &named))
		return 1;
	BMessage table('_LLM');
	for (const std::string& text : texts)
		table.AddString("_zLM", text.c_str());
	for (const auto& [name, text] : named)
		table.AddString(name.c_str(), text.c_str());
	if (!write_message(table, argv[3]))
		return 1;
	if (argc > 4) {
		BMessage file('_LLF');
		file.AddMessage("_LLM", &table);
		if (!write_message(file, argv[4]))
			return 1;
	}
	return 0;
}

int make_types(int argc, char** argv)
{
	if (argc < 4)
		return 2;
	BMessage types;
	for (int i = 3; i < argc; i++)
		types.AddString("types", argv[i]);
	return write_message(types, argv[2]) ? 0 : 1;
}

int make_version(int argc, char** argv)
{
	if (argc != 5)
		return 2;
	// Little-endian numbers, like the other resources.
	std::string record(5 * 4 + 64 + 256, '\0');
	std::strncpy(&record[20], argv[3], 63);
	std::strncpy(&record[20 + 64], argv[4], 255);
	std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
	out.write(record.data(), record.size());
	return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
	int status = 2;
	if (argc > 1 && std::strcmp(argv[1], "table") == 0)
		status = make_table(argc, argv);
	else if (argc > 1 && std::strcmp(argv[1], "types") == 0)
		status = make_types(argc, argv);
	else if (argc > 1 && std::strcmp(argv[1], "version") == 0)
		status = make_version(argc, argv);
	if (status == 2)
		std::cerr << "usage: MakeResMessages table|types|version ...\n";
	return status;
}
