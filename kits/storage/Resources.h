// Typed, numbered and named data blocks carried by an executable or add-on.
//
// The resources sit in a block appended to the end of the file (the ELF
// loader never looks there), written by the build tool rescomp. All numbers
// are little-endian; offsets count from the start of the block.
//
//   data area     each resource's bytes, then its name and a NUL
//   table         count entries of 24 bytes:
//                   uint32 type, int32 id, uint32 dataOffset, uint32 dataSize,
//                   uint32 nameOffset, uint32 nameSize (without the NUL)
//   footer        24 bytes:
//                   char magic[8] "VARSRC01", uint64 blockSize (all three
//                   parts), uint32 count, uint32 crc32 of data area and table
//
// A reader takes the footer from the file's last 24 bytes and rejects the
// block unless every offset and size lies inside it, names end with a NUL,
// the table lies after the data and the checksum matches.
#ifndef _RESOURCES_H
#define _RESOURCES_H

#include <SupportDefs.h>

class BFile;

class BResources
{
public:
	BResources();
	// Reads the file's resources; see InitCheck.
	BResources(const BFile* file, bool clobber = false);
	virtual ~BResources();

	// A file without resources is B_OK with none; a damaged block B_BAD_DATA.
	// clobber is accepted for the platform's signature; the block is read only.
	status_t SetTo(const BFile* file, bool clobber = false);
	status_t SetTo(const char* path);
	// The file of the loaded image that holds this address (an add-on can
	// pass one of its own functions).
	status_t SetToImage(const void* codeOrDataPointer);
	// The running program's resources.
	status_t SetToExecutable();
	void Unset();
	status_t InitCheck() const;

	// The data stays owned by this object until Unset or destruction.
	const void* LoadResource(type_code type, int32 id, size_t* outSize);
	const void* LoadResource(type_code type, const char* name, size_t* outSize);
	bool HasResource(type_code type, int32 id);
	bool HasResource(type_code type, const char* name);
	status_t PreloadResourceType(type_code type = 0);

	bool GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
	                     const char** nameFound, size_t* lengthFound);
	bool GetResourceInfo(type_code byType, int32 andIndex, int32* idFound, const char** nameFound,
	                     size_t* lengthFound);
	bool GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
	                     size_t* lengthFound);
	bool GetResourceInfo(type_code byType, const char* andName, int32* idFound,
	                     size_t* lengthFound);
	int32 CountResources() const;

private:
	BResources(const BResources&) = delete;
	BResources& operator=(const BResources&) = delete;

	struct Data;
	Data* fData;
};

#endif
