// Add-on images: shared objects loaded at run time.
#ifndef _IMAGE_H
#define _IMAGE_H

#include <StorageDefs.h>
#include <SupportDefs.h>

typedef enum { B_APP_IMAGE = 1, B_LIBRARY_IMAGE, B_ADD_ON_IMAGE, B_SYSTEM_IMAGE } image_type;

#define B_SYMBOL_TYPE_DATA 0x1
#define B_SYMBOL_TYPE_TEXT 0x2
#define B_SYMBOL_TYPE_ANY 0x5

typedef struct {
	image_id id;
	image_type type;
	int32 sequence;
	int32 init_order;
	void* init_routine;
	void* term_routine;
	dev_t device;
	ino_t node;
	char name[B_PATH_NAME_LENGTH];
	void* text;
	void* data;
	int32 text_size;
	int32 data_size;
} image_info;

#ifdef __cplusplus
extern "C" {
#endif

// An id > 0, or: B_ENTRY_NOT_FOUND (missing), B_IS_A_DIRECTORY (folder),
// B_NOT_AN_EXECUTABLE (not a shared image), B_MISSING_LIBRARY or
// B_MISSING_SYMBOL (its dependencies do not resolve), B_BAD_VALUE.
image_id load_add_on(const char* path);
status_t unload_add_on(image_id image);
// B_MISSING_SYMBOL when the image has no such symbol of that type;
// B_BAD_IMAGE_ID for an id that is not loaded.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
status_t get_image_info(image_id image, image_info* info);

#ifdef __cplusplus
}
#endif

#endif
