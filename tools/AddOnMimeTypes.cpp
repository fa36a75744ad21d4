// Lists the MIME types the given add-on images read, from their own InputFormats, so
// the desktop entry and the metainfo offer exactly what the installed add-ons open.
// Usage: va_addon_mimetypes OUTPUT ADDON...  (one type a line, sorted, no repeats)
#include <TNorpaArchiver.h>
#include <image.h>

#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

namespace
{

typedef BTranslator* (*make_nth_translator_func)(int32 n, image_id you, uint32 flags, ...);

// A catch-all type would make the program the handler of every unknown file.
bool IsCatchAll(const std::string& type)
{
	return type == "application/octet-stream" || type.empty();
}

int AddTypesOf(const char* path, std::set<std::string>* types)
{
	image_id image = load_add_on(path);
	if (image < 0) {
		fprintf(stderr, "%s: cannot load (%d)\n", path, int(image));
		return 1;
	}
	void* symbol = nullptr;
	if (get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK) {
		fprintf(stderr, "%s: no make_nth_translator\n", path);
		return 1;
	}
	BTranslator* translator = ((make_nth_translator_func)symbol)(0, image, 0);
	TNorpaArchiver* archiver = dynamic_cast<TNorpaArchiver*>(translator);
	if (archiver == nullptr) {
		fprintf(stderr, "%s: hands out no archiver\n", path);
		if (translator != nullptr)
			translator->Release();
		return 1;
	}
	int32 count = 0;
	const translation_format* formats = archiver->InputFormats(&count);
	for (int32 i = 0; formats != nullptr && i < count; i++) {
		std::string type(formats[i].MIME, strnlen(formats[i].MIME, sizeof(formats[i].MIME)));
		if (!IsCatchAll(type))
			types->insert(type);
	}
	archiver->Release();
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: %s OUTPUT ADDON...\n", argv[0]);
		return 2;
	}
	std::set<std::string> types;
	for (int i = 2; i < argc; i++)
		if (AddTypesOf(argv[i], &types) != 0)
			return 1;
	if (types.empty()) {
		fprintf(stderr, "the add-ons read no MIME type\n");
		return 1;
	}
	FILE* out = fopen(argv[1], "w");
	if (out == nullptr) {
		perror(argv[1]);
		return 1;
	}
	for (const std::string& type : types)
		fprintf(out, "%s\n", type.c_str());
	return fclose(out) == 0 ? 0 : 1;
}
