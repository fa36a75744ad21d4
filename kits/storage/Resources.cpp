/*
 * Reads the resource block at the end of a file into memory and looks resources up there by type
 * with an id, name or index. The SetTo variants lead to the BFile one, which locates the block
 * through the footer in the file's last bytes, has it checked, and then takes over both the bytes
 * and the item table. Lookups scan that table in order, so the first match wins among duplicates.
 * The data and name pointers they hand out belong to this object and last until the next SetTo,
 * Unset or destruction.
 */
#include <Resources.h>

#include <dlfcn.h>
#include <link.h>
#include <string.h>

#include <string>
#include <vector>

#include <File.h>

#include "ResourceFormat.h"

using namespace resource_format;

namespace
{

struct Item {
	type_code type;
	int32 id;
	std::string name;
	// Counted from the start of the block, as is the offset of the name in the file's table.
	uint32 offset;
	uint32 size;
};

} // namespace

struct BResources::Data {
	status_t status = B_NO_INIT;
	std::vector<uint8> block;
	std::vector<Item> items;
};

BResources::BResources() : fData(new Data) {}

BResources::BResources(const BFile* file, bool clobber) : fData(new Data)
{
	SetTo(file, clobber);
}

BResources::~BResources()
{
	delete fData;
}

// Checks the block in data (everything before the footer) against footer.
static status_t parse_block(std::vector<uint8>& data, const Footer& footer,
                            std::vector<Item>* items)
{
	uint64 size = data.size();
	// Must come before tableStart is computed, or a large count would wrap the subtraction. The
	// product is taken in 64 bits, where a 32-bit count times 24 cannot overflow.
	if (uint64(footer.count) * kEntrySize > size)
		return B_BAD_DATA;
	if (Crc32(data.data(), data.size()) != footer.crc)
		return B_BAD_DATA;
	// The table fills the end of the data. With 176 bytes and 2 entries it starts at 176 - 48 =
	// 128, and values and names must lie below that.
	uint64 tableStart = size - uint64(footer.count) * kEntrySize;
	for (uint32 i = 0; i < footer.count; i++) {
		const uint8* entry = data.data() + tableStart + uint64(i) * kEntrySize;
		Item item;
		item.type = Get32(entry);
		item.id = int32(Get32(entry + 4));
		item.offset = Get32(entry + 8);
		item.size = Get32(entry + 12);
		uint64 nameOffset = Get32(entry + 16);
		uint64 nameSize = Get32(entry + 20);
		// The sum is widened to 64 bits so that two large 32-bit fields cannot wrap round to a
		// small number and pass.
		if (uint64(item.offset) + item.size > tableStart)
			return B_BAD_DATA;
		// The name's terminating NUL must also lie before the table. With the table at 128, a
		// 4-byte name at 123 just fits: 123 + 4 + 1 = 128, and byte 127 has to be 0.
		if (nameOffset + nameSize + 1 > tableStart || data[nameOffset + nameSize] != 0)
			return B_BAD_DATA;
		item.name.assign((const char*)data.data() + nameOffset, nameSize);
		// A NUL inside the name would make the C string given to callers shorter than the name
		// that lookups compare.
		if (item.name.find('\0') != std::string::npos)
			return B_BAD_DATA;
		items->push_back(item);
	}
	return B_OK;
}

status_t BResources::SetTo(const BFile* file, bool clobber)
{
	Unset();
	if (file == NULL || file->InitCheck() != B_OK)
		return fData->status = B_BAD_VALUE;
	// ReadAt is not const; the file is only read.
	BFile* source = const_cast<BFile*>(file);
	off_t fileSize;
	status_t status = source->GetSize(&fileSize);
	if (status != B_OK)
		return fData->status = status;
	// A file too short for a footer, or without the magic below, is valid and has no resources:
	// the status is B_OK and the count 0.
	if (uint64(fileSize) < kFooterSize)
		return fData->status = B_OK;

	uint8 footerBytes[kFooterSize];
	status = source->ReadAtExactly(fileSize - off_t(kFooterSize), footerBytes, kFooterSize);
	if (status != B_OK)
		return fData->status = status;
	Footer footer;
	if (!ReadFooter(footerBytes, &footer))
		return fData->status = B_OK;
	// The block size includes the footer. The lower bound keeps the subtraction below from
	// wrapping, the file size keeps the read offset from going negative, and the maximum limits
	// the allocation, which happens before the checksum can be tested.
	if (footer.blockSize < kFooterSize || footer.blockSize > uint64(fileSize) ||
	    footer.blockSize > kMaxBlockSize)
		return fData->status = B_BAD_DATA;

	// In a 1000-byte file with a block size of 200, this reads 176 bytes from offset 800, and the
	// footer takes the last 24 from 976.
	std::vector<uint8> data(size_t(footer.blockSize - kFooterSize));
	status = source->ReadAtExactly(fileSize - off_t(footer.blockSize), data.data(), data.size());
	if (status != B_OK)
		return fData->status = status;
	std::vector<Item> items;
	status = parse_block(data, footer, &items);
	if (status != B_OK)
		return fData->status = status;
	// Swapped in only after the whole block has passed, so a damaged one leaves no items behind.
	fData->block.swap(data);
	fData->items.swap(items);
	return fData->status = B_OK;
}

