/*
 * Loads shared objects with dlopen and hands out small integer ids for them. load_add_on checks
 * the file, opens it and records the handle in sImages; the other calls look the id up there, and
 * unload_add_on removes it. One lock covers the map and the dl calls, so a handle cannot be closed
 * while a symbol is being looked up in it.
 */
#include <image.h>

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace
{

struct Image {
	void* handle;
	std::string path;
	dev_t device;
	ino_t node;
};

std::mutex sLock;
std::map<image_id, Image> sImages;
// Ids are not reused after an unload, so a stale id fails instead of reaching another image.
image_id sNextId = 1;

// Checked before dlopen so that a text file or a folder gives a clear status.
status_t check_image_file(const char* path, struct stat* st)
{
	if (stat(path, st) != 0)
		return errno == ENOENT || errno == ENOTDIR ? status_t(B_ENTRY_NOT_FOUND)
		                                           : status_t(B_BAD_VALUE);
	if (S_ISDIR(st->st_mode))
		return B_IS_A_DIRECTORY;
	if (!S_ISREG(st->st_mode))
		return B_NOT_AN_EXECUTABLE;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return errno == EACCES ? B_PERMISSION_DENIED : B_BAD_VALUE;
	unsigned char ident[EI_NIDENT + 2];
	ssize_t got = pread(fd, ident, sizeof(ident), 0);
	close(fd);
	// A file shorter than these 18 bytes is refused like one without the ELF magic.
	if (got < ssize_t(sizeof(ident)) || memcmp(ident, ELFMAG, SELFMAG) != 0)
		return B_NOT_AN_EXECUTABLE;
	return B_OK;
}

status_t status_for_dlerror(const char* message)
{
	if (message == NULL)
		return B_NOT_AN_EXECUTABLE;
	// dlopen reports its failures only as text, so the cause is recognised by glibc's wording;
	// unmatched text falls through to B_NOT_AN_EXECUTABLE.
	if (strstr(message, "undefined symbol") != NULL)
		return B_MISSING_SYMBOL;
	if (strstr(message, "cannot open shared object file") != NULL)
		return B_MISSING_LIBRARY;
	return B_NOT_AN_EXECUTABLE;
}

} // namespace

image_id load_add_on(const char* path)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	// dlopen searches the library path for a bare name; an add-on is a file.
	std::string file = path;
	if (strchr(path, '/') == NULL)
		file = "./" + file;
	struct stat st;
	status_t status = check_image_file(file.c_str(), &st);
	if (status != B_OK)
		return status;

	std::lock_guard<std::mutex> guard(sLock);
	dlerror();
	// RTLD_NOW resolves functions during the load, so a missing one fails here and not at its
	// first call. RTLD_LOCAL keeps the add-on's symbols from serving libraries loaded later.
	void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle == NULL)
		return status_for_dlerror(dlerror());
	image_id id = sNextId++;
	// Loading the same file twice gives two ids; dlopen counts references, so each needs its own
	// unload.
	sImages[id] = Image{handle, file, st.st_dev, st.st_ino};
	return id;
}

status_t unload_add_on(image_id image)
{
	std::lock_guard<std::mutex> guard(sLock);
	auto found = sImages.find(image);
	if (found == sImages.end())
		return B_BAD_IMAGE_ID;
	int result = dlclose(found->second.handle);
	// The id is dropped even when dlclose fails, so an unload cannot be retried.
	sImages.erase(found);
	return result == 0 ? B_OK : B_ERROR;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location)
{
	if (name == NULL || location == NULL)
		return B_BAD_VALUE;
	if (symbolType != B_SYMBOL_TYPE_DATA && symbolType != B_SYMBOL_TYPE_TEXT &&
	    symbolType != B_SYMBOL_TYPE_ANY)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sLock);
	auto found = sImages.find(image);
	if (found == sImages.end())
		return B_BAD_IMAGE_ID;
	// A symbol's address may validly be null, so dlerror decides; this call clears any older error
	// first.
	dlerror();
	void* address = dlsym(found->second.handle, name);
	if (dlerror() != NULL)
		return B_MISSING_SYMBOL;

	if (symbolType != B_SYMBOL_TYPE_ANY) {
		Dl_info info;
		const ElfW(Sym)* symbol = NULL;
		// dlsym gives no type, so the symbol table entry behind the address is fetched to read it.
		if (dladdr1(address, &info, (void**)&symbol, RTLD_DL_SYMENT) == 0 || symbol == NULL)
			return B_MISSING_SYMBOL;
		int kind = ELF64_ST_TYPE(symbol->st_info);
		bool isText = kind == STT_FUNC || kind == STT_GNU_IFUNC;
		bool isData = kind == STT_OBJECT || kind == STT_COMMON || kind == STT_TLS;
		if ((symbolType == B_SYMBOL_TYPE_TEXT && !isText) ||
		    (symbolType == B_SYMBOL_TYPE_DATA && !isData))
			return B_MISSING_SYMBOL;
	}
	*location = address;
	return B_OK;
}

status_t get_image_info(image_id image, image_info* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sLock);
	auto found = sImages.find(image);
	if (found == sImages.end())
		return B_BAD_IMAGE_ID;
	// Fields not set below, such as the sizes and routines, stay zero.
	memset(info, 0, sizeof(*info));
	info->id = image;
	info->type = B_ADD_ON_IMAGE;
	info->device = found->second.device;
	info->node = found->second.node;
	snprintf(info->name, sizeof(info->name), "%s", found->second.path.c_str());
	struct link_map* map = NULL;
	// l_addr is the offset at which the object was loaded; if the query fails, text stays null and
	// the call still succeeds.
	if (dlinfo(found->second.handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL)
		info->text = (void*)map->l_addr;
	return B_OK;
}
