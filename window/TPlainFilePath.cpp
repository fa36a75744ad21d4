/*
 * Owns a heap copy of a path, with null standing for the empty one. Copying duplicates the buffer,
 * moving hands it over, and assignment from an object goes through the assignment from a string.
 */
#include "TPlainFilePath.h"

#include <string.h>

namespace
{

char* copy_path(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return nullptr;
	size_t size = strlen(path) + 1;
	char* copy = new char[size];
	memcpy(copy, path, size);
	return copy;
}

} // namespace

TPlainFilePath::TPlainFilePath(const TPlainFilePath& other) : fPath(copy_path(other.fPath)) {}

TPlainFilePath::~TPlainFilePath()
{
	delete[] fPath;
}

TPlainFilePath& TPlainFilePath::operator=(const TPlainFilePath& other)
{
	if (this != &other)
		*this = other.fPath;
	return *this;
}

TPlainFilePath& TPlainFilePath::operator=(TPlainFilePath&& other) noexcept
{
	if (this != &other) {
		delete[] fPath;
		fPath = other.fPath;
		other.fPath = nullptr;
	}
	return *this;
}

TPlainFilePath& TPlainFilePath::operator=(const char* path)
{
	// Copied before the old buffer is freed, because path may point into that very buffer.
	char* copy = copy_path(path);
	delete[] fPath;
	fPath = copy;
	return *this;
}
