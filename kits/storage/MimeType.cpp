/*
 * Holds one checked MIME string in BMimeType and passes questions about it to mime_database. SetTo
 * is where a new string is stored, and it keeps fStatus at B_OK exactly while fType is set, so the
 * methods test fStatus before they use fType. Extensions, descriptions and guesses come from the
 * database, while icons come from the resources of a running application that be_roster finds by
 * the type. The guess functions change their target only after the lookup has succeeded.
 */
#include <MimeType.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <Bitmap.h>
#include <EntryRefPrivate.h>
#include <File.h>
#include <Message.h>
#include <Resources.h>
#include <Roster.h>
#include <TypeConstants.h>

#include "MimeDatabase.h"
#include "StoragePrivate.h"

BMimeType::BMimeType() : fType(NULL), fStatus(B_NO_INIT) {}

BMimeType::BMimeType(const char* mimeType) : fType(NULL), fStatus(B_NO_INIT)
{
	SetTo(mimeType);
}

BMimeType::~BMimeType()
{
	free(fType);
}

bool BMimeType::IsValid(const char* mimeType)
{
	if (mimeType == NULL)
		return false;
	size_t length = strlen(mimeType);
	if (length == 0 || length >= B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = NULL;
	for (const char* p = mimeType; *p != '\0'; p++) {
		// As unsigned values, bytes above 127 fall under the upper limit below instead of turning
		// negative.
		unsigned char c = (unsigned char)*p;
		if (c == '/') {
			// Refuses a second slash, a leading one and a trailing one: "a/b/c", "/png" and
			// "image/".
			if (slash != NULL || p == mimeType || p[1] == '\0')
				return false;
			slash = p;
			continue;
		}
		if (c <= 32 || c >= 127 || strchr("()<>@,;:\"[]?=\\", c) != NULL)
			return false;
	}
	// Parts of "." or ".." would name other folders of the database.
	std::string super(mimeType, slash != NULL ? size_t(slash - mimeType) : length);
	std::string sub = slash != NULL ? std::string(slash + 1) : std::string();
	return super != "." && super != ".." && sub != "." && sub != "..";
}

status_t BMimeType::SetTo(const char* mimeType)
{
	// The old string is freed before the new one is looked at. mimeType must therefore not point
	// into this object's own Type(), and after a failure the object is empty and doesn't keep its
	// former type.
	Unset();
	if (!IsValid(mimeType))
		return fStatus = B_BAD_VALUE;
	fType = strdup(mimeType);
	if (fType == NULL)
		return fStatus = B_NO_MEMORY;
	return fStatus = B_OK;
}

void BMimeType::Unset()
{
	free(fType);
	fType = NULL;
	fStatus = B_NO_INIT;
}

status_t BMimeType::InitCheck() const
{
	return fStatus;
}

const char* BMimeType::Type() const
{
	return fType;
}

bool BMimeType::IsValid() const
{
	return fStatus == B_OK && IsValid(fType);
}

bool BMimeType::IsSupertypeOnly() const
{
	return fStatus == B_OK && strchr(fType, '/') == NULL;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const
{
	if (supertype == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	const char* slash = strchr(fType, '/');
	if (slash == NULL)
		return B_BAD_VALUE;
	// The supertype is copied into a temporary string first, so it survives when supertype is this
	// same object and SetTo frees fType.
	return supertype->SetTo(std::string(fType, slash - fType).c_str());
}

bool BMimeType::operator==(const BMimeType& type) const
{
	return *this == type.Type();
}

bool BMimeType::operator==(const char* type) const
{
	// If either side is NULL the pointers are compared, so two unset types are equal and an unset
	// one never equals a string.
	if (fType == NULL || type == NULL)
		return fType == type;
	return strcasecmp(fType, type) == 0;
}

status_t BMimeType::GetFileExtensions(BMessage* extensions) const
{
	if (extensions == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// Old values are removed first so that they don't mix with the new ones. A type without
	// extensions gives B_OK and leaves the message without the field.
	extensions->RemoveName("extensions");
	for (const std::string& extension : mime_database::Extensions(fType)) {
		status_t status = extensions->AddString("extensions", extension.c_str());
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t BMimeType::GetShortDescription(char* description) const
{
	if (description == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string comment;
	status_t status = mime_database::Comment(fType, &comment);
	if (status != B_OK)
		return status;
	// A longer comment is cut to B_MIME_TYPE_LENGTH - 1 bytes and still ends with a NUL.
	snprintf(description, B_MIME_TYPE_LENGTH, "%s", comment.c_str());
	return B_OK;
}

status_t BMimeType::GetLongDescription(char* description) const
{
	return GetShortDescription(description);
}

status_t BMimeType::GetIcon(BBitmap* icon, icon_size size) const
{
	if (icon == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// A running application's icon is in its executable's resources.
	app_info info;
	// The type string serves as the application's signature here.
	if (be_roster->GetAppInfo(fType, &info) != B_OK)
		return B_ENTRY_NOT_FOUND;
	if (size != B_LARGE_ICON && size != B_MINI_ICON)
		return B_BAD_VALUE;
	BRect bounds = icon->Bounds();
	// BRect's width is right minus left, so a bitmap of 32 pixels reports 31; hence the + 1.
	if (icon->ColorSpace() != B_CMAP8 || bounds.IntegerWidth() + 1 != size ||
	    bounds.IntegerHeight() + 1 != size)
		return B_BAD_VALUE;
	BFile file(&info.ref, B_READ_ONLY);
	BResources resources;
	if (resources.SetTo(&file) != B_OK)
		return B_ENTRY_NOT_FOUND;
	const bool large = size == B_LARGE_ICON;
	size_t length = 0;
	const void* data = resources.LoadResource(
	    large ? 'ICON' : 'MICN', large ? "BEOS:L:STD_ICON" : "BEOS:M:STD_ICON", &length);
	// B_CMAP8 has one byte per pixel, so the data must be exactly 32 * 32 = 1024 or 16 * 16 = 256
	// bytes.
	if (data == NULL || length != size_t(size) * size_t(size))
		return B_ENTRY_NOT_FOUND;
	icon->SetBits(data, int32(length), 0, B_CMAP8);
	return B_OK;
}

status_t BMimeType::GetPreferredApp(char* signature, app_verb verb) const
{
	if (signature == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return B_ENTRY_NOT_FOUND;
}

status_t BMimeType::GuessMimeType(const char* filename, BMimeType* type)
{
	if (filename == NULL || type == NULL)
		return B_BAD_VALUE;
	std::string found;
	// With NULL for ambiguous a tie goes unnoticed and the first of the best matches is taken. The
	// entry_ref form below looks at the content in that case.
	status_t status = mime_database::TypeForName(filename, &found, NULL);
	if (status != B_OK)
		return status;
	return type->SetTo(found.c_str());
}

status_t BMimeType::GuessMimeType(const void* buffer, int32 length, BMimeType* type)
{
	// A length of 0 is accepted, but unlike in TypeForContent the buffer must not be NULL even
	// then.
	if (buffer == NULL || length < 0 || type == NULL)
		return B_BAD_VALUE;
	std::string found;
	status_t status = mime_database::TypeForContent(buffer, size_t(length), &found);
	if (status != B_OK)
		return status;
	return type->SetTo(found.c_str());
}

status_t BMimeType::GuessMimeType(const entry_ref* file, BMimeType* type)
{
	if (file == NULL || type == NULL)
		return B_BAD_VALUE;
	std::string path;
	status_t status = entry_ref_full_path(*file, &path);
	if (status != B_OK)
		return status;
	std::string found;
	status = mime_database::TypeForPath(path, &found);
	if (status != B_OK)
		return status;
	return type->SetTo(found.c_str());
}