status_t BResources::SetTo(const char* path)
{
	Unset();
	if (path == NULL)
		return fData->status = B_BAD_VALUE;
	BFile file(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return fData->status = file.InitCheck();
	// The local file may close on return because the block has been copied into memory.
	return SetTo(&file);
}

static int find_main_base(struct dl_phdr_info* info, size_t size, void* data)
{
	// The first object reported is the program itself.
	*(ElfW(Addr)*)data = info->dlpi_addr;
	// A non-zero result stops dl_iterate_phdr, so later objects do not overwrite the base.
	return 1;
}

status_t BResources::SetToImage(const void* codeOrDataPointer)
{
	Unset();
	Dl_info info;
	if (codeOrDataPointer == NULL || dladdr(codeOrDataPointer, &info) == 0)
		return fData->status = B_BAD_VALUE;
	ElfW(Addr) mainBase = 0;
	dl_iterate_phdr(find_main_base, &mainBase);
	// The program's own name in dladdr is argv[0], which may be relative.
	bool isProgram = info.dli_fname == NULL || info.dli_fname[0] != '/' ||
	                 (ElfW(Addr))info.dli_fbase == mainBase;
	// The program is opened through /proc/self/exe, which does not depend on the current
	// directory; a library is opened by the name dladdr gives.
	if (isProgram)
		return SetToExecutable();
	return SetTo(info.dli_fname);
}

status_t BResources::SetToExecutable()
{
	return SetTo("/proc/self/exe");
}

void BResources::Unset()
{
	fData->status = B_NO_INIT;
	fData->block.clear();
	fData->items.clear();
}

status_t BResources::InitCheck() const
{
	return fData->status;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize)
{
	for (const Item& item : fData->items) {
		if (item.type == type && item.id == id) {
			if (outSize != NULL)
				*outSize = item.size;
			// Never NULL for a match, even one of size 0, since a block with items holds at least
			// their table. HasResource relies on this.
			return fData->block.data() + item.offset;
		}
	}
	return NULL;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
	if (name == NULL)
		return NULL;
	for (const Item& item : fData->items) {
		if (item.type == type && item.name == name) {
			if (outSize != NULL)
				*outSize = item.size;
			return fData->block.data() + item.offset;
		}
	}
	return NULL;
}

bool BResources::HasResource(type_code type, int32 id)
{
	return LoadResource(type, id, NULL) != NULL;
}

bool BResources::HasResource(type_code type, const char* name)
{
	return LoadResource(type, name, NULL) != NULL;
}

status_t BResources::PreloadResourceType(type_code type)
{
	// Everything is read at SetTo.
	return fData->status;
}

bool BResources::GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
                                 const char** nameFound, size_t* lengthFound)
{
	// The index counts items of all types, in table order.
	if (byIndex < 0 || size_t(byIndex) >= fData->items.size())
		return false;
	const Item& item = fData->items[size_t(byIndex)];
	if (typeFound != NULL)
		*typeFound = item.type;
	if (idFound != NULL)
		*idFound = item.id;
	if (nameFound != NULL)
		*nameFound = item.name.c_str();
	if (lengthFound != NULL)
		*lengthFound = item.size;
	return true;
}

bool BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
                                 const char** nameFound, size_t* lengthFound)
{
	int32 index = 0;
	for (const Item& item : fData->items) {
		if (item.type != byType)
			continue;
		// Counts matching items only: for types A, B, A, asking for A with index 1 gives the third
		// item. A negative index matches nothing and ends in false.
		if (index++ != andIndex)
			continue;
		if (idFound != NULL)
			*idFound = item.id;
		if (nameFound != NULL)
			*nameFound = item.name.c_str();
		if (lengthFound != NULL)
			*lengthFound = item.size;
		return true;
	}
	return false;
}

// The type of the third argument tells this overload from the one above: const char** makes the
// number an id, int32* an index.
bool BResources::GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
                                 size_t* lengthFound)
{
	for (const Item& item : fData->items) {
		if (item.type != byType || item.id != andId)
			continue;
		if (nameFound != NULL)
			*nameFound = item.name.c_str();
		if (lengthFound != NULL)
			*lengthFound = item.size;
		return true;
	}
	return false;
}

bool BResources::GetResourceInfo(type_code byType, const char* andName, int32* idFound,
                                 size_t* lengthFound)
{
	if (andName == NULL)
		return false;
	for (const Item& item : fData->items) {
		if (item.type != byType || item.name != andName)
			continue;
		if (idFound != NULL)
			*idFound = item.id;
		if (lengthFound != NULL)
			*lengthFound = item.size;
		return true;
	}
	return false;
}

int32 BResources::CountResources() const
{
	return int32(fData->items.size());
}
